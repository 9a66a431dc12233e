#!/usr/bin/env bash
# Renders the report documents of a synthetic driver month and a synthetic vehicle, in German and
# English (and a real card of DDD_TEST_CORPUS when set), to A4 PDF and PNG for a look at the printed page. Output goes to OUT (default
# /tmp/ddd-render), never into the repository. Needs a built tree (BUILD, default ./build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
out=${OUT:-/tmp/ddd-render}
mkdir -p "$out"
cmake --build "$build" --target ddd >/dev/null
c++ -std=c++20 -O1 -I"$root" "$root/tools/render-report.cpp" "$build/libddd.a" -o "$build/render-report"
# With DDD_TEST_CORPUS set, also the first driver card found there (output stays outside the repo).
card=""
if [ -n "${DDD_TEST_CORPUS:-}" ]; then
  card=$(find "$DDD_TEST_CORPUS" -iname 'C_*.ddd' | sort | head -n 1)
fi
"$build/render-report" "$out" de $card
"$build/render-report" "$out" en $card
browser=$(command -v chromium-headless-shell || command -v chromium)
for html in "$out"/*.html; do
  case $html in *.print.html) continue ;; esac
  base=${html%.html}
  # The printer sets the sheet (the documents carry no page rule) and shrinks documents marked
  # one-page until they fit; a fixed zoom stands in for its width search here.
  fit=""
  grep -q 'content="one-page"' "$html" && fit="html{zoom:${ZOOM:-.68}}"
  sed "s|</head>|<style>@page{size:A4;margin:12mm}$fit</style></head>|" "$html" >"$base.print.html"
  "$browser" --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
    --print-to-pdf="$base.pdf" "file://$base.print.html" 2>/dev/null
  pdftoppm -png -r 70 "$base.pdf" "$base"
  echo "$base.pdf: $(pdfinfo "$base.pdf" 2>/dev/null | grep -E '^Pages' || true)"
done
