#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins fonts-dejavu-core fonts-liberation libqcustomplot-dev
    libqcustomplot2.1-qt6 libcurl4-openssl-dev libsqlite3-dev sqlite3 nlohmann-json3-dev
    libsystemd-dev systemd
    postgresql libpq-dev
    libsndfile1-dev libasound2-dev
    googletest libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    dpkg-dev file lintian desktop-file-utils appstream groff-base devscripts
    locales
)
# The window's tests also run under regional settings with a decimal comma.
comma_locale=de_DE.UTF-8

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
is_locale_missing() { ! locale -a 2>/dev/null | grep -ix "${comma_locale/UTF-8/utf8}" >/dev/null; }
[ ${#missing[@]} -eq 0 ] && ! is_locale_missing && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
    sudo="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if is_locale_missing; then
    echo "Generating the locale $comma_locale"
    $sudo localedef -i "${comma_locale%%.*}" -f UTF-8 "$comma_locale"
fi
