#!/usr/bin/env bash
# Installs everything the project builds, tests and runs with, from Debian's packages
# and the npm registry. Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    # core libraries
    libsqlite3-dev nlohmann-json3-dev
    # desktop shell
    qt6-base-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev sqlite3
    # a private D-Bus session for the desktop-service tests
    dbus-daemon
)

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
