#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 30 s) over
# its seed corpus and kept regression inputs. Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(file_road stream_deframer config_ini value_text satnogs_export satnogs_db_page)

CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAKAHE_FUZZ=ON -DTAKAHE_BUILD_GUI=OFF -DTAKAHE_BUILD_TESTS=OFF \
    -DTAKAHE_BUILD_BENCHMARKS=OFF -DTAKAHE_WERROR=ON >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
    # New inputs go to a scratch folder: the repository's corpus only holds chosen seeds.
    work=$(mktemp -d)
    inputs=("fuzz/corpus/$target")
    [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
    echo "== fuzz_$target for ${seconds}s"
    if ! build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/crash-$target-" "$work" "${inputs[@]}" \
        2>build/fuzz/fuzz_"$target".log; then
        echo "fuzz_$target FAILED; see build/fuzz/fuzz_$target.log and build/fuzz/crash-$target-*"
        tail -n 40 build/fuzz/fuzz_"$target".log
        status=1
    fi
    grep -E "stat::(number_of_executed_units|average_exec_per_sec)" build/fuzz/fuzz_"$target".log || true
    rm -rf "$work"
done
exit $status
