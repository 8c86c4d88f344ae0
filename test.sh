#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. a release build (GCC): all tests, under Xvfb for those that open windows, then Steinberg's
#      validator and pluginval on the built bundle (from ../shared/checkers beside the project;
#      skipped when they are not there, except in CI, where CI=true makes that a failure);
#   2. the Windows x64 bundle, cross-built with MinGW-w64 (tools/build-windows.sh), and its tests under
#      Wine in a fresh prefix and Xvfb, among them the exchange of renderings and states with the
#      Linux bundle of step 1;
#   3. a clang build with AddressSanitizer + UndefinedBehaviorSanitizer: the unit and GUI tests,
#      then every libFuzzer target for a bounded time (FUZZ_SECONDS each where given, else the
#      seconds its CMakeLists.txt gives, else 30), starting from its committed seed corpus and with its dictionary
#      when it has one, with a time-out per input (FUZZ_TIMEOUT s, default 5);
#   4. a clang build with ThreadSanitizer: the tests labelled tsan;
#   5. a clang-22 build with RealtimeSanitizer: the tests labelled rtsan.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-30}
fuzz_timeout=${FUZZ_TIMEOUT:-5}
clang_c=${CLANG_C:-clang-14}
clang_cxx=${CLANG_CXX:-clang++-14}
rtsan_c=${RTSAN_C:-clang-22}
rtsan_cxx=${RTSAN_CXX:-clang++-22}

./tools/install-deps.sh --tests

run_ctest() {
    local dir=$1; shift
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" --output-on-failure --timeout 600 -j "$jobs" "$@"
}

configure() {
    local dir=$1; shift
    mkdir -p "$(dirname "$dir")"
    cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" > "$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
}

has_target() {
    ninja -C "$1" -t targets all 2>/dev/null | grep -q "^$2:"
}

# Every compile reads the patched copy of JUCE's modules in the build tree, none the installed ones:
# neither a compile command nor a header a compile read names the installed folder.
check_patched_juce() {
    local dir=$1 installed listing uses
    installed=$(sed -n 's/^ZARN_JUCE_INSTALLED_MODULES_DIR:INTERNAL=//p' "$dir/CMakeCache.txt")
    if [ -z "$installed" ]; then
        echo "$dir was configured without the patched JUCE modules" >&2
        return 1
    fi
    listing=$(ninja -C "$dir" -t commands && ninja -C "$dir" -t deps)
    uses=$(grep -cF "$installed" <<< "$listing" || true)
    if [ "$uses" -ne 0 ]; then
        echo "$dir: $uses compile commands or header dependencies use the unpatched modules in $installed" >&2
        return 1
    fi
}

checkers=$(dirname "$PWD")/shared/checkers

# Steinberg's validator (extensive mode) and pluginval at strictness 10, which runs the validator
# too and opens the editor under Xvfb. Logs go to <build>/checkers; a failure prints its log.
run_checkers() {
    local build=$1 bundle=$2 missing=() tool
    for tool in validator pluginval; do
        [ -x "$checkers/$tool" ] || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        if [ "${CI:-}" = "true" ]; then
            echo "== VST3 checkers: ${missing[*]} not found in $checkers, which CI needs" >&2
            return 1
        fi
        echo "== VST3 checkers skipped: ${missing[*]} not found in $checkers"
        return 0
    fi

    echo "== VST3 checkers"
    local logs="$build/checkers" home="$build/checkers/home"
    rm -rf "$logs"
    mkdir -p "$home"
    # Like the tests, the checkers and the plug-in they load keep their files in the build tree, and
    # the windows they open never start an update check.
    local environment=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" KORVANE_UI_PREFS_DIR="$home/ui-prefs"
                       MORTH_DISABLE_UPDATE_CHECKS=1)

    if ! "${environment[@]}" "$checkers/validator" -e "$bundle" > "$logs/validator.log" 2>&1; then
        cat "$logs/validator.log"
        echo "validator failed on $bundle" >&2
        return 1
    fi
    echo "validator -e: $(grep -E '^Result:' "$logs/validator.log" | tail -n 1)"

    if ! "${environment[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" "$checkers/pluginval" \
            --strictness-level 10 --vst3validator "$checkers/validator" --validate "$bundle" \
            > "$logs/pluginval.log" 2>&1; then
        cat "$logs/pluginval.log"
        echo "pluginval failed on $bundle" >&2
        return 1
    fi
    echo "pluginval (strictness 10): passed $(grep -c '^Completed tests in' "$logs/pluginval.log") test groups," \
         "$(grep -m 1 '^Random seed' "$logs/pluginval.log")"

    # The same in random test orders, three times over, for fixed seeds: an order in which one test
    # leaves a program change for the next to meet a state restore is among them.
    local seed pids=() failed=0
    for seed in 42 2 3; do
        mkdir -p "$home/seed-$seed"
        "${environment[@]}" HOME="$home/seed-$seed" xvfb-run -a -s "-screen 0 1280x1024x24" "$checkers/pluginval" \
            --strictness-level 10 --randomise --repeat 3 --random-seed "$seed" --validate "$bundle" \
            > "$logs/pluginval-seed-$seed.log" 2>&1 &
        pids+=($!)
        sleep 2 # xvfb-run -a picks a free display; starting several at once can pick the same one
    done
    for seed in 42 2 3; do
        if ! wait "${pids[0]}"; then
            cat "$logs/pluginval-seed-$seed.log"
            echo "pluginval --randomise --random-seed $seed failed on $bundle" >&2
            failed=1
        fi
        pids=("${pids[@]:1}")
    done
    [ "$failed" -eq 0 ] || return 1
    echo "pluginval (strictness 10, random order, 3 runs): passed with seeds 42, 2 and 3"
}

echo "== release build"
configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
check_patched_juce build/release
echo "== release tests"
run_ctest build/release
run_checkers build/release "build/release/KorvaneZarn_artefacts/RelWithDebInfo/VST3/KORVANE ZARN.vst3"
echo "== Ardour round trip"
./tests/host/ardour/round-trip.sh "build/release/KorvaneZarn_artefacts/RelWithDebInfo/VST3/KORVANE ZARN.vst3" \
    build/release/ardour

echo "== Windows build (MinGW-w64)"
windows_started=$(date +%s)
ZARN_LINUX_BUILD=build/release JOBS=$jobs ./tools/build-windows.sh --tests
check_patched_juce build/windows
echo "== Windows tests under Wine"
windows_prefix="$PWD/build/windows/wine"
./tools/windows/wine-prefix.sh "$windows_prefix"
WINEPREFIX="$windows_prefix" run_ctest build/windows -L wine
WINEPREFIX="$windows_prefix" /usr/lib/wine/wineserver -w
echo "Windows stage: $(( $(date +%s) - windows_started )) s (screenshots in build/windows/screenshots)"

echo "== sanitizer build (address, undefined, fuzzer)"
configure build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$clang_c" -DCMAKE_CXX_COMPILER="$clang_cxx" \
    -DZARN_SANITIZE=address,undefined -DZARN_FUZZ=ON -DZARN_BUILD_TOOLS=OFF
sanitize_targets=()
for t in zarn_unit_tests zarn_gui_tests zarn_fuzzers; do
    has_target build/sanitize "$t" && sanitize_targets+=("$t")
done
cmake --build build/sanitize -j "$jobs" --target "${sanitize_targets[@]}"
check_patched_juce build/sanitize
echo "== sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build/sanitize -L 'unit|gui'

echo "== fuzzers (${fuzz_seconds} s each unless given, at most ${fuzz_timeout} s per input)"
# New inputs go to the writable corpus in the build tree; the committed seeds are only read. A
# fuzzer's dictionary is <seed corpus>.dict. An input that crashes or runs past the time-out is
# saved in build/sanitize/fuzz-artifacts.
mkdir -p build/sanitize/fuzz-artifacts
while IFS=$'\t' read -r fuzzer seeds seconds; do
    [ -n "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpora=("build/sanitize/corpus/$name")
    mkdir -p "${corpora[0]}"
    [ -d "$seeds" ] && corpora+=("$seeds")
    # FUZZ_SECONDS, when given, applies to every fuzzer.
    seconds=${FUZZ_SECONDS:-${seconds:-$fuzz_seconds}}
    options=(-max_total_time="$seconds" -timeout="$fuzz_timeout" -print_final_stats=1
             -artifact_prefix="build/sanitize/fuzz-artifacts/$name-")
    [ -f "$seeds.dict" ] && options+=(-dict="$seeds.dict")
    echo "-- $name ($seconds s)"
    "$fuzzer" "${options[@]}" "${corpora[@]}" 2>&1 | tail -n 12
done < build/sanitize/fuzzers.txt

if grep -rqs 'LABELS.*tsan' tests --include=CMakeLists.txt; then
    echo "== thread sanitizer build"
    configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$clang_c" -DCMAKE_CXX_COMPILER="$clang_cxx" \
        -DZARN_SANITIZE=thread -DZARN_BUILD_TOOLS=OFF
    cmake --build build/tsan -j "$jobs" --target zarn_tsan_tests
    echo "== thread sanitizer tests"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan -L tsan
fi

if grep -rqs 'LABELS.*rtsan' tests --include=CMakeLists.txt; then
    echo "== realtime sanitizer build"
    # JUCE 7.0.5 has a template constructor that clang 22 rejects when it parses it eagerly.
    configure build/rtsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$rtsan_c" -DCMAKE_CXX_COMPILER="$rtsan_cxx" \
        -DCMAKE_CXX_FLAGS=-fdelayed-template-parsing \
        -DZARN_SANITIZE=realtime -DZARN_BUILD_TOOLS=OFF
    cmake --build build/rtsan -j "$jobs" --target zarn_rtsan_tests
    echo "== realtime sanitizer tests"
    RTSAN_OPTIONS=halt_on_error=1 run_ctest build/rtsan -L rtsan
fi

echo "== all tests passed"
