#!/usr/bin/env bash
# Installs everything the project builds, tests and runs with, from Debian's packages
# and the npm registry. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    # core libraries
    libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev ca-certificates
    # Unicode normalization of every text the word book stores, each language's order of words
    # and its case and accent folding (Windows: the system's own)
    libicu-dev
    # flashcard decks from strangers: the zip, Zstandard and the fields' HTML
    libzip-dev libzstd-dev libxml2-dev
    # the memory model fitted to a learner's grades: derivatives and a bounded L-BFGS
    libeigen3-dev liblbfgspp-dev
    # desktop shell and the pages
    qt6-base-dev qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev libbrotli-dev librsvg2-bin
    # the programs' own words: lupdate and lrelease, and CMake's way to them
    qt6-l10n-tools qt6-tools-dev
    # spoken words: Qt's speech with its speech-dispatcher engine, and a voice to test with
    qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
    # audio heard by the tests: a null sink whose monitor is recorded and measured (the
    # PulseAudio server itself is added below unless PipeWire serves this machine's sound)
    pulseaudio-utils sox
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev sqlite3
    # the Debian package and its checks
    dpkg-dev lintian appstream desktop-file-utils
    # a test CA and an HTTPS account server made at test time
    openssl python3
    # tokens: the Secret Service (gnome-keyring) here, the Credential Manager under wine
    libsecret-1-dev gnome-keyring libsecret-tools dbus-bin
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine wine64
    # the Windows build's C libraries, from Debian's sources (SQLite's generator needs tclsh)
    tcl
    # a private D-Bus session, a virtual display with a tray, screenshots
    dbus-daemon xvfb xauth trayer x11-utils xdotool python3-pil python3-xlib
    # the tray icon waits for an XEmbed tray on the display itself
    libxcb1-dev
    # desktops of the end-to-end run: Xfce's panel (its status tray hosts StatusNotifierItems
    # and XEmbed icons), and a Wayland compositor with Qt's Wayland platform
    xfce4-panel xfconf weston qt6-wayland
    # Xfce's notification server, whose bubbles the tests click, and busctl to read what the
    # program sends it off the bus
    xfce4-notifyd systemd
    # the notification servers of other desktops the cards are tried on: dunst (which leaves a
    # card up after its action) and LXQt's (which keeps a replaced card's buttons)
    dunst lxqt-notificationd
    # what waits in a socket (ss)
    iproute2
    # keeping the word book in step: the end-to-end run shares a folder between two computers'
    # worth of Syncthing
    syncthing
    # page tests in a real browser, with fonts for every script the pages are written in
    chromium fonts-noto-core fonts-noto-cjk
    # the Windows resources are compiled here too
    binutils-mingw-w64-x86-64
)

# The tests' private sound server. A desktop whose sound PipeWire serves keeps it: PulseAudio
# installed beside it would take the sound socket from it at the next sign-in; there the
# tests that listen say they were skipped.
if ! dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q 'install ok installed'; then
    packages+=(pulseaudio)
fi

# Node.js and npm for the pages; the machine's own Node.js is kept when it has one.
if ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    echo "setup: installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The sources of the C libraries the Windows build links, as Debian ships them; Debian's
# source list is added when the machine has none.
windows_sources=(sqlite3 curl mbedtls zlib libzip libzstd libxml2)
sources_dir="$(dirname "$0")/../build/debian-sources"
if ! ls "$sources_dir"/*.dsc >/dev/null 2>&1 || (($(ls "$sources_dir"/*.dsc | wc -l) < ${#windows_sources[@]})); then
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    if ! grep -rqs '^\(Types: deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        echo "setup: adding Debian's source list"
        "${sudo[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    fi
    echo "setup: fetching the sources of ${windows_sources[*]}"
    rm -rf "$sources_dir"
    mkdir -p "$sources_dir"
    # One at a time: when the security mirror lacks a file of an update, the release's own
    # version is taken.
    (cd "$sources_dir" &&
        for source in "${windows_sources[@]}"; do
            apt-get source --download-only "$source" >/dev/null 2>&1 ||
                apt-get source --download-only "$source/bookworm" >/dev/null
        done &&
        for dsc in *.dsc; do dpkg-source -x "$dsc" >/dev/null 2>&1; done)
fi

# The page tools run on Node.js 18 (Debian 12's own) and newer; say so plainly rather than
# fail half-way.
if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)'; then
    echo "setup: the pages need Node.js 18 or newer; this machine has $(node --version)" >&2
    exit 1
fi

# npm packages, exactly as the lock files pin them; skipped when already installed.
for project in ui tests/e2e tests/lint tests/model; do
    dir="$(dirname "$0")/../$project"
    [[ -f "$dir/package-lock.json" ]] || continue
    if [[ ! -f "$dir/node_modules/.package-lock.json" || "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]]; then
        echo "setup: npm ci in $project"
        (cd "$dir" && npm ci --no-audit --no-fund)
    fi
done
