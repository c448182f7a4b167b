#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it: its files (dpkg-deb), its desktop
# entry (desktop-file-validate), and that the installed command line loads the GIS module and the
# conversion library from /usr/lib/tessarel when started through its link in /usr/bin.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
cd "$build"
rm -f tessarel_*.deb
cpack -G DEB >/dev/null
deb=$(ls tessarel_*.deb)
echo "package: $deb"
info=$(dpkg-deb --info "$deb")
grep -E '^ (Package|Version|Architecture|Depends):' <<<"$info"
contents=$(dpkg-deb --contents "$deb")
missing=0
for f in ./usr/bin/tessarel ./usr/bin/tessarel-cli ./usr/lib/tessarel/tessarel ./usr/lib/tessarel/tessarel-cli \
  ./usr/lib/tessarel/libConversApi.so ./usr/lib/tessarel/libtessarel_gis.so ./usr/lib/tessarel/Convers_parameters.txt \
  ./usr/lib/tessarel/communes_vienne.txt ./usr/lib/tessarel/communes_vienne.gpkg \
  ./usr/share/doc/tessarel/guide/guide.html ./usr/share/doc/tessarel/guide/structure.png \
  ./usr/share/applications/tessarel.desktop ./usr/share/mime/packages/tessarel.xml \
  ./usr/share/icons/hicolor/16x16/apps/tessarel.png ./usr/share/icons/hicolor/32x32/apps/tessarel.png; do
  if ! grep -q " $f\( \|$\)" <<<"$contents"; then
    echo "missing from the package: $f"
    missing=1
  fi
done
[ "$missing" -eq 0 ]
grep -q '^ Depends:.*libqt6widgets6' <<<"$info" || { echo "no dependency on Qt"; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/tessarel.desktop"
# Started through its link, from another folder: both libraries are found beside the real program.
cd "$root"
TESSAREL_CONFIG_DIR="$root/config" "$root/usr/bin/tessarel-cli" import "$root/usr/lib/tessarel/communes_vienne.gpkg" \
  export-gpx "$root/out.gpx" >/dev/null
grep -q '<trk>' "$root/out.gpx"
echo "package OK"
