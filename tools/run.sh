#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
. tools/ccache-env.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDDD_UNITY=ON >/dev/null
cmake --build build/release --target brelvan
exec build/release/brelvan "$@"
