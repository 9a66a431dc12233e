#!/usr/bin/env bash
# Renders the report documents of a synthetic driver month (two shifts every day) and a synthetic
# vehicle, in German and English or the report languages of LANGS (and a real card of DDD_TEST_CORPUS when set), to A4 PDF and PNG
# for a look at the printed page. Output goes to OUT (default /tmp/ddd-render), never into the
# repository. Needs a built tree (BUILD, default ./build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
out=${OUT:-/tmp/ddd-render}
mkdir -p "$out"
cmake --build "$build" --target ddd >/dev/null
c++ -std=c++20 -O1 -I"$root" "$root/tools/render-report.cpp" "$build/libddd.a" -o "$build/render-report"
# With DDD_TEST_CORPUS set, also the first driver card and the first vehicle unit found there
# (output stays outside the repo).
real=()
if [ -n "${DDD_TEST_CORPUS:-}" ]; then
  card=$(find "$DDD_TEST_CORPUS" -iname 'C_*.ddd' | sort | head -n 1)
  unit=$(find "$DDD_TEST_CORPUS" -iname '*.tgd' | sort | head -n 1)
  real=("${card:--}" ${unit:+"$unit"})
fi
for language in ${LANGS:-de en}; do
  "$build/render-report" "$out" "$language" "${real[@]}"
done
browser=$(command -v chromium-headless-shell || command -v chromium)

# The printer's sheet: A4 with 15 mm side and 12 mm top and bottom margins. A document is laid out
# at a width and printed at the scale that maps that width onto the 180 mm between the margins,
# which a zoom on the root element stands in for here; colours print exactly, as the printer has it.
render() {  # html base zoom bottom-margin -> pages of base.pdf
  sed "s|</head>|<style>@page{size:A4;margin:12mm 15mm $4 15mm}html{zoom:$3}*{print-color-adjust:exact;-webkit-print-color-adjust:exact}</style></head>|" \
    "$1" >"$2.print.html"
  "$browser" --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
    --print-to-pdf="$2.pdf" "file://$2.print.html" 2>/dev/null
  pdfinfo "$2.pdf" | awk '/^Pages:/{print $2}'
}

status=0
for html in "$out"/*.html; do
  case $html in *.print.html) continue ;; esac
  base=${html%.html}
  if grep -q 'content="one-page"' "$html"; then
    # One-page documents: a document that fits at its width of 728 px prints like any other;
    # else the printer searches the widest layout (smallest scale) that fits one sheet with 3 %
    # of its height held back; a bisection on the zoom finds the largest zoom that still fits.
    lo=0.30 hi=0.9345
    if [ "$(render "$html" "$base" "$hi" 20.19mm)" = 1 ]; then
      lo=$hi
    else
      for _ in 1 2 3 4 5 6 7 8; do
        mid=$(awk -v a="$lo" -v b="$hi" 'BEGIN{printf "%.4f", (a+b)/2}')
        if [ "$(render "$html" "$base" "$mid" 20.19mm)" = 1 ]; then lo=$mid; else hi=$mid; fi
      done
    fi
    zoom=$lo
    render "$html" "$base" "$zoom" 20.19mm >/dev/null
    # tests/report/render/StyleSheet_test.cpp checks the printed type sizes at this scale.
    if awk -v z="$zoom" 'BEGIN{exit !(z < 0.69)}'; then
      echo "$base: fits one page only at zoom $zoom, below the 0.69 the type sizes are checked at" >&2
      status=1
    fi
  else
    # Other documents print at their width of 728 px: 180 mm / 728 px.
    zoom=0.9345
    render "$html" "$base" "$zoom" 12mm >/dev/null
  fi
  rm -f "$base"-*.png
  pdftoppm -png -r 110 "$base.pdf" "$base"
  awk -v z="$zoom" -v p="$(pdfinfo "$base.pdf" | awk '/^Pages:/{print $2}')" -v f="$base.pdf" \
    'BEGIN{printf "%s: %s page(s) at zoom %.3f: 1 CSS px prints as %.3f pt\n", f, p, z, z*0.75}'
done
exit $status
