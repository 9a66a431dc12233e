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
# One awk pass over every file (a shell loop forked per include and took a minute of CPU): the
# layer of a path below ddd/ is the first entry whose folder holds it.
cd "$root"
find ddd -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort |
  awk -v layers="$(printf '%s\n' "${layers[@]}")" '
    BEGIN {
      n = split(layers, line, "\n")
      count = 0
      for (i = 1; i <= n; i++) {
        m = split(line[i], folders, " ")
        for (j = 1; j <= m; j++) { count++; folder[count] = folders[j] "/"; level[count] = i }
      }
      status = 0
    }
    function layer_of(path,    k) {
      for (k = 1; k <= count; k++)
        if (substr(path, 1, length(folder[k])) == folder[k]) return level[k]
      return 0
    }
    {
      file = $0
      from = layer_of(substr(file, 5))
      if (!from) {
        print "layer check: " file " lies in no layer" > "/dev/stderr"
        status = 1
        next
      }
      while ((getline text < file) > 0) {
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*"ddd\/[^"]*"/) continue
        target = text
        sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", target)
        sub(/".*/, "", target)
        to = layer_of(substr(target, 5))
        if (!to) {
          print "layer check: " file " includes " target ", which lies in no layer" > "/dev/stderr"
          status = 1
        } else if (to > from) {
          print "layer check: " file " includes " target " from a higher layer" > "/dev/stderr"
          status = 1
        }
      }
      close(file)
    }
    END { exit status }'
