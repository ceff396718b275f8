#!/usr/bin/env bash
# Runs session-test.lua in Ardour's headless Lua session against a built VST3 bundle, then
# exports the session with ardour7-export and measures the export: the master's left channel
# (the mono track) and right channel (the stereo track) must carry the 220 Hz tone shifted to
# 165 Hz at its level.
# Usage: run-ardour-test.sh path/to/TessalinePitchV2.vst3 path/to/measure_export
# Exit 77 (skipped) when Ardour is not installed. Everything Ardour writes (configuration,
# plug-in cache, session, export) stays in a temporary folder.
set -euo pipefail
bundle=${1:?usage: $0 TessalinePitchV2.vst3 measure_export}
measure=${2:?usage: $0 TessalinePitchV2.vst3 measure_export}
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v ardour7-lua >/dev/null 2>&1; then
  echo "ardour7-lua is not installed: skipped"
  exit 77
fi
[ -d "$bundle" ] || { echo "no bundle at $bundle"; exit 1; }

work=$(mktemp -d)
xserver=
cleanup() {
  if [ -n "$xserver" ]; then kill "$xserver" 2>/dev/null || true; wait "$xserver" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config/ardour7" "$work/home" "$work/cache" "$work/vst3"
# The dummy backend is hidden unless the user configuration says otherwise.
cp "$here/config.xml" "$work/config/ardour7/config"
cp -r "$bundle" "$work/vst3/"
# Ardour trusts a cache entry only when it is newer than the module; the scanner stamps it with
# whole seconds, so the copied module is dated a minute back.
find "$work/vst3" -exec touch -d "@$(( $(date +%s) - 60 ))" {} +
sed "s|@SESSION_DIR@|$work/session|" "$here/session-test.lua" > "$work/session-test.lua"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" VST3_PATH="$work/vst3"

# The plug-in opens no display without an editor (test_host_display); the session still gets
# an X server of its own (the first free display number, chosen by the server), so that nothing
# in it can reach a display another program owns, which can vanish mid-test and take the
# process with it.
if command -v Xvfb >/dev/null 2>&1; then
  Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xserver=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xserver" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
fi
log="$work/ardour.log"

# Ardour's own scanner indexes the bundle into Ardour's plug-in cache, as the application does
# when it discovers new plug-ins.
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "no $scanner"; exit 1; }
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v -f "$work/vst3/TessalinePitchV2.vst3" >"$work/scan.log" 2>&1 || true
grep -E "Class:|Found Plugin|rror" "$work/scan.log" || true
if ! grep -q "Found Plugin: TessalinePitchV2" "$work/scan.log"; then
  echo "--- ardour-vst3-scanner output ---"
  cat "$work/scan.log"
  exit 1
fi
status=0
timeout 120 ardour7-lua "$work/session-test.lua" >"$log" 2>&1 || status=$?
grep -E "^(found|latency|set|track|reloaded|PASS|FAIL)" "$log" || true
if [ $status -ne 0 ] || ! grep -q "^PASS" "$log"; then
  echo "--- ardour7-lua output (exit $status) ---"
  tail -n 60 "$log"
  exit 1
fi

# The export's range: a session range of four seconds from the start (Ardour's Lua bindings
# cannot set one). Positions are in the tempo map's superclock units.
session_file="$work/session/tessaline.ardour"
superclock=$(sed -n 's/.*superclocks-per-second="\([0-9]*\)".*/\1/p' "$session_file" | head -n 1)
[ -n "$superclock" ] || { echo "no superclock rate in the session file"; exit 1; }
seconds=4
frames=$(( seconds * 44100 ))
grep -q "<Locations/>" "$session_file" || { echo "the session already has locations"; exit 1; }
sed -i "s|<Locations/>|<Locations><Location id=\"999999\" name=\"session\" start=\"a0\" end=\"a$(( seconds * superclock ))\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" "$session_file"

# ardour7-export aborts at its own shutdown in about a quarter of its runs ("double free or
# corruption", exit 134) after writing a complete file, and rarely hangs before writing. A
# complete file after a normal exit or that abort is taken; anything else is exported again.
export_file="$work/export.wav"
exported=0
for attempt in 1 2 3 4 5; do
  rm -f "$export_file"
  status=0
  timeout -k 10 60 ardour7-export -b float -o "$export_file" "$work/session" tessaline >"$work/export-$attempt.log" 2>&1 || status=$?
  # measure_export exits 2 for a file that is not complete.
  complete=1
  "$measure" "$export_file" "$frames" >/dev/null || [ $? -ne 2 ] || complete=0
  echo "export attempt $attempt: exit $status, $([ $complete -eq 1 ] && echo complete || echo incomplete)"
  if [ $complete -eq 1 ] && { [ $status -eq 0 ] || [ $status -eq 134 ]; }; then
    exported=1
    break
  fi
  tail -n 5 "$work/export-$attempt.log"
done
[ $exported -eq 1 ] || { echo "FAIL: no complete export in five attempts"; exit 1; }
if ! "$measure" "$export_file" "$frames" --tone 0 165 -13 --tone 1 165 -13; then
  echo "FAIL: the export does not carry the shifted tones"
  exit 1
fi
echo "PASS: export"
