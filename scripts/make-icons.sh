#!/usr/bin/env bash
# Renders packaging/icons/takahe7.svg into the hicolor PNG sizes that are committed beside it,
# so that building and packaging never need an SVG renderer. Run it after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."

source_svg=packaging/icons/takahe7.svg
sizes=(16 22 24 32 48 64 128 256)

if ! command -v rsvg-convert >/dev/null; then
    echo "make-icons: rsvg-convert is missing (Debian package librsvg2-bin)" >&2
    exit 1
fi

for size in "${sizes[@]}"; do
    folder="packaging/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$folder"
    rsvg-convert --width="$size" --height="$size" --keep-aspect-ratio \
        --output="$folder/takahe7.png" "$source_svg"
    echo "$folder/takahe7.png"
done
