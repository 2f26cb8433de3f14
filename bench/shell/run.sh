#!/usr/bin/env bash
# Shell benchmark, run by hand: builds the program and the bare QtWebEngine program and
# measures both on one private virtual desktop; with --quit, the time Quit takes in each state.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quillory quillory_bare_webengine quillory_notification_recorder \
    quillory_e2e_program
export QUILLORY_BIN=$PWD/build/default/src/quillory
export QUILLORY_BARE_BIN=$PWD/build/default/bench/quillory_bare_webengine
export QUILLORY_NOTIFICATION_RECORDER=$PWD/build/default/tests/quillory_notification_recorder
export QUILLORY_E2E_BIN=$PWD/build/default/tests/quillory_e2e_program
# --quit: only the time Quit takes in each state the program can be in.
if [[ "${1:-}" == --quit ]]; then
    cd tests/e2e && exec node ../../bench/shell/quit.mjs
fi
cd tests/e2e && node ../../bench/shell/bench.mjs
