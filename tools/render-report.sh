#!/usr/bin/env bash
# Renders the report documents of a synthetic driver month (two shifts every day), a synthetic
# vehicle and the finder's report of 20 trips, in German and English or the report languages of LANGS (and a real card of DDD_TEST_CORPUS when set), to A4 PDF and PNG
# for a look at the printed page. Output goes to OUT (default /tmp/ddd-render), never into the
# repository. Needs a built tree (BUILD, default ./build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
out=${OUT:-/tmp/ddd-render}
mkdir -p "$out"
cmake --build "$build" --target ddd >/dev/null
c++ -std=c++20 -O1 -I"$root" "$root/tools/render-report.cpp" "$root/tests/support/PrintSamples.cpp" "$build/libddd.a" \
  $(pkg-config --libs libpcsclite) -lpthread -o "$build/render-report"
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
c++ -std=c++20 -O1 -I"$root" "$root/tools/print-pdf.cpp" "$build/libddd.a" $(pkg-config --libs libpcsclite) -lpthread -o "$build/print-pdf"

# Each document goes through the program's own printer: the one-page width search for documents
# marked one-page, A4 with 15 mm side and 12 mm top and bottom margins. tests/report/render/
# StyleSheet_test.cpp checks the printed type sizes at the scale a full month gets (about 0.69).
status=0
for html in "$out"/*.html; do
  base=${html%.html}
  "$build/print-pdf" "$html" "$base.pdf" || { status=1; continue; }
  rm -f "$base"-*.png
  pdftoppm -png -r 110 "$base.pdf" "$base"
  echo "$base.pdf: $(pdfinfo "$base.pdf" | awk '/^Pages:/{print $2}') page(s), $(pdfinfo "$base.pdf" | awk -F': *' '/^Page size:/{print $2}')"
done
exit $status
