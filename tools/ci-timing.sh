#!/usr/bin/env bash
# Times CI's run (.ci/run) or the main job (tools/main.sh) as a fresh machine runs them: a
# fresh clone of a commit, pinned to a few cores, ccache off, and prints each phase's time
# (the phases are the "== phase: <name>" lines the scripts print) with the machine's load.
# The packages must be installed already (the install phase then only checks them).
#
# Usage: tools/ci-timing.sh [--cores 0,1] [--commit REV] [--job ci|main|both]
#                           [--clones DIR] [--logs DIR] [--keep]
#   --cores   the CPUs to pin the run to (taskset list; default 0,1: a two-core machine)
#   --commit  what to clone (default HEAD of this repository; commit it first)
#   --job     ci (default): .ci/run; main: tools/main.sh; both: one after the other
#   --clones  where the fresh clones go (default: build/ci-clones of this repository, which git
#             ignores; nothing is written outside the repository but the logs)
#   --logs    where the timestamped output and the build trees' ninja logs are kept
#   --keep    keep the clones (they are removed by default: each takes a few GB)
# The main job installs the plug-in into $HOME/.vst3: here HOME is a folder of the clone, so
# a measurement leaves the user's installed plug-in alone.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cores=0,1
commit=HEAD
job=ci
clones="$repo/build/ci-clones"
logs=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --commit) commit=$2; shift 2 ;;
    --job) job=$2; shift 2 ;;
    --clones) clones=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
case "$job" in ci) jobs=(ci) ;; main) jobs=(main) ;; both) jobs=(ci main) ;;
  *) echo "unknown job: $job" >&2; exit 2 ;; esac
rev=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
[ -n "$logs" ] || logs=$(mktemp -d "${TMPDIR:-/tmp}/ci-timing.XXXXXX")
mkdir -p "$logs"
ncores=$(taskset -c "$cores" nproc)

# Busy share of the CPUs outside the pinned set, from /proc/stat (other work on the machine).
cpu_times() {
  awk -v set="$cores" '
    BEGIN { n = split(set, parts, ","); for (i = 1; i <= n; i++) {
              if (split(parts[i], r, "-") == 2) { for (c = r[1]; c <= r[2]; c++) mine[c] = 1 }
              else mine[parts[i]] = 1 } }
    /^cpu[0-9]/ { c = substr($1, 4); if (c in mine) next
                  idle += $5 + $6; for (i = 2; i <= NF; i++) total += $i }
    END { print total + 0, idle + 0 }' /proc/stat
}

measure() {
  local name=$1 script clone status
  case "$name" in ci) script=.ci/run ;; main) script=tools/main.sh ;; esac
  clone="$clones/ci-clone-$name-$$"
  rm -rf "$clone"
  mkdir -p "$clones"
  git clone -q "$repo" "$clone"
  git -C "$clone" checkout -q "$rev"
  mkdir -p "$clone/.home"
  local log="$logs/$name.log" loads="$logs/$name.load"
  # The one-minute load average every 15 s, to tell a quiet machine from a busy one.
  ( while :; do printf '%s %s\n' "$EPOCHREALTIME" "$(cut -d' ' -f1 /proc/loadavg)"; sleep 15; done ) >"$loads" &
  local sampler=$!
  local before; before=$(cpu_times)
  local start=$EPOCHREALTIME
  set +e
  (
    cd "$clone"
    [ "$name" = main ] && export HOME="$clone/.home"
    CI=true CCACHE_DISABLE=1 exec taskset -c "$cores" bash "$script" 2>&1
  ) | while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$log"
  status=${PIPESTATUS[0]}
  set -e
  local end=$EPOCHREALTIME after; after=$(cpu_times)
  kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true
  for tree in release sanitize; do
    [ -f "$clone/build/$tree/.ninja_log" ] && cp "$clone/build/$tree/.ninja_log" "$logs/$name-$tree.ninja_log"
  done
  [ $keep -eq 1 ] || rm -rf "$clone"

  echo
  echo "$name: commit ${rev:0:10} on CPUs $cores ($ncores cores), exit status $status"
  awk -v start="$start" -v end="$end" -v loads="$loads" -v status="$status" '
    function clock(s) { return sprintf("%d:%02d", int(s / 60), int(s) % 60) }
    BEGIN { while ((getline l < loads) > 0) { split(l, f, " "); nt++; lt[nt] = f[1]; lv[nt] = f[2] } }
    { t = $1; sub(/^[^ ]* /, "") }
    /^== phase: / { name = substr($0, 11)
                    if (n) stop[n] = t
                    if (name == "end") { done = 1; next }
                    n++; phase[n] = name; begin[n] = t }
    END {
      if (n && !stop[n]) stop[n] = end
      printf "  %-18s %8s %9s\n", "phase", "time", "load avg"
      for (i = 1; i <= n; i++) {
        s = 0; c = 0
        for (k = 1; k <= nt; k++) if (lt[k] >= begin[i] && lt[k] <= stop[i]) { s += lv[k]; c++ }
        printf "  %-18s %8s %9s%s\n", phase[i], clock(stop[i] - begin[i]),
               c ? sprintf("%.1f", s / c) : "-", (i == n && !done) ? "  (stopped here)" : ""
      }
      s = 0; for (k = 1; k <= nt; k++) s += lv[k]
      printf "  %-18s %8s %9s\n", "total", clock(end - start), nt ? sprintf("%.1f", s / nt) : "-"
    }' "$log"
  read -r t0 i0 <<<"$before"; read -r t1 i1 <<<"$after"
  if [ "$t1" -gt "$t0" ]; then
    echo "  the other CPUs were busy $(( 100 * ((t1 - t0) - (i1 - i0)) / (t1 - t0) ))% of the time"
  fi
  echo "  output: $log"
  return "$status"
}

result=0
for name in "${jobs[@]}"; do
  measure "$name" || result=$?
done
exit $result
