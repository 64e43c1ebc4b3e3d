#!/bin/sh
# Makes the Debian 11 system root that the portable Linux build compiles and
# links against (cmake/linux-portable.cmake), and that CI runs the Linux
# downloads in: a minimal Debian 11 with the C and C++ libraries' development
# files and man, every package at the version listed in debian11_root.list.
# Debian 11's C library is 2.31, and what is linked against it asks for no
# version newer than the oldest that has each function, so the binaries run
# on every distribution from glibc 2.17 on.
#
#   packaging/debian11_root.sh [folder]
#
# The folder is build-sysroot/debian11 in the source folder unless given. A
# root already there whose packages are the listed ones is kept; any other is
# made anew. Needs mmdebstrap (Debian: mmdebstrap) and Debian's package archive,
# taken from apt's sources.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
list=$top/packaging/debian11_root.list
root=${1:-$top/build-sysroot/debian11}

pinned=$(mktemp)
trap 'rm -f "$pinned"' EXIT
grep -v '^#' "$list" | LC_ALL=C sort >"$pinned"
# The packages in the root, as the list has them: name and version.
installed() {
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Package} ${Version}\n' | LC_ALL=C sort
}

# Kept when its packages are the listed ones and its links were mended (the
# last step of making it); made anew otherwise.
if [ -f "$root/var/lib/dpkg/status" ]; then
  if installed | cmp -s "$pinned" - && [ -z "$(find "$root" -type l -lname '/*' -print -quit)" ]; then
    echo "$root: the Debian 11 root, its packages as listed"
    exit 0
  fi
  echo "$root: not the listed packages (- listed, + there), or not finished; making it anew"
  installed | diff -u "$pinned" - || true
fi
rm -rf "$root"

command -v mmdebstrap >/dev/null || { echo "making the root needs mmdebstrap (Debian: mmdebstrap)"; exit 1; }
# The Debian archive this machine's apt is set up with: the folder of its main
# release (not of -security or -updates), which serves Debian 11 too.
archive=$(apt-get indextargets --no-release-info --format '$(RELEASE) $(REPO_URI)' 'Target-Of: deb' |
  awk '$1 !~ /-/ { print $2; exit }')
[ -n "$archive" ] || { echo "making the root needs a Debian archive in apt's sources"; exit 1; }
mkdir -p "$(dirname "$root")"
# Every listed package at its version: apt refuses at once a version the
# archive no longer has. The files' times are those of Debian 11's last point
# release, 11.11.
includes=$(awk '{ printf "%s%s=%s", sep, $1, $2; sep = "," }' "$pinned")
SOURCE_DATE_EPOCH=1725062400 mmdebstrap --variant=minbase --include="$includes" \
  bullseye "$root" "$archive"

# Absolute symbolic links point into the root only when seen from inside it;
# the linker, outside, would follow /lib/... into this machine's own system.
# Each is made relative to the link's folder.
find "$root" -type l -lname '/*' | while IFS= read -r link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done

if ! installed | diff -u "$pinned" -; then
  echo "$root: its packages differ from packaging/debian11_root.list (- listed, + made)"
  exit 1
fi
echo "$root: the Debian 11 root, made"
