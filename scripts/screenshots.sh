#!/usr/bin/env bash
# Screenshots for the documentation, taken off screen by tessarel_screenshots with the samples
# loaded through the windows' own commands.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]      (defaults: build, docs)
#
# Writes into OUT_DIR: polygones.png (main window, "Polygones SHP"), structure.png (main window,
# "Structure Orvane"), structure-simplifiee.png (the same after "Simplifier la structure" with 50 m),
# structure-avant-regroupement.png and structure-regroupee.png ("Structure Orvane" before and after
# "Regrouper les zones..." with samples/communes_vienne_groupes.txt),
# waysutils.png (road-section window), sixminutes.png (six-minute window),
# controle.png (main window, "Contrôle"), controle-vue.png ("Structure Orvane" with the markers)
# couche_sig.png (the GIS layer import dialog on the sample GeoPackage), fenetre-1000x700.png and
# fenetre-1920x1080.png (the zone view at those sizes), general-1000x700.png and aide.png (the guide),
# choix_seuil.png ("Choisir le seuil..." on samples/communes_vienne.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs}
shots=$build/bin/tessarel_screenshots
if [ ! -x "$shots" ]; then
  echo "screenshots.sh: $shots not found; build first (cmake --build $build)" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The conversion library keeps its parameters beside the build, never in the user's own folder.
TESSAREL_CONFIG_DIR=$build/test-config QT_QPA_PLATFORM=offscreen "$shots" "$out"
ls -l "$out"/*.png
