#!/usr/bin/env bash
# Builds every configuration once and runs every test: the pages (also on Debian 12's own
# Node.js 18), the core and shell tests, the Debian package and its checks, the core under
# AddressSanitizer + UndefinedBehaviorSanitizer, the scheduler, the command thread and concurrent account-server
# calls under ThreadSanitizer, the core and its tests built for Windows and run under wine, the
# Windows shell's sources checked with mingw-w64, the Windows runners' workflow linted, short fuzzing passes and the end-to-end run of the real
# program (the unpacked package among them).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${QUILLORY_FUZZ_SECONDS:-30}

step() { printf '\n==> %s\n' "$*"; }

step "pages: type check, unit tests, and the built pages in Chromium with a fake bridge"
(cd ui && npm run --silent typecheck && npm run --silent i18n:check && npm test --silent &&
    QUILLORY_PAGE_SHOTS="$PWD/../build/page-screenshots" npm run --silent test:pages)

step "pages again on Debian 12's own Node.js 18"
./scripts/pages-on-node18.sh

step "core tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

step "the memory model's fit against the model's reference optimizer, on the same simulated grade logs"
(cd tests/model && QUILLORY_FIT_PROGRAM="$PWD/../../build/default/tests/quillory_fit_memory_model" npm test --silent)

step "the Debian package: lintian, AppStream and desktop entry checks, its contents unpacked"
(cd build/default && rm -f ./*.deb && cpack -G DEB >/dev/null)
package=$(ls build/default/quillory_*_amd64.deb)
ls -l "$package"
lintian --fail-on error,warning --tag-display-limit 0 "$package"
rm -rf build/package-root
dpkg-deb -x "$package" build/package-root
appstreamcli validate --no-net build/package-root/usr/share/metainfo/com.quillory.desktop.metainfo.xml
desktop-file-validate build/package-root/usr/share/applications/com.quillory.desktop.desktop

step "core tests under ASan + UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j "$jobs"

step "scheduler tests, the command thread and concurrent account-server calls (in the process and through fetch helpers) under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target quillory_scheduler_tests quillory_api_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -j "$jobs" -R '^(Scheduler|SchedulerQuiet|ReminderWait|SchedulerStart|CommandThread|SyncThreadTest)\.'
TSAN_OPTIONS=halt_on_error=1 ./build/tsan/tests/quillory_api_tests --gtest_filter='ApiClientTest.CopiesServeCallsFromManyThreadsAtOnce'
QUILLORY_TEST_THROUGH_FETCH_HELPER=1 TSAN_OPTIONS=halt_on_error=1 \
    ./build/tsan/tests/quillory_api_tests --gtest_filter='ApiClientTest.CopiesServeCallsFromManyThreadsAtOnce'

step "the core and its tests for Windows: mingw-w64, run under wine as a user whose name is not ASCII"
./scripts/windows-deps.sh build/mingw
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
wine_user='Zoë Łukasiewicz-試験'
wineprefix=$(mktemp -d)
status=0
(
    export WINEPREFIX="$wineprefix" WINEDEBUG=-all LANG=C.UTF-8 USER="$wine_user"
    # GoogleTest's own temp files take ANSI paths, so its temp folder is ASCII; the tests'
    # files (word stores among them) go to the data folder in the user's profile.
    wine reg add 'HKCU\Environment' /v TEMP /d 'C:\temp' /f >/dev/null 2>&1
    wine reg add 'HKCU\Environment' /v TMP /d 'C:\temp' /f >/dev/null 2>&1
    wineserver --wait
    mkdir -p "$wineprefix/drive_c/temp"
    QUILLORY_EXPECT_PROFILE_USER="$wine_user" \
    QUILLORY_TEST_FOLDER="C:\users\$wine_user\AppData\Roaming\com.quillory.desktop\test-files" \
        ctest --preset mingw
) || status=$?
# A suite that died leaves its account server behind; it must not outlive the run.
pkill -f "account_server.py .*$wineprefix" || true
WINEPREFIX="$wineprefix" wineserver --kill || true
rm -rf "$wineprefix"
((status == 0))

step "the Windows shell: a syntax check with mingw-w64 and Qt's headers"
./scripts/windows-shell-check.sh build/mingw

step "the Windows runners' workflow: actionlint"
(cd tests/lint && npm run --silent workflows)

step "fuzzing, ${fuzz_seconds}s per target"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/dispatcher" "$corpus/api" "$corpus/list" "$corpus/deck_field" "$corpus/sync"
./build/fuzz/fuzz/quillory_dispatcher_fuzz -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    -dict=fuzz/dispatcher.dict "$corpus/dispatcher" fuzz/corpus 2>&1 | tail -n 6
# Long inputs too: deep answers are what a hostile server would send.
./build/fuzz/fuzz/quillory_api_answer_fuzz -max_total_time="$fuzz_seconds" -max_len=65536 -print_final_stats=1 \
    -dict=fuzz/dispatcher.dict "$corpus/api" fuzz/api_corpus 2>&1 | tail -n 6
# Word-list files come from anywhere; any row read must write back and read again unchanged.
./build/fuzz/fuzz/quillory_word_list_fuzz -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    "$corpus/list" fuzz/list_corpus 2>&1 | tail -n 6
# A flashcard deck's fields are a stranger's HTML.
./build/fuzz/fuzz/quillory_deck_field_fuzz -max_total_time="$fuzz_seconds" -print_final_stats=1 \
    "$corpus/deck_field" fuzz/deck_field_corpus 2>&1 | tail -n 6
# The folder kept in step may be writable by others: its change files are a stranger's too.
./build/fuzz/fuzz/quillory_sync_change_file_fuzz -max_total_time="$fuzz_seconds" -max_len=65536 -print_final_stats=1 \
    "$corpus/sync" fuzz/sync_corpus 2>&1 | tail -n 6

step "end to end: the real program on a virtual display"
(
    cd tests/e2e
    QUILLORY_BIN="$PWD/../../build/default/src/quillory" \
    QUILLORY_E2E_BIN="$PWD/../../build/default/tests/quillory_e2e_program" \
    QUILLORY_NOTIFICATION_RECORDER="$PWD/../../build/default/tests/quillory_notification_recorder" \
    QUILLORY_SCREENSHOTS="$PWD/../../build/e2e-screenshots" \
    QUILLORY_PACKAGE_ROOT="$PWD/../../build/package-root" \
        npm test
)

step "all tests passed"
