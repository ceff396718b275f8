#!/usr/bin/env bash
# Runs a command with an X server of its own: a test that opens an editor connects to the
# display, and one another program owns can vanish mid-test and end the process. The server
# takes the first free display number itself.
# Without Xvfb the command runs as it is.
set -euo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
work=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")" "$@"
