#!/usr/bin/env bash
# Fails when a file under ddd/ includes a header of a higher layer. The layers, bottom to top, are
# listed in docs/architecture.md; each line below is one layer, its folders separated by blanks.
# The app layer is cut the same way: its folders, in their order, before the bare "app" that holds
# the top (a path takes the first entry that matches it).
# Usage: tools/check-layers.sh [ROOT]   (ROOT holds ddd/; default: this checkout)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
layers=(
  "tz"
  "platform"
  "common"
  "tacho"
  "report/timeline report/rules report/model report/json report/text"
  "vehicle"
  "walk"
  "archive"
  "report/render report/export report/print report/letters report/fleet"
  "finder"
  "app/http"
  "app/engine"
  "app/native"
  "app/settings"
  "app/usage"
  "app/update"
  "app/search"
  "app/shell"
  "app/print"
  "app/documents"
  "app/files"
  "app/analysis"
  "app/finder"
  "app/bindings"
  "app"
)
# The layer number of a path below ddd/ (first folder that matches), or nothing when no layer holds it.
layer_of() {
  local path=$1 i folder
  for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do
      case "$path" in "$folder"/*) echo "$i"; return;; esac
    done
  done
}
status=0
cd "$root"
while IFS= read -r file; do
  rel=${file#ddd/}
  from=$(layer_of "$rel")
  if [ -z "$from" ]; then
    echo "layer check: $file lies in no layer" >&2
    status=1
    continue
  fi
  while IFS= read -r target; do
    to=$(layer_of "${target#ddd/}")
    if [ -z "$to" ]; then
      echo "layer check: $file includes $target, which lies in no layer" >&2
      status=1
    elif [ "$to" -gt "$from" ]; then
      echo "layer check: $file includes $target from a higher layer" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(ddd\/[^"]*\)".*/\1/p' "$file")
done < <(find ddd -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort)
exit $status
