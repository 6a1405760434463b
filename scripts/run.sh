#!/usr/bin/env bash
# Installs the dependencies, builds Tarvonett and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target tarvonett
exec build/default/src/tarvonett "$@"
