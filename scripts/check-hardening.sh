#!/usr/bin/env bash
# Checks that the package's four programs carry Debian's hardening: hardening-check on each
# unpacked program, the compile lines of the package build, and the lintian report read on
# standard input, in which any hardening tag fails unless the compile lines answer it.
#   scripts/check-hardening.sh BUILD_DIR UNPACKED_ROOT < LINTIAN_REPORT
# scripts/check-package.sh runs it on the package it has just built.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR UNPACKED_ROOT < LINTIAN_REPORT" >&2; exit 2; }
build=$1
root=$2
lintian_report=$(cat)
programs=(takahe7 takahe7-decode takahe7-archive takahe7-make-sample)
failures=0
fail() {
    echo "check-hardening: $*" >&2
    failures=$((failures + 1))
}

# Fortification cannot be read off a binary for sure: glibc's wrappers call the checking
# function only where the buffer's size is known and the length is not proven to fit. A call
# proven in bounds at compile time (read into a std::array with its size()), or into a buffer
# of unknown size (a std::vector's or std::string's storage), compiles to the plain function,
# and a program whose every call is of these kinds shows no checking function at all, however
# it was built. hardening-check and lintian then report it unfortified. So the build is read
# instead: every compile line must keep _FORTIFY_SOURCE at 2 or more, not undone by a later -U,
# and optimise, without which glibc fortifies nothing.
set -f # the compile lines are split into words below; none is a pattern
compiles=0
unfortified=0
while IFS= read -r line; do
    compiles=$((compiles + 1))
    level=0
    optimised=no
    for word in $line; do
        case $word in
        -D_FORTIFY_SOURCE) level=1 ;;
        -D_FORTIFY_SOURCE=*) level=${word#-D_FORTIFY_SOURCE=} ;;
        -U_FORTIFY_SOURCE) level=0 ;;
        -O0) optimised=no ;;
        -O*) optimised=yes ;;
        esac
    done
    if ! [[ "$level" =~ ^[0-9]+$ && "$level" -ge 2 && "$optimised" == yes ]]; then
        fail "compiled without fortification (level $level, optimised: $optimised): ${line##* }"
        unfortified=$((unfortified + 1))
    fi
done < <(sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
set +f
[ "$compiles" -gt 0 ] || fail "no compile lines in $build/compile_commands.json"
is_fortified_build=no
[ "$compiles" -gt 0 ] && [ "$unfortified" -eq 0 ] && is_fortified_build=yes

# The same flags on a read whose length is known only at run time must give the checking
# function: proof that this compiler and C library fortify with them at all.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
flags=$(sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p' "$build/CMakeCache.txt")
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <unistd.h>' 'char buffer[16];' \
    'long readSome(int fd, unsigned long size) { return ::read(fd, buffer, size); }' \
    >"$probe/probe.cpp"
# shellcheck disable=SC2086 # the flags are one word each
if ! "$compiler" $flags -c "$probe/probe.cpp" -o "$probe/probe.o" ||
    ! nm "$probe/probe.o" | grep -q ' U __read_chk$'; then
    fail "the package's compile flags do not fortify a read of unknown length: $flags"
    is_fortified_build=no
fi
if [ "$is_fortified_build" = yes ]; then
    echo "fortification: all $compiles compile lines keep _FORTIFY_SOURCE and optimise"
fi

# Debian 12's flags set no control-flow protection; every other property must be there.
for program in "${programs[@]}"; do
    binary=$root/usr/bin/$program
    [ -x "$binary" ] || { fail "$program is not in the package"; continue; }
    report=$(hardening-check --nocfprotection --nofortify "$binary") || fail "$program: hardening"
    echo "$report"
    if grep -q 'Fortify Source functions: no' <<<"$report"; then
        [ "$is_fortified_build" = yes ] || fail "$program: not fortified"
        echo "  (no call left to check at run time: see fortification above)"
    fi
done

tags=$(grep -oE '^[A-Z]: [^ ]+: hardening-[a-z-]+( .*)?$' <<<"$lintian_report" || true)
while IFS= read -r tag; do
    [ -n "$tag" ] || continue
    if [[ "$tag" == *": hardening-no-fortify-functions "* && "$is_fortified_build" == yes ]]; then
        echo "lintian: $tag (no call left to check at run time: see fortification above)"
    else
        fail "lintian: $tag"
    fi
done <<<"$tags"

[ "$failures" -eq 0 ] || exit 1
echo "check-hardening: the four programs carry Debian's hardening"
