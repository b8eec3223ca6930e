#!/bin/sh
# Runs one Windows test program under Wine: wine_run.sh WINE WINESERVER program args...
# The first call starts a server that outlives short gaps between tests; later
# calls find it running and only run their program.
# The call that starts the server also boots the Wine session, with the output
# of the services it starts sent to /dev/null: they live as long as the server,
# and ones holding the caller's stdout would keep CTest waiting until the server
# exits, so that its next call met a server shutting down and failed.
# Wine runs with address randomisation off: Debian's wine64 has no preloader to
# reserve the addresses Windows programs expect, and a randomised heap landing
# on them made about one start in a few thousand fail ("failed to map the
# shared user data"), with exit code 1 and, with WINEDEBUG=-all, no output.
wine=$1
wineserver=$2
shift 2
if "$wineserver" -p30 >/dev/null 2>&1; then
	setarch -R "$wine" wineboot </dev/null >/dev/null 2>&1
fi
exec setarch -R "$wine" "$@"
