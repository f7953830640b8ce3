#!/usr/bin/env bash
# Holds every quoted #include of the program's folders to the layer table cmake/layers.txt: a
# file may include its own folder's headers and those of the folders its line names, nothing
# else of the program. Fails naming each file, line and include that breaks the table.
#   scripts/check-layers.sh              checks the tree
#   scripts/check-layers.sh --self-test  shows that a decoding/ file including a view/ header
#                                        fails the check, in a scratch copy of the tree
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

check_tree() {
    local tree=$1
    local table="$tree/cmake/layers.txt"
    declare -A allowed=()
    local folder uses
    while IFS=: read -r folder uses; do
        [[ -z "$folder" || "$folder" == \#* ]] && continue
        allowed[$folder]=" $folder $uses "
    done <"$table"

    local failures=0 file line number included target
    for folder in "${!allowed[@]}"; do
        [ -d "$tree/$folder" ] || continue
        while IFS= read -r -d '' file; do
            number=0
            while IFS= read -r line; do
                number=$((number + 1))
                [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
                included=${BASH_REMATCH[1]}
                # A header beside the file (a generated .moc, a local helper) is the file's own.
                [[ "$included" == */* ]] || continue
                target=${included%%/*}
                if [[ "${allowed[$folder]}" != *" $target "* ]]; then
                    echo "${file#"$tree"/}:$number: includes \"$included\"; $folder/ may use only:${allowed[$folder]}" >&2
                    failures=$((failures + 1))
                fi
            done <"$file"
        done < <(find "$tree/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
    done
    if [ "$failures" -gt 0 ]; then
        echo "check-layers: $failures include(s) against cmake/layers.txt" >&2
        return 1
    fi
}

if [ "${1:-}" = "--self-test" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    for folder in cmake $(sed -n 's/^\([a-z]*\):.*/\1/p' "$root/cmake/layers.txt"); do
        [ -d "$root/$folder" ] && cp -r "$root/$folder" "$scratch/"
    done
    check_tree "$scratch" || { echo "check-layers self-test: the tree itself fails" >&2; exit 1; }
    printf '#include "view/main_window.h"\n' >>"$scratch/decoding/frame_type.h"
    if check_tree "$scratch" 2>/dev/null; then
        echo "check-layers self-test: a decoding/ file including a view/ header passed" >&2
        exit 1
    fi
    echo "check-layers self-test: a decoding/ file including a view/ header fails the check"
    exit 0
fi

check_tree "$root"
echo "check-layers: every include keeps to cmake/layers.txt"
