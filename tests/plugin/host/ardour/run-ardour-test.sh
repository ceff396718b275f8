#!/usr/bin/env bash
# Runs session-test.lua in Ardour's headless Lua session against a built VST3 bundle.
# Usage: run-ardour-test.sh path/to/TessalinePitchV2.vst3
# Exit 77 (skipped) when Ardour is not installed. Everything Ardour writes (configuration,
# plug-in cache, session) stays in a temporary folder.
set -euo pipefail
bundle=${1:?usage: $0 TessalinePitchV2.vst3}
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

# The plug-in's framework opens an X display when it loads, ":0" when DISPLAY is unset; a
# display that another program owns can vanish mid-test and take the process with it. The
# test gets a server of its own (the first free display number, chosen by the server).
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
grep -E "^(found|latency|set|reloaded|PASS|FAIL)" "$log" || true
if [ $status -ne 0 ] || ! grep -q "^PASS" "$log"; then
  echo "--- ardour7-lua output (exit $status) ---"
  tail -n 60 "$log"
  exit 1
fi
