#!/bin/sh
# The presets the documents name exist, of the kind they are used as: each
# `cmake --preset X` a configure preset, `cmake --build --preset X` a build
# one, `ctest --preset X` a test one and `cmake --workflow --preset X` a
# workflow, as `cmake --list-presets=all` lists them; and each name in
# backquotes that follows the word preset is a preset of some kind.
# Prints each name that is not, with its file, and fails.
set -eu
source=$1
cd "$source"
listing=$(cmake --list-presets=all)

# The names of one kind ("configure", "build", "test", "workflow"), a line each.
presets() {
  printf '%s\n' "$listing" | awk -v kind="$1" '
    /^Available / { on = ($2 == kind) ; next }
    on && /^  "/ { split($0, f, "\""); print f[2] }'
}

status=0
check() {  # file, kind, name
  if ! presets "$2" | grep -qx -- "$3"; then
    echo "$1: \"$3\" is no $2 preset"
    status=1
  fi
}

docs="README.md $(ls doc/*.md 2>/dev/null || true) doc/vexmor.1 doc/README-windows.txt"
for doc in $docs; do
  # Commands, in the forms that take a preset.
  grep -o -E '(cmake --build|cmake --workflow|ctest|cmake) --preset[= ][a-z0-9-]+' "$doc" |
    while read -r command; do
      name=${command##*[ =]}
      case $command in
        "cmake --build "*) kind=build ;;
        "cmake --workflow "*) kind=workflow ;;
        ctest*) kind=test ;;
        *) kind=configure ;;
      esac
      check "$doc" "$kind" "$name" || exit 1
    done || status=1
  # Names in backquotes right after "preset" or "presets", and the rest of
  # their list ("presets `a` (x64), `b` and `c`"), in markdown.
  case $doc in *.md) ;; *) continue ;; esac
  all=$(for kind in configure build test workflow; do presets "$kind"; done)
  awk 'BEGIN { RS = "" } { gsub(/\n/, " "); print }' "$doc" |
    grep -o -E '[Pp]resets? (`[a-z0-9-]+`( \([^)]*\))?(, |,? and |,? or )?)+' |
    grep -o -E '`[a-z0-9-]+`' | tr -d '`' | sort -u |
    while read -r name; do
      if ! printf '%s\n' "$all" | grep -qx -- "$name"; then
        echo "$doc: \"$name\" is named as a preset and is none"
        exit 1
      fi
    done || status=1
done
exit $status
