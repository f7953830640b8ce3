#!/usr/bin/env bash
# Installs what is missing, checks the formatting, then builds and runs every test headless,
# warnings as errors: the normal build, the Debian package and its checks, bounded fuzzing
# runs, and the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, where
# any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== Formatting and layers"
scripts/check-format.sh
scripts/check-layers.sh
scripts/check-layers.sh --self-test

echo "== Build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAKAHE_WERROR=ON
cmake --build build/test -j"$jobs"
# The pictures of the window are for a person to look at (ctest -L pictures makes them).
ctest --test-dir build/test --output-on-failure -j"$jobs" -LE pictures

echo "== Debian package"
scripts/check-package.sh

echo "== Fuzzing, ${TAKAHE_FUZZ_SECONDS:-30} s per target"
scripts/fuzz.sh "${TAKAHE_FUZZ_SECONDS:-30}"

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAKAHE_WERROR=ON \
    -DTAKAHE_SANITIZE=ON -DTAKAHE_BUILD_BENCHMARKS=OFF
cmake --build build/asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j"$jobs" -LE pictures
