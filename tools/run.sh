#!/usr/bin/env bash
# Builds the plug-in and the tools, installs the plug-in into ~/.clap, and renders a
# synthetic bass clip through the installed plug-in: out/demo-di.wav in, out/demo-korvo.wav out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tools/deps.sh"
korvo_install_deps

build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target Korvo.clap korvo-render korvo-make-di
mkdir -p "$HOME/.clap"
install -m 755 "$build/shell/Korvo.clap" "$HOME/.clap/Korvo.clap"
echo "installed $HOME/.clap/Korvo.clap"

mkdir -p "$top/out"
"$build/tools/korvo-make-di" "$top/out/demo-di.wav"
"$build/tools/korvo-render" --plugin "$HOME/.clap/Korvo.clap" "$top/out/demo-di.wav" "$top/out/demo-korvo.wav"
echo "rendered $top/out/demo-korvo.wav from $top/out/demo-di.wav"
