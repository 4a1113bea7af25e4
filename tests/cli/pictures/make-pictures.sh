#!/usr/bin/env bash
# Writes the JPEG files that the import-thumbnail tests take and stb_image_write cannot make:
# progressive ones and ones with restart markers, each of the tests' 60 x 30 picture (red on the
# left half, blue on the right) with a faint texture, so that every scan carries AC coefficients.
# Needs cjpeg (Debian's libjpeg-turbo-progs). Run from anywhere; the files land beside it.
set -euo pipefail
cd "$(dirname "$0")"
picture=$(mktemp)
trap 'rm -f "$picture"' EXIT
python3 - "$picture" <<'PY'
import sys
width, height = 60, 30
rows = bytearray()
for y in range(height):
    for x in range(width):
        t = (x * 7 + y * 13) % 12
        rows += bytes([255 - t, t, t]) if x < 30 else bytes([t, t, 255 - t])
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (width, height) + rows)
PY
cjpeg -quality 90 -progressive "$picture" >progressive.jpg
cjpeg -quality 90 -restart 1B "$picture" >restart-markers.jpg
cjpeg -quality 90 -progressive -restart 1B -sample 2x2 "$picture" >progressive-restart-markers.jpg
