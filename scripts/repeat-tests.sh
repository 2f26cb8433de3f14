#!/usr/bin/env bash
# Runs the native test suites N times in a row at -j$(nproc) on the current build and prints
# each test that failed with how many runs it failed in: to show by hand that no test depends on
# how fast or busy the machine is. Not part of the test command.
#
#   scripts/repeat-tests.sh 30                       the default build's suites, 30 times
#   scripts/repeat-tests.sh 30 --preset tsan -R '^Scheduler'   a sanitizer build, some tests
#   scripts/repeat-tests.sh 10 --e2e                 then the end-to-end suite 10 times too
#
# The build must exist (./scripts/test.sh, or cmake --build --preset NAME).
set -uo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 N [--preset NAME] [-R REGEX] [--e2e]" >&2
    exit 2
}
[[ $# -ge 1 && $1 =~ ^[0-9]+$ ]] || usage
runs=$1
shift
preset=default
filter=()
e2e=false
while (($# > 0)); do
    case $1 in
        --preset) [[ $# -ge 2 ]] || usage; preset=$2; shift 2 ;;
        -R) [[ $# -ge 2 ]] || usage; filter=(-R "$2"); shift 2 ;;
        --e2e) e2e=true; shift ;;
        *) usage ;;
    esac
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

jobs=$(nproc)
failed_list="build/$preset/Testing/Temporary/LastTestsFailed.log"
declare -A failures=()
passed=0
for ((run = 1; run <= runs; run++)); do
    started=$SECONDS
    rm -f "$failed_list"
    if ctest --preset "$preset" -j "$jobs" "${filter[@]}" >/dev/null 2>&1; then
        passed=$((passed + 1))
        printf 'run %d: passed in %d s\n' "$run" $((SECONDS - started))
    else
        printf 'run %d: FAILED in %d s\n' "$run" $((SECONDS - started))
        # Lines of "number:name".
        if [[ -f $failed_list ]]; then
            while IFS=: read -r _ name; do
                printf '    %s\n' "$name"
                failures[$name]=$((${failures[$name]:-0} + 1))
            done <"$failed_list"
        fi
    fi
done
printf '%s: %d of %d runs passed\n' "$preset" "$passed" "$runs"
for name in "${!failures[@]}"; do
    printf '    %-80s failed %d of %d\n' "$name" "${failures[$name]}" "$runs"
done | sort

status=0
((passed == runs)) || status=1
if $e2e; then
    tests/e2e/repeat.sh "$runs" || status=1
fi
exit "$status"
