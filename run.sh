#!/usr/bin/env bash
# Quick start: installs what is missing, builds the plug-in and the headless host (Release), installs
# "KORVANE ZARN.vst3" into ~/.vst3 (replacing an older copy), and renders a short spoken phrase
# through the installed plug-in with the preset "Full Zarn". Safe to run again.
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build/run
bundle_name="KORVANE ZARN.vst3"
install_dir="$HOME/.vst3"
demo_dir=out/demo
phrase="Compress, distort, keep the words."

echo "== installing missing packages"
./tools/install-deps.sh

echo "== building (Release) in $build_dir"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_BUILD_TESTS=OFF -Wno-dev > /dev/null
mkdir -p "$build_dir"
build_log="$build_dir/run-build.log"
cmake --build "$build_dir" --parallel "${JOBS:-$(nproc)}" --target KorvaneZarn_VST3 zarn-render > "$build_log" 2>&1 \
    || { tail -n 60 "$build_log"; echo "run.sh: the build failed; the whole log is $build_log" >&2; exit 1; }

built_bundle="$build_dir/KorvaneZarn_artefacts/Release/VST3/$bundle_name"
[ -d "$built_bundle" ] || { echo "run.sh: the build made no bundle at $built_bundle" >&2; exit 1; }

echo "== installing the plug-in into $install_dir"
mkdir -p "$install_dir"
rm -rf "$install_dir/$bundle_name.new"
cp -R "$built_bundle" "$install_dir/$bundle_name.new"
rm -rf "$install_dir/$bundle_name"
mv "$install_dir/$bundle_name.new" "$install_dir/$bundle_name"

echo "== making the demo phrase"
mkdir -p "$demo_dir"
spoken="$demo_dir/phrase-espeak.wav"
dry="$demo_dir/phrase-dry.wav"
wet="$demo_dir/phrase-full-zarn.wav"
espeak-ng -v en -s 150 -w "$spoken" "$phrase"
# espeak-ng speaks at 22.05 kHz; the demo runs at 48 kHz stereo.
sox "$spoken" -r 48000 -c 2 -b 24 "$dry" gain -n -6

echo "== rendering through the installed plug-in with \"Full Zarn\""
"$build_dir/tools/zarn-render/zarn-render" --preset "Full Zarn" "$install_dir/$bundle_name" "$dry" "$wet"

echo
echo "Installed:  $install_dir/$bundle_name"
echo "Dry phrase: $dry (\"$phrase\", 48 kHz stereo)"
echo "Rendered:   $wet"
