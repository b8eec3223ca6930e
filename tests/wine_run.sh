#!/bin/sh
# Runs one Windows test program under Wine: wine_run.sh WINE WINESERVER program args...
# The first call starts a server that outlives short gaps between tests; a
# server that exits while the next test connects makes that test fail. Later
# calls find it running and only run their program.
wine=$1
wineserver=$2
shift 2
"$wineserver" -p30 >/dev/null 2>&1
exec "$wine" "$@"
