#!/usr/bin/env bash
# Runs the native test suites N times in a row at -j$(nproc) on the current build, or the page
# tests, and prints each test that failed with how many runs it failed in: to show by hand that
# no test depends on how fast or busy the machine is. Every second run goes beside a CPU hog, a
# busy loop on every core, as a loaded build machine would be. Not part of the test command.
#
#   scripts/repeat-tests.sh 30                       the default build's suites, 30 times
#   scripts/repeat-tests.sh 30 --preset tsan -R '^Scheduler'   a sanitizer build, some tests
#   scripts/repeat-tests.sh 10 --e2e                 then the end-to-end suite 10 times too
#   scripts/repeat-tests.sh 10 --pages               the page tests (ui/tests) instead, 10 times
#   scripts/repeat-tests.sh 10 --no-hog              no run beside the hog
#
# The build must exist (./scripts/test.sh, or cmake --build --preset NAME); the page tests need
# only ui's npm tree (./scripts/setup.sh).
set -uo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 N [--preset NAME] [-R REGEX] [--e2e] [--pages] [--no-hog]" >&2
    exit 2
}
[[ $# -ge 1 && $1 =~ ^[0-9]+$ ]] || usage
runs=$1
shift
preset=default
filter=()
e2e=false
pages=false
hog=true
while (($# > 0)); do
    case $1 in
        --preset) [[ $# -ge 2 ]] || usage; preset=$2; shift 2 ;;
        -R) [[ $# -ge 2 ]] || usage; filter=(-R "$2"); shift 2 ;;
        --e2e) e2e=true; shift ;;
        --pages) pages=true; shift ;;
        --no-hog) hog=false; shift ;;
        *) usage ;;
    esac
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

jobs=$(nproc)
hogs=()
stop_hog() {
    ((${#hogs[@]} > 0)) && kill "${hogs[@]}" 2>/dev/null
    wait "${hogs[@]}" 2>/dev/null
    hogs=()
}
# One busy loop a core, each ended by its own process id.
start_hog() {
    for ((core = 0; core < jobs; core++)); do
        (while :; do :; done) &
        hogs+=($!)
    done
}

declare -A failures=()
passed=0
failed_list="build/$preset/Testing/Temporary/LastTestsFailed.log"
pages_log=$(mktemp)
trap 'stop_hog; rm -f "$pages_log"' EXIT

# One run of the chosen tests; the names of those that failed are on its standard output.
run_native() {
    rm -f "$failed_list"
    ctest --preset "$preset" -j "$jobs" "${filter[@]}" >/dev/null 2>&1 && return 0
    # Lines of "number:name".
    [[ -f $failed_list ]] && cut -d: -f2- "$failed_list"
    return 1
}
run_pages() {
    (cd ui && node --test --test-concurrency=1 --test-reporter=spec tests/) >"$pages_log" 2>&1 && return 0
    # Node's reporter marks each failed test with a cross, in place and again in its summary.
    grep -E '^\s*✖ ' "$pages_log" | grep -v '✖ failing tests:$' | sed -E 's/^\s*✖ //; s/ \([0-9.]+m?s\)$//' | sort -u
    return 1
}

what=$preset
$pages && what=pages
for ((run = 1; run <= runs; run++)); do
    beside=""
    if $hog && ((run % 2 == 0)); then
        start_hog
        beside=" beside the hog"
    fi
    started=$SECONDS
    if $pages; then names=$(run_pages); else names=$(run_native); fi
    result=$?
    stop_hog
    if ((result == 0)); then
        passed=$((passed + 1))
        printf 'run %d%s: passed in %d s\n' "$run" "$beside" $((SECONDS - started))
    else
        printf 'run %d%s: FAILED in %d s\n' "$run" "$beside" $((SECONDS - started))
        [[ -z $names ]] && $pages && tail -n 20 "$pages_log" | sed 's/^/    | /'
        while IFS= read -r name; do
            [[ -n $name ]] || continue
            printf '    %s\n' "$name"
            failures[$name]=$((${failures[$name]:-0} + 1))
        done <<<"$names"
    fi
done
printf '%s: %d of %d runs passed\n' "$what" "$passed" "$runs"
for name in "${!failures[@]}"; do
    printf '    %-80s failed %d of %d\n' "$name" "${failures[$name]}" "$runs"
done | sort

status=0
((passed == runs)) || status=1
if $e2e; then
    tests/e2e/repeat.sh "$runs" || status=1
fi
exit "$status"
