#!/usr/bin/env bash
# Draws the client's logo at 1x (214x117) and 2x (428x234) as RGBA PNGs into resources/.
# Run by hand when the logo changes; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")/../resources"
draw() {  # scale output
  local s=$1 out=$2
  /usr/bin/convert -size $((214*s))x$((117*s)) xc:none \
    -fill '#1f6feb' -draw "roundrectangle $((4*s)),$((18*s)) $((82*s)),$((96*s)) $((14*s)),$((14*s))" \
    -fill white -font DejaVu-Sans-Bold -pointsize $((54*s)) -gravity NorthWest -annotate +$((22*s))+$((20*s)) 'P' \
    -fill '#24292f' -font DejaVu-Sans-Bold -pointsize $((30*s)) -annotate +$((92*s))+$((30*s)) 'Pellory' \
    -fill '#57606a' -font DejaVu-Sans -pointsize $((20*s)) -annotate +$((94*s))+$((66*s)) 'Dadev' \
    -define png:color-type=6 "PNG32:$out"
}
draw 1 logo.png
draw 2 logo@2x.png
