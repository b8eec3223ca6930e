#!/bin/sh
# Runs one Windows test program under Wine: wine_run.sh WINE WINESERVER program args...
# The first call starts a server that outlives short gaps between tests; later
# calls find it running and only run their program.
# The call that starts the server also boots the Wine session, with the output
# of the services it starts sent to /dev/null: they live as long as the server,
# and ones holding the caller's stdout would keep CTest waiting until the server
# exits, so that its next call met a server shutting down and failed.
wine=$1
wineserver=$2
shift 2
if "$wineserver" -p30 >/dev/null 2>&1; then
	"$wine" wineboot </dev/null >/dev/null 2>&1
fi
exec "$wine" "$@"
