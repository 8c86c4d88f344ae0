#!/usr/bin/env bash
# Runs a Windows program under Debian's wine64 in the test prefix: WINEPREFIX (default
# build/windows/wine of this project), no debug output, no crash debugger (a crash ends the program
# at once instead of waiting in winedbg), and no Mono or Gecko installers.
set -euo pipefail
project=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$project/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
exec /usr/lib/wine/wine64 "$@"
