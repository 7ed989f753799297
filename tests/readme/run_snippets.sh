#!/bin/sh
# Runs the runnable snippets of a README: every code block whose fence's info string is exactly
# TAG ("sh tested", "sh tested under wine"). Each runs by `sh -e` in an empty folder of its own,
# in which LINK ("build", "build-windows") leads to the build, with TMPDIR, TMP and TEMP in a
# folder of its own too; it passes when it ends with status 0. No runnable snippet at all is a
# failure as well: a changed fence must not turn the check into nothing.
#
#   run_snippets.sh README BUILD LINK TAG WORK
set -eu
readme=$1 build=$2 link=$3 tag=$4 work=$5

rm -rf "$work"
mkdir -p "$work"

# A fence may stand indented (a snippet inside a list item); its lines lose that indent.
awk -v tag="$tag" -v out="$work" '
  function unindent(text, count) {
    while (count > 0 && substr(text, 1, 1) == " ") {
      text = substr(text, 2)
      count--
    }
    return text
  }
  {
    line = $0
    spaces = 0
    while (substr(line, spaces + 1, 1) == " ")
      spaces++
    fence = substr(line, spaces + 1, 3) == "```"
    info = substr(line, spaces + 4)
  }
  fence && !inside {
    inside = 1
    indent = spaces
    keep = info == tag
    if (keep) {
      count++
      file = out "/" count ".sh"
      printf "# README.md line %d\n", NR > file
    }
    next
  }
  fence && inside && info == "" {
    if (keep)
      close(file)
    inside = 0
    keep = 0
    next
  }
  inside && keep { print unindent(line, indent) > file }
' "$readme"

failed=0
count=0
for snippet in "$work"/*.sh; do
  [ -e "$snippet" ] || break
  count=$((count + 1))
  dir=${snippet%.sh}
  mkdir -p "$dir/run" "$dir/tmp"
  ln -s "$build" "$dir/run/$link"
  if (cd "$dir/run" && TMPDIR="$dir/tmp" TMP="$dir/tmp" TEMP="$dir/tmp" sh -e "$snippet") \
      >"$dir/output" 2>&1 </dev/null; then
    echo "ok: $(head -n 1 "$snippet" | cut -c 3-)"
  else
    status=$?
    failed=$((failed + 1))
    echo "FAILED (status $status): $(head -n 1 "$snippet" | cut -c 3-)"
    sed 's/^/    | /' "$snippet"
    echo "  its output:"
    sed 's/^/    | /' "$dir/output"
  fi
done

if [ "$count" -eq 0 ]; then
  echo "no snippet of $readme has a fence reading \"$tag\""
  exit 1
fi
echo "$count snippets, $failed failed"
[ "$failed" -eq 0 ]
