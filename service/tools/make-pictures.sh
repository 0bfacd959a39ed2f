#!/usr/bin/env bash
# Makes the content host's sponsor pictures (assets/content/sponsers/orvik/*.gif) with
# ImageMagick. The pictures are committed; run this only to change them.
set -euo pipefail
out="$(cd "$(dirname "$0")/../../assets/content/sponsers/orvik" && pwd)"

picture() { # name background foreground caption subline
  convert -size 120x60 "xc:$2" \
    -fill none -stroke "$3" -strokewidth 1 -draw "rectangle 2,2 117,57" -stroke none -fill "$3" \
    -font DejaVu-Sans-Bold -pointsize 13 -gravity north -annotate +0+10 "$4" \
    -font DejaVu-Sans -pointsize 10 -gravity south -annotate +0+10 "$5" \
    -colors 16 +dither -strip "$out/$1.gif"
}

picture sponsor1 '#800000' yellow 'Orvik Chess' 'Play a friend now'
picture sponsor2 '#003366' white 'Orvik Mail' 'Mail made simple'
picture sponsor3 '#004d00' '#ffd700' 'Orvik News' 'Headlines, hourly'
