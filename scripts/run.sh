#!/usr/bin/env bash
# Builds and starts the program. Without a display it starts one of its own (Xvfb with a
# tray and a private D-Bus session) and saves a screenshot of the main window.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quillory
program=$PWD/build/default/src/quillory

# The web view's sandbox cannot start as root; the GPU is of no use on a virtual display.
if [[ $(id -u) -eq 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [[ -n "${DISPLAY:-}" ]]; then
    exec "$program"
fi

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
runtime=$(mktemp -d)
cleanup() {
    kill $(jobs -p) 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -noreset -screen 0 1280x800x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
read -r -u "$displayfd" display_number
export DISPLAY=":$display_number"
dbus-daemon --nofork --print-address=1 --config-file="$PWD/tests/support/session-bus.conf" >"$runtime/bus" 2>/dev/null &
until [[ -s "$runtime/bus" ]]; do sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$runtime/bus")
export DBUS_SESSION_BUS_ADDRESS
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
sleep 1

"$program" &
program_pid=$!
shot=$PWD/build/screenshots/main-window.png
mkdir -p "$(dirname "$shot")"
for _ in $(seq 1 100); do
    xwininfo -name Quillory >/dev/null 2>&1 && break
    sleep 0.2
done
sleep 3  # let the page paint
/usr/bin/python3 tests/e2e/lib/screenshot.py "$shot"
echo "run: Quillory is running on the virtual display $DISPLAY (pid $program_pid)."
echo "run: screenshot of the main window: $shot"
echo "run: press Ctrl-C to stop."
wait "$program_pid"
