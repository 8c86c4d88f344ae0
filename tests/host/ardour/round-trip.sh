#!/usr/bin/env bash
# A project round trip in Ardour 7, headless (ardour7-lua, Dummy backend): a session with the
# plug-in, the factory preset "Full Zarn" loaded from Ardour's preset list and Zarn then moved to
# 30 %, saved, reopened. Zarn must read 30 % from Ardour and from the plug-in's own saved state,
# both after saving and after reopening.
#   round-trip.sh <bundle> <work folder>
set -euo pipefail
bundle=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/home/.config/ardour7" "$work/vst3"
ln -s "$bundle" "$work/vst3/$(basename "$bundle")"
# Ardour lists its Dummy backend only when its configuration says so.
cat > "$work/home/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

export HOME="$work/home" VST3_PATH="$work/vst3" XDG_CONFIG_HOME="$work/home/.config"
export KORVANE_UI_PREFS_DIR="$work/home/ui-prefs" MORTH_DISABLE_UPDATE_CHECKS=1
export ZARN_SESSION_FOLDER="$work/session" ZARN_SESSION_NAME=zarn

scan() {
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$work/vst3/$(basename "$bundle")"
}

run() {
    local script=$1 log=$2
    # A failed assertion in the script still ends ardour7-lua with status 0.
    if ! timeout 120 ardour7-lua "$here/$script" > "$log" 2>&1 || grep -q '^Error:' "$log"; then
        cat "$log"
        echo "ardour7-lua $script failed" >&2
        exit 1
    fi
}

# What Ardour printed for a key.
printed() {
    sed -n "s/^$1[[:space:]]\+\([0-9.]*\).*/\1/p" "$2" | tail -n 1
}

# The plug-in's own saved state in the session file: "<preset> <zarn>".
saved_state() {
    local xml
    xml=$(sed -n '/<Processor [^>]*name="KORVANE ZARN"/,/<\/Processor>/p' "$ZARN_SESSION_FOLDER/$ZARN_SESSION_NAME.ardour" \
          | sed -n 's/.*<chunk>\([^<]*\)<\/chunk>.*/\1/p' | base64 -d | tr -d '\0' | grep -ao '<MorthZarnState.*</MorthZarnState>')
    echo "$(grep -o 'preset="[0-9]*"' <<< "$xml" | tr -dc 0-9) $(grep -o 'id="zarn" value="[^"]*"' <<< "$xml" | sed 's/.*value="\([^"]*\)"/\1/')"
}

expect() {
    local what=$1 actual=$2 expected=$3
    if ! awk -v a="$actual" -v e="$expected" 'BEGIN { exit !(a != "" && (a - e) ^ 2 < 1e-8) }'; then
        echo "Ardour round trip: $what is '$actual', expected $expected" >&2
        exit 1
    fi
    echo "  $what: $actual"
}

# A first run with a fresh home may miss a plug-in scanned before it, so Ardour runs once before
# the scan, with nothing to do.
timeout 120 ardour7-lua /dev/null > "$work/first-run.log" 2>&1 || { cat "$work/first-run.log"; exit 1; }
scan

run make-session.lua "$work/make-session.log"
expect "Zarn in Ardour after the preset" "$(printed zarn-after-preset "$work/make-session.log")" 0.9
expect "Zarn in Ardour after the knob" "$(printed zarn-after-knob "$work/make-session.log")" 0.3
read -r preset zarn <<< "$(saved_state)"
expect "saved preset index" "$preset" 2
expect "saved Zarn" "$zarn" 30

run reopen-session.lua "$work/reopen-session.log"
expect "Zarn in Ardour on reopening" "$(printed zarn-reopened "$work/reopen-session.log")" 0.3
expect "Zarn in Ardour 3 s later" "$(printed zarn-later "$work/reopen-session.log")" 0.3
read -r preset zarn <<< "$(saved_state)"
expect "reopened preset index" "$preset" 2
expect "reopened Zarn" "$zarn" 30
echo "Ardour round trip: passed"
