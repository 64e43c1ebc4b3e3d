#!/bin/sh
# The floor of the Linux downloads: every ELF file in the folders given (the
# packages unpacked) must run with the GNU C library 2.17 or later and nothing
# else of the system's but the C library. It fails on a symbol version newer
# than GLIBC_2.17, on any requirement of the C++ library or libgcc (GLIBCXX_,
# CXXABI_, GCC_), and on an exported symbol other than the runtime's entry
# points or the C library's copied variables, and when it finds no ELF file at
# all. For each file it prints the newest version it needs and what it exports.
# The entry points come from a Linux build's velmora_entry_points.txt, which the
# build writes from platform/velmora_abi.h: a name and an ordinal a line.
#
#   linux_floor.sh ENTRY_LIST FOLDER...
set -eu
list=$1
shift
entries=$(cut -d' ' -f1 "$list" | LC_ALL=C sort)
[ -n "$entries" ] || { echo "cannot read the entry points from $list"; exit 1; }

status=0 count=0
for file in $(find "$@" -type f | LC_ALL=C sort); do
  [ "$(head -c 4 "$file" | tr -d '\0')" = "$(printf '\177ELF')" ] || continue
  count=$((count + 1))
  # The versions it needs, one a line: GLIBC_2.14, GLIBCXX_3.4.20, ...
  needs=$(readelf -V -W "$file" | sed -n 's/^ *0x[0-9a-f]*: *Name: \([^ ]*\) .*/\1/p' | LC_ALL=C sort -u)
  for version in $needs; do
    case $version in
      GLIBC_PRIVATE) echo "$file: needs GLIBC_PRIVATE"; status=1 ;;
      GLIBC_*)
        newest=$(printf '%s\n' "$version" GLIBC_2.17 | sort -V | tail -n 1)
        [ "$newest" = GLIBC_2.17 ] || { echo "$file: needs $version, newer than GLIBC_2.17"; status=1; }
        ;;
      *) echo "$file: needs $version, of a library that is not the C library"; status=1 ;;
    esac
  done
  # What it defines in its dynamic symbol table, global or weak. A variable of
  # the C library that code linked in statically (the terminal library's)
  # reads directly is copied into the program, and its entry, of the C
  # library's version, binds the C library's own uses to that copy: it is the
  # C library's, not an export of the program.
  exports=$(readelf --dyn-syms -W "$file" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && $4 != "SECTION" &&
         !($4 == "OBJECT" && $8 ~ /@GLIBC_[0-9.]+$/) { sub(/@.*/, "", $8); print $8 }' |
    LC_ALL=C sort -u)
  for symbol in $exports; do
    if ! echo "$entries" | grep -qx "$symbol"; then
      echo "$file: exports $symbol, which is not an entry point of the runtime"
      status=1
    fi
  done
  floor=$(echo "$needs" | grep '^GLIBC_[0-9]' | sort -V | tail -n 1)
  echo "$file: needs ${floor:-no versioned symbol}; exports $(echo "$exports" | grep -c .) symbols"
done
[ "$count" -gt 0 ] || { echo "no ELF file in $*"; exit 1; }
exit $status
