#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests in the given folder (default build/windows/wine):
# removes an old one, lets wineboot create it without network access or installers, and waits for
# the prefix's wineserver to end, so that the tests start from a settled prefix.
set -euo pipefail
project=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(realpath -m "${1:-$project/build/windows/wine}")

if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2> /dev/null || true
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w 2> /dev/null || true
    rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")"
WINEPREFIX="$prefix" "$project/tools/windows/wine-run.sh" wineboot -i > "$prefix.log" 2>&1 \
    || { cat "$prefix.log"; echo "wineboot failed for $prefix" >&2; exit 1; }
# Without a window manager on the X server, Wine would wait for one to take each window it hides
# (about ten seconds per menu or tooltip); unmanaged windows are shown and hidden at once.
WINEPREFIX="$prefix" "$project/tools/windows/wine-run.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
    >> "$prefix.log" 2>&1
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w
echo "fresh Wine prefix: $prefix"
