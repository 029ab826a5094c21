#!/bin/sh
# Renders the application's icon (desktop/icons/org.kestrova.Kestrova.svg) into the PNG sizes
# of the hicolor theme, desktop/icons/NxN/org.kestrova.Kestrova.png. The PNGs are committed;
# run this after changing the drawing. Needs rsvg-convert (librsvg2-bin, from scripts/setup).
set -eu
cd "$(dirname "$0")/../../desktop/icons"
name=org.kestrova.Kestrova
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "${size}x${size}/$name.png" "$name.svg"
done
