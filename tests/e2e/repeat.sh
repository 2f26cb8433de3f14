#!/usr/bin/env bash
# Runs the whole end-to-end suite N times in a row on the current build (made by
# ./scripts/test.sh or `cmake --build --preset default`) and tells how many runs passed and
# which tests failed. By hand, to show the suite does not flake: tests/e2e/repeat.sh 20
set -uo pipefail
cd "$(dirname "$0")"
runs=${1:-10}
build="$PWD/../../build/default"
logs=$(mktemp -d)
export QUILLORY_BIN="$build/src/quillory"
export QUILLORY_E2E_BIN="$build/tests/quillory_e2e_program"
export QUILLORY_NOTIFICATION_RECORDER="$build/tests/quillory_notification_recorder"
export QUILLORY_SCREENSHOTS="$logs/screenshots"

passed=0
for ((run = 1; run <= runs; run++)); do
    log="$logs/run-$run.log"
    started=$SECONDS
    if npm test >"$log" 2>&1; then
        passed=$((passed + 1))
        printf 'run %d: passed in %d s\n' "$run" $((SECONDS - started))
    else
        printf 'run %d: FAILED in %d s (%s)\n' "$run" $((SECONDS - started)) "$log"
        # Node's test reporter marks each failed test with a cross.
        grep -E '^\s*✖' "$log" | sed 's/^/    /' | sort -u
    fi
done
printf '%d of %d runs passed; logs in %s\n' "$passed" "$runs" "$logs"
((passed == runs))
