#!/usr/bin/env bash
# Builds the programs with Debian's flags and writes the Debian package
# build/package/takahe7_<version>_<arch>.deb; its dependencies come from the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# A folder of its own: the package's build type and flags differ from those of scripts/run.sh,
# and sharing one folder would rebuild everything each time the other runs.
build=build/deb
# The distribution's flags and nothing else, as Debian's own CMake packaging passes them: the
# build type None adds no flags of its own (Release would put -O3 after Debian's -O2), and
# CPPFLAGS, which carry -D_FORTIFY_SOURCE=2, go with the compile flags, since CMake never reads
# CPPFLAGS. NDEBUG keeps the assertions out, as in every earlier package. Position-independent
# executables need no flag: Debian's compilers build them by default (dpkg-buildflags:
# "hardening builtins: pie=yes").
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -DNDEBUG"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DTAKAHE_BUILD_TESTS=OFF \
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
