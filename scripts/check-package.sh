#!/usr/bin/env bash
# Builds the Debian package and checks it as a Debian system meets it: lintian finds no error,
# the installed desktop entry, AppStream file and manual pages validate, and the programs
# unpacked into a scratch root run and decode the installed sample pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh >/dev/null
packages=(build/package/takahe7_*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "check-package: expected one package, found ${packages[*]}" >&2; exit 1; }
deb=${packages[0]}
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Section Depends

echo "== lintian"
lintian --fail-on error "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "== desktop entry, AppStream, manual pages"
desktop-file-validate "$root/usr/share/applications/takahe7.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.takahe7.decoder.metainfo.xml"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    # groff reports warnings but still exits 0: any message is a failure here.
    messages=$(zcat "$page" | groff -man -ww -z 2>&1)
    [ -z "$messages" ] || { echo "$(basename "$page"): $messages" >&2; exit 1; }
    echo "$(basename "$page"): renders without warnings"
done
for file in /usr/bin/takahe7 /usr/bin/takahe7-decode /usr/bin/takahe7-make-sample \
    /usr/share/icons/hicolor/scalable/apps/takahe7.svg \
    /usr/share/icons/hicolor/48x48/apps/takahe7.png \
    /usr/share/mime/packages/takahe7-kiss.xml \
    /usr/share/doc/takahe7/copyright \
    /usr/share/doc/takahe7/examples/conf.ini.example; do
    [ -e "$root$file" ] || { echo "check-package: $file is not in the package" >&2; exit 1; }
done

echo "== installed programs"
"$root/usr/bin/takahe7-decode" --version
sample=("$root"/usr/share/doc/takahe7/examples/*.kss)
"$root/usr/bin/takahe7-decode" --out "$root/decoded" "${sample[@]}"
for type in obc adb comms eps; do
    rows=$(($(wc -l <"$root/decoded/$type.csv") - 1))
    [ "$rows" -gt 0 ] || { echo "check-package: no $type rows from the installed sample" >&2; exit 1; }
    echo "$type.csv: $rows rows"
done
# The window's text options need no display.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/takahe7" --version
usage=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/takahe7" --help)
grep -q '^Usage: takahe7' <<<"$usage" || { echo "check-package: takahe7 --help: $usage" >&2; exit 1; }
echo "check-package: all checks passed"
