#!/usr/bin/env bash
# Builds the Debian package and checks it as a Debian system meets it: lintian finds no error
# and no hardening fault, the programs carry Debian's hardening, the installed desktop entry,
# AppStream file, manual pages and user service validate, and the programs unpacked into a
# scratch root run and decode the installed sample pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh >/dev/null
packages=(build/package/takahe7_*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "check-package: expected one package, found ${packages[*]}" >&2; exit 1; }
deb=${packages[0]}
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Section Depends

echo "== lintian"
# Informational tags shown too: the hardening tags are among them.
lintian_report=$(lintian --fail-on error --display-info "$deb" 2>&1) ||
    { echo "$lintian_report" >&2; exit 1; }
[ -z "$lintian_report" ] || echo "$lintian_report"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "== hardening"
scripts/check-hardening.sh build/deb "$root" <<<"$lintian_report"

echo "== desktop entry, AppStream, manual pages, user service"
desktop-file-validate "$root/usr/share/applications/takahe7.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.takahe7.decoder.metainfo.xml"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    # groff reports warnings but still exits 0: any message is a failure here.
    messages=$(zcat "$page" | groff -man -ww -z 2>&1)
    [ -z "$messages" ] || { echo "$(basename "$page"): $messages" >&2; exit 1; }
    echo "$(basename "$page"): renders without warnings"
done
for file in /usr/bin/takahe7 /usr/bin/takahe7-decode /usr/bin/takahe7-archive \
    /usr/bin/takahe7-make-sample /usr/share/man/man1/takahe7-archive.1.gz \
    /usr/share/icons/hicolor/scalable/apps/takahe7.svg \
    /usr/share/icons/hicolor/48x48/apps/takahe7.png \
    /usr/share/mime/packages/takahe7-kiss.xml \
    /usr/share/doc/takahe7/copyright \
    /usr/share/doc/takahe7/examples/conf.ini.example \
    /usr/lib/systemd/user/takahe7-station.service; do
    [ -e "$root$file" ] || { echo "check-package: $file is not in the package" >&2; exit 1; }
done
# systemd-analyze verify reads the unit as the user manager would: every key, the program it
# starts and the manual page it names. It needs no running systemd, also as root in a container,
# with these substitutions: ExecStart= points into the unpacked root (verify insists the program
# exists), MANPATH at the unpacked manual pages (verify runs man on Documentation=), and a
# scratch XDG_RUNTIME_DIR, without which a user manager cannot be set up. A key it does not
# know or a value it cannot parse is only a message with exit status 0: any message fails.
unit=$root/usr/lib/systemd/user/takahe7-station.service
mkdir -m 0700 "$root/verify" "$root/verify/runtime"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$root/verify/takahe7-station.service"
grep -q "^ExecStart=$root/usr/bin/takahe7-decode " "$root/verify/takahe7-station.service" ||
    { echo "check-package: takahe7-station.service does not start /usr/bin/takahe7-decode" >&2; exit 1; }
messages=$(XDG_RUNTIME_DIR="$root/verify/runtime" MANPATH="$root/usr/share/man" \
    systemd-analyze --user verify "$root/verify/takahe7-station.service" 2>&1) ||
    { echo "takahe7-station.service: $messages" >&2; exit 1; }
[ -z "$messages" ] || { echo "takahe7-station.service: $messages" >&2; exit 1; }
echo "takahe7-station.service: systemd-analyze --user verify finds nothing"

echo "== installed programs"
"$root/usr/bin/takahe7-decode" --version
sample=("$root"/usr/share/doc/takahe7/examples/*.kss)
"$root/usr/bin/takahe7-decode" --out "$root/decoded" "${sample[@]}"
for type in obc adb comms eps; do
    rows=$(($(wc -l <"$root/decoded/$type.csv") - 1))
    [ "$rows" -gt 0 ] || { echo "check-package: no $type rows from the installed sample" >&2; exit 1; }
    echo "$type.csv: $rows rows"
done
# The archive's command on the installed sample: a scratch archive and an empty conf.ini, so
# that no setting of the machine reaches it.
"$root/usr/bin/takahe7-archive" --version
: >"$root/empty.ini"
"$root/usr/bin/takahe7-archive" --config "$root/empty.ini" --archive "$root/archive.sqlite" \
    add "${sample[@]}"
"$root/usr/bin/takahe7-archive" --config "$root/empty.ini" --archive "$root/archive.sqlite" \
    export --out "$root/exported"
for type in obc adb comms eps; do
    cmp "$root/decoded/$type.csv" "$root/exported/$type.csv" ||
        { echo "check-package: takahe7-archive export differs from takahe7-decode in $type.csv" >&2; exit 1; }
done
echo "takahe7-archive: the installed sample exports as takahe7-decode decodes it"
# The window's text options need no display.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/takahe7" --version
usage=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/takahe7" --help)
grep -q '^Usage: takahe7' <<<"$usage" || { echo "check-package: takahe7 --help: $usage" >&2; exit 1; }
echo "check-package: all checks passed"
