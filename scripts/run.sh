#!/usr/bin/env bash
# Builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

echo "run: the desktop program is not assembled yet; the core library and its tests are built in build/default." >&2
echo "run: scripts/test.sh runs every test." >&2
