#!/usr/bin/env bash
# Installs what is missing, builds the decoder and opens it on the bundled sample pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAKAHE_BUILD_TESTS=OFF \
    -DTAKAHE_BUILD_BENCHMARKS=OFF
cmake --build build/release -j"$(nproc)"
exec build/release/app/takahe7 samples/*.kss "$@"
