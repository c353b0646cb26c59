#!/usr/bin/env bash
# Shared set-up for build.sh and test.sh: installs the Debian packages the build needs
# (as root), or names the missing ones and stops.
set -euo pipefail

T604_PACKAGES=(
    build-essential cmake pkg-config ccache
    juce-modules-source
    zlib1g-dev libpng-dev libjpeg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgtest-dev libbenchmark-dev
    fonts-inter xvfb xauth
)

t604_missing_packages() {
    local missing=()
    for p in "${T604_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    echo "${missing[@]:-}"
}

t604_setup() {
    local missing
    missing=$(t604_missing_packages)
    if [ -n "$missing" ]; then
        if [ "$(id -u)" -eq 0 ]; then
            echo "Installing: $missing"
            export DEBIAN_FRONTEND=noninteractive
            apt-get update -qq
            # shellcheck disable=SC2086
            apt-get install -y -qq $missing
        else
            echo "Missing packages: $missing" >&2
            echo "Install them with: sudo apt-get install $missing" >&2
            exit 1
        fi
    fi
}

t604_jobs() {
    local n
    n=$(nproc 2>/dev/null || echo 4)
    echo "${T604_JOBS:-$n}"
}

t604_configure_and_build() {
    local dir=$1
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "$dir")" && pwd)}"
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
    cmake -S "$T604_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$dir" -j "$(t604_jobs)"
}
