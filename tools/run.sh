#!/usr/bin/env bash
# Builds the plug-in and installs it into ~/.clap.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tools/deps.sh"
korvo_install_deps

cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j "$(nproc)"
mkdir -p "$HOME/.clap"
install -m 755 "$top/build/shell/Korvo.clap" "$HOME/.clap/Korvo.clap"
echo "installed $HOME/.clap/Korvo.clap"
