#!/usr/bin/env bash
# Keeping in step, end to end, run by hand: two programs with homes of their own keep in step
# through one folder they share directly (no sync tool between them), and the time from a change
# file appearing to its word being in the other's word book is printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quillory quillory_notification_recorder quillory_e2e_program
export QUILLORY_BIN=$PWD/build/default/src/quillory
export QUILLORY_NOTIFICATION_RECORDER=$PWD/build/default/tests/quillory_notification_recorder
export QUILLORY_E2E_BIN=$PWD/build/default/tests/quillory_e2e_program
cd tests/e2e && node ../../bench/sync/arrival.mjs
