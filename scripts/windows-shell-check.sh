#!/usr/bin/env bash
# The Qt shell as a Windows build compiles it, checked here with mingw-w64 and the Qt headers
# Debian ships: every source of both programs' shells (the *_win.cpp files and each _WIN32
# path among them) parsed and type-checked, nothing linked or run.
# Usage: windows-shell-check.sh BUILD_DIR (after the default build and the Windows libraries).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: windows-shell-check.sh BUILD_DIR}
qt=/usr/include/x86_64-linux-gnu/qt6
# Brotli is header-only for a syntax check; the mingw folder has the other libraries' headers.
mkdir -p "$build/windows-shell-check/include"
ln -sfn /usr/include/brotli "$build/windows-shell-check/include/brotli"

flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
    -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
    -I src -I build/default/generated
    -isystem "$build/windows-shell-check/include" -isystem "$build/deps/include")
for module in "" QtCore QtGui QtWidgets QtNetwork QtWebEngineCore QtWebEngineWidgets QtWebChannel QtTextToSpeech; do
    flags+=(-isystem "$qt/$module")
done

status=0
for source in src/resident/*.cpp src/windows/*.cpp src/channel/*.cpp src/main.cpp src/window_main.cpp; do
    case "$source" in *_linux.cpp | *_posix.cpp | */no_embedded_assets.cpp) continue ;; esac
    if ! x86_64-w64-mingw32-g++-posix "${flags[@]}" "$source"; then
        echo "windows-shell-check: $source does not compile for Windows" >&2
        status=1
    fi
done
exit "$status"
