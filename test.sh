#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. a release build (GCC): all tests, under Xvfb for those that open windows;
#   2. a clang build with AddressSanitizer + UndefinedBehaviorSanitizer: the unit and GUI tests,
#      then every libFuzzer target for a bounded time (FUZZ_SECONDS each, default 30);
#   3. a clang build with ThreadSanitizer: the tests labelled tsan;
#   4. a clang-22 build with RealtimeSanitizer: the tests labelled rtsan.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-30}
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

echo "== release build"
configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
echo "== release tests"
run_ctest build/release

echo "== sanitizer build (address, undefined, fuzzer)"
configure build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$clang_c" -DCMAKE_CXX_COMPILER="$clang_cxx" \
    -DZARN_SANITIZE=address,undefined -DZARN_FUZZ=ON -DZARN_BUILD_TOOLS=OFF
sanitize_targets=()
for t in zarn_unit_tests zarn_gui_tests zarn_fuzzers; do
    has_target build/sanitize "$t" && sanitize_targets+=("$t")
done
cmake --build build/sanitize -j "$jobs" --target "${sanitize_targets[@]}"
echo "== sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build/sanitize -L 'unit|gui'

echo "== fuzzers (${fuzz_seconds} s each)"
while read -r fuzzer; do
    [ -n "$fuzzer" ] || continue
    corpus="build/sanitize/corpus/$(basename "$fuzzer")"
    mkdir -p "$corpus"
    echo "-- $(basename "$fuzzer")"
    "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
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
