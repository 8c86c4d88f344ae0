#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 bundle with Debian's MinGW-w64 and leaves it in out/windows/:
# installs what is missing, builds static libjpeg and libpng from Debian's sources once (kept in
# the build tree), configures build/windows with cmake/mingw-w64-x86_64.cmake and builds the bundle
# "KORVANE ZARN.vst3" with its Contents/x86_64-win module.
#
#   tools/build-windows.sh            the bundle only (Release)
#   tools/build-windows.sh --tests    also the Windows test programs, which ./test.sh runs under Wine
#                                     (needs the Linux release build for the exchange tests: the
#                                     path is taken from ZARN_LINUX_BUILD, default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
build_dir=${ZARN_WINDOWS_BUILD:-build/windows}
out_dir=out/windows
bundle_name="KORVANE ZARN.vst3"
with_tests=OFF
[ "${1:-}" = "--tests" ] && with_tests=ON

if [ "$with_tests" = ON ]; then
    ./tools/install-deps.sh --tests
else
    ./tools/install-deps.sh --windows
fi

mkdir -p "$build_dir"
./tools/windows/build-image-libs.sh "$build_dir/image-libs" "$jobs"

configure_args=(
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
    -DZARN_WINDOWS_DEPS_PREFIX="$PWD/$build_dir/image-libs/prefix"
    -DCMAKE_BUILD_TYPE=Release
    -DZARN_BUILD_TOOLS=OFF
    -DZARN_BUILD_TESTS=$with_tests
)
if [ "$with_tests" = ON ]; then
    configure_args+=(
        -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/tools/windows/wine-run.sh"
        -DZARN_LINUX_BUILD="$(realpath -m "${ZARN_LINUX_BUILD:-build/release}")"
    )
fi

echo "== Windows cross build in $build_dir"
cmake -S . -B "$build_dir" -G Ninja -Wno-dev "${configure_args[@]}" > "$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log"; exit 1; }
build_log="$build_dir/build.log"
started=$(date +%s)
cmake --build "$build_dir" -j "$jobs" > "$build_log" 2>&1 \
    || { grep -E -B2 -A12 'error|Error' "$build_log" | head -n 120; echo "the Windows build failed; see $build_log" >&2; exit 1; }
echo "built in $(( $(date +%s) - started )) s"

built_bundle="$build_dir/KorvaneZarn_artefacts/Release/VST3/$bundle_name"
module="$built_bundle/Contents/x86_64-win/$bundle_name"
[ -f "$module" ] || { echo "the build made no module at $module" >&2; exit 1; }

# The module may import only DLLs that every Windows has: no MinGW runtime DLL.
imports=$(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
if grep -Eiq '^(libstdc\+\+|libgcc|libwinpthread|libpng|libjpeg|zlib)' <<< "$imports"; then
    echo "the module needs a MinGW DLL at run time:" $imports >&2
    exit 1
fi
echo "the module imports only system DLLs:" $imports

rm -rf "$out_dir/$bundle_name"
mkdir -p "$out_dir"
cp -R "$built_bundle" "$out_dir/"
echo "Windows bundle: $out_dir/$bundle_name ($(du -k "$out_dir/$bundle_name/Contents/x86_64-win/$bundle_name" | cut -f1) KiB module)"
