#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build, demo and test packages is missing. Idempotent; it
# downloads nothing but Debian packages.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config patch
    juce-modules-source
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libxcomposite-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    espeak-ng sox
)

# The Windows cross build and its tests under Wine (tools/build-windows.sh, ./test.sh); dpkg-dev
# unpacks the Debian sources of libjpeg and libpng that the cross build compiles.
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    dpkg-dev wine64 xvfb xauth
)

if [ "${1:-}" = "--windows" ]; then
    packages+=("${windows_packages[@]}")
fi

if [ "${1:-}" = "--tests" ]; then
    packages+=(
        googletest libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth
        clang-14 libclang-rt-14-dev
        clang-22 libclang-rt-22-dev
        openssl
        # What the prebuilt pluginval needs at run time (the validator needs only the C++ runtime).
        libflac12 libogg0 libvorbis0a libvorbisenc2 libvorbisfile3 libpng16-16 libjpeg62-turbo
        libasound2 libfreetype6
        # A real host's project round trip, headless (tests/host/ardour).
        ardour
        "${windows_packages[@]}"
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
