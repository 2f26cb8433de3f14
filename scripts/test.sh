#!/usr/bin/env bash
# Builds every configuration once and runs every test: the core and shell tests, the core
# under AddressSanitizer + UndefinedBehaviorSanitizer, the scheduler and concurrent account-server
# calls under ThreadSanitizer, the Windows pieces under wine, short fuzzing passes and the
# end-to-end run of the real program.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${QUILLORY_FUZZ_SECONDS:-30}

step() { printf '\n==> %s\n' "$*"; }

step "pages: type check, unit tests, and the built pages in Chromium with a fake bridge"
(cd ui && npm run --silent typecheck && npm test --silent && npm run --silent test:pages)

step "core tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

step "core tests under ASan + UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j "$jobs"

step "scheduler tests and concurrent account-server calls under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target quillory_scheduler_tests quillory_api_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -j "$jobs" -R '^(Scheduler|ReminderWait|SchedulerStart)\.'
TSAN_OPTIONS=halt_on_error=1 ./build/tsan/tests/quillory_api_tests --gtest_filter='ApiClientTest.CopiesServeCallsFromManyThreadsAtOnce'

step "Windows token store and instance name: cross-compiled with mingw-w64, run under wine"
cmake -S tests/windows -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build/windows -j "$jobs"
wineprefix=$(mktemp -d)
WINEPREFIX="$wineprefix" WINEDEBUG=-all wine build/windows/quillory_tokens_win_tests.exe
WINEPREFIX="$wineprefix" WINEDEBUG=-all wine build/windows/quillory_instance_name_win_tests.exe
WINEPREFIX="$wineprefix" wineserver --wait
rm -rf "$wineprefix"

step "fuzzing, ${fuzz_seconds}s per target"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/dispatcher" "$corpus/api"
./build/fuzz/fuzz/quillory_dispatcher_fuzz -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    -dict=fuzz/dispatcher.dict "$corpus/dispatcher" fuzz/corpus 2>&1 | tail -n 6
# Long inputs too: deep answers are what a hostile server would send.
./build/fuzz/fuzz/quillory_api_answer_fuzz -max_total_time="$fuzz_seconds" -max_len=65536 -print_final_stats=1 \
    -dict=fuzz/dispatcher.dict "$corpus/api" fuzz/api_corpus 2>&1 | tail -n 6

step "end to end: the real program on a virtual display"
(
    cd tests/e2e
    QUILLORY_BIN="$PWD/../../build/default/src/quillory" \
    QUILLORY_E2E_BIN="$PWD/../../build/default/tests/quillory_e2e_program" \
    QUILLORY_NOTIFICATION_RECORDER="$PWD/../../build/default/tests/quillory_notification_recorder" \
    QUILLORY_SCREENSHOTS="$PWD/../../build/e2e-screenshots" \
        npm test
)

step "all tests passed"
