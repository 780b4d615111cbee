#!/usr/bin/env bash
# Builds BRIMEL.vst3 and BRIMEL.clap in Release and installs them into ~/.vst3 and ~/.clap.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMEL_BUILD_TESTS=OFF
cmake --build build
cmake --install build --prefix "$HOME"
echo "Installed into $HOME/.vst3 and $HOME/.clap"
