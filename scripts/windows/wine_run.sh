#!/bin/sh
# Runs a Windows program under wine in the build's own wine prefix, made on first use (no
# prefix by hand, none of the user's touched). CTest uses this as the cross-compiling
# emulator. WINEPREFIX must be set; the prefix's folder is made when missing.
# Usage: wine_run.sh PROGRAM.exe ARGS...
set -eu
: "${WINEPREFIX:?wine_run.sh needs WINEPREFIX (the build sets it)}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts: the show needs neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
WINE=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Two builds at once would make the same prefix: the second waits.
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$WINE" wineboot --init >/dev/null 2>&1 || true
            wineserver -w 2>/dev/null || true
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec "$WINE" "$@"
