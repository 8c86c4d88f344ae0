#!/usr/bin/env bash
# Builds static libjpeg and libpng for the MinGW-w64 cross build from the sources of Debian's own
# packages (libjpeg-turbo and libpng1.6, with Debian's patches), and installs them into
# <cache>/prefix. Debian's JUCE modules decode images with the system's libjpeg and libpng, and
# Debian packages neither for MinGW. The sources come through `apt-get source` with a private source
# list that is derived, at run time, from this machine's own apt sources; nothing outside <cache>
# is changed. A finished prefix is kept and reused.
#
#   tools/windows/build-image-libs.sh <cache folder> [jobs]
set -euo pipefail

cache=$(realpath -m "$1")
jobs=${2:-4}
project=$(cd "$(dirname "$0")/../.." && pwd)
prefix="$cache/prefix"
stamp="$prefix/.complete"
packages=(libjpeg-turbo libpng1.6)

if [ -f "$stamp" ]; then
    echo "static image libraries: cached in $prefix"
    exit 0
fi

apt_state="$cache/apt"
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/sources.list.d" "$cache/src"

# deb-src entries for every deb entry of the machine's own sources (deb822 .sources files and
# one-line .list files), in a folder of our own.
rm -f "$apt_state/sources.list.d/"*
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$file" >> "$apt_state/sources.list.d/machine-src.list"
done
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" > "$apt_state/sources.list.d/$(basename "$file")"
done

apt_options=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$apt_state/sources.list.d"
    -o "Dir::State::Lists=$apt_state/lists"
    -o "Dir::Cache=$apt_state/cache"
    -o Debug::NoLocking=1
    -o APT::Sandbox::User=root
)
apt-get "${apt_options[@]}" -qq update

# The newest version the mirrors still serve: a mirror's index can name a version whose files are
# gone, so older versions from the index are tried in turn.
fetch_source() {
    local package=$1 version
    for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        rm -rf "$cache/src/$package"
        mkdir -p "$cache/src/$package"
        if (cd "$cache/src/$package" && apt-get "${apt_options[@]}" -qq --download-only source "$package=$version" > fetch.log 2>&1); then
            (cd "$cache/src/$package" && dpkg-source --no-check -x ./*.dsc tree > /dev/null)
            echo "$package $version"
            return 0
        fi
    done
    echo "no source of $package could be fetched" >&2
    return 1
}

toolchain="$project/cmake/mingw-w64-x86_64.cmake"
build_static() {
    local name=$1; shift
    cmake -S "$cache/src/$name/tree" -B "$cache/build/$name" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" > "$cache/build/$name.log" 2>&1 \
        && cmake --build "$cache/build/$name" -j "$jobs" >> "$cache/build/$name.log" 2>&1 \
        && cmake --install "$cache/build/$name" >> "$cache/build/$name.log" 2>&1 \
        || { tail -n 40 "$cache/build/$name.log"; echo "building $name failed" >&2; return 1; }
}

rm -rf "$prefix" "$cache/build"
mkdir -p "$cache/build"
for package in "${packages[@]}"; do
    fetch_source "$package"
done

# No SIMD (it needs nasm) and no TurboJPEG API: JUCE uses the libjpeg API only.
build_static libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON
# JUCE's loader reads libjpeg's internal header too, as Debian's libjpeg62-turbo-dev installs it.
cp "$cache/src/libjpeg-turbo/tree/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace of its own after windows.h and names that namespace's
# boolean; jconfig.h leaves the typedef out once windows.h has declared the same type globally.
# The type is unsigned char either way, so the library's structures are unchanged.
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1|' "$prefix/include/jconfig.h"
build_static libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include

touch "$stamp"
echo "static image libraries: installed in $prefix"
