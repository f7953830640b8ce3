#!/usr/bin/env bash
# Builds the programs in Release with Debian's hardening flags and writes the Debian package
# build/package/takahe7_<version>_<arch>.deb; its dependencies come from the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The same folder as scripts/run.sh, so a second build costs little.
build=build/release
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAKAHE_BUILD_TESTS=OFF \
    -DTAKAHE_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    >/dev/null
cmake --build "$build" -j"$(nproc)"

rm -rf build/package
mkdir -p build/package
(cd "$build" && cpack -G DEB -B "$PWD/cpack" >/dev/null)
mv "$build"/cpack/takahe7_*.deb build/package/
rm -rf "$build/cpack"
ls build/package/takahe7_*.deb
