#!/bin/sh
# Makes the one wine prefix of a test run, $WINEPREFIX, and starts its wine
# server, which stays until the last test is done (Windows.prefix.stop), so that
# the tests, two at a time, never start a program while a server is on its way
# out.
#
#   wine_prefix.sh WINESERVER WINE RUNS_32_BIT
#
# WINE starts 64-bit programs; RUNS_32_BIT is ON when the tests run 32-bit
# programs in the prefix too.
set -u
wineserver=$1 wine=$2 runs_32_bit=$3

# A server left from an earlier run is stopped.
"$wineserver" -k 2>/dev/null

# A prefix made while 32-bit wine was missing cannot run 32-bit programs: it is
# made anew.
if [ "$runs_32_bit" = ON ] && [ -d "$WINEPREFIX/drive_c" ] &&
  [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  rm -rf "$WINEPREFIX" || exit 1
fi

# The server, in the prefix folder made first, then the prefix itself. Both are
# detached from the test's output, which ctest waits on: the server, and
# wineboot, whose helper processes live as long as the server.
mkdir -p "$WINEPREFIX" || exit 1
"$wineserver" -p </dev/null >/dev/null 2>&1 || exit 1
"$wine" wineboot --init </dev/null >/dev/null 2>&1
