#!/usr/bin/env bash
# Builds and tests the pages once with Debian 12's own Node.js 18, unpacked from Debian's
# packages into a temporary folder (the machine keeps its own Node.js). Debian's build looks
# for a few of its modules under /usr/share/nodejs, so they are laid over /usr/share in a
# private mount namespace (in a user namespace of its own, so no root is needed): nothing of
# the machine changes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(
    cd "$root"
    version=$(apt-cache madison libnode108 | awk '$1 == "libnode108" {print $3; exit}')
    apt-get download "nodejs=$version" "libnode108=$version" node-acorn node-cjs-module-lexer node-undici \
        >/dev/null 2>&1
    for deb in *.deb; do dpkg-deb -x "$deb" tree; done
)
node18="$root/tree/usr/bin/node"
export LD_LIBRARY_PATH="$root/tree/usr/lib/x86_64-linux-gnu"

unshare --user --map-root-user --mount -- sh -euc '
    mount -t overlay overlay -o "lowerdir=$1:/usr/share" /usr/share
    node=$2
    cd ui
    echo "pages on Node.js $("$node" --version)"
    out=$(mktemp -d)
    "$node" node_modules/typescript/bin/tsc --noEmit
    QUILLORY_UI_OUT_DIR="$out" "$node" node_modules/vite/bin/vite.js build --logLevel warn
    rm -rf "$out"
    "$node" node_modules/vitest/vitest.mjs run
    "$node" --test --test-concurrency=1 --test-reporter=spec tests/
' sh "$root/tree/usr/share" "$node18"
