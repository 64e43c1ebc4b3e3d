#!/bin/sh
# Installs the build into a fresh prefix and runs the installed program from
# another folder with an empty environment: with no runtime anywhere else, it
# must find the simulated server installed with it; the installed program must
# carry no run path, and the test double must not have been installed.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cd /
out=$(printf 'show server\nstop\n' | env -i "$prefix/bin/vexmor" DemoServer)
case $out in
  *"COMMAND SENT: show server"*"Server name:  DemoServer"*"** Pellomar terminated **"*) ;;
  *) echo "unexpected session: $out"; exit 1 ;;
esac
if readelf -d "$prefix/bin/vexmor" | grep -q -E 'RPATH|RUNPATH'; then
  echo "the installed program carries a run path"; exit 1
fi
test -f "$prefix/lib/vexmor/libvelmora.so"
# Gzipped where the build found a gzip.
test -f "$prefix/share/man/man1/vexmor.1.gz" || test -f "$prefix/share/man/man1/vexmor.1"
if find "$prefix" -path '*double*' | grep -q .; then
  echo "the test double was installed"; exit 1
fi
echo "installed vexmor runs"
