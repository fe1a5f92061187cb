#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the byterank command line on a large file in the page cache, next to
# cat of the same file: the median of RUNS runs of each, in MB/s, and the peak
# resident memory. Builds nothing.
#
# Usage: bench/run_cli.sh BYTERANK [SIZE_MIB] [KIND]
#   SIZE_MIB  size of the input file (default 512)
#   KIND      text (default) or random. Text comes from byterank_bench
#             (--write_data), looked up as $BYTERANK_BENCH or beside the
#             binary at bench/byterank_bench; an 8 MiB sample is repeated.
# Environment: RUNS (default 5); WORKDIR, where the files go (default a new
# directory under /var/tmp, removed at the end); KEEP=1 keeps it.
#
# Encoders read the input; decoders read the matching encoder's output, and
# their result is compared with the input.
set -euo pipefail

usage() { sed -n '6,12s/^# \{0,1\}//p' "$0" >&2; exit 2; }
[[ $# -ge 1 && $# -le 3 ]] || usage
byterank=$(realpath "$1")
mib=${2:-512}
kind=${3:-text}
runs=${RUNS:-5}
[[ -x $byterank ]] || { echo "run_cli: $1 is not an executable" >&2; exit 2; }
[[ $mib =~ ^[1-9][0-9]*$ ]] || usage
[[ -x /usr/bin/time ]] || { echo "run_cli: needs GNU time (Debian package time)" >&2; exit 2; }

if [[ -n ${WORKDIR:-} ]]; then
  work=$WORKDIR
  mkdir -p "$work"
else
  work=$(mktemp -d /var/tmp/byterank-cli.XXXXXX)
  [[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT
fi
bytes=$((mib * 1048576))
input=$work/input.$kind

case $kind in
random)
  head -c "$bytes" /dev/urandom >"$input"
  ;;
text)
  bench=${BYTERANK_BENCH:-$(dirname "$byterank")/bench/byterank_bench}
  [[ -x $bench ]] || { echo "run_cli: no byterank_bench at $bench (set BYTERANK_BENCH)" >&2; exit 2; }
  "$bench" --write_data=text:"$work/sample" --data_size=8M
  for ((i = 0; i * 8388608 < bytes; i++)); do cat "$work/sample"; done >"$input"
  truncate -s "$bytes" "$input"
  rm "$work/sample"
  ;;
*) usage ;;
esac
[[ $(stat -c %s "$input") == "$bytes" ]] || { echo "run_cli: could not make $input" >&2; exit 1; }
cat "$input" >/dev/null # into the page cache

# median FILE: the middle one of the numbers in FILE.
median() { sort -n "$1" | awk -v n="$runs" 'NR == int((n + 1) / 2)'; }

# measure SINK COMMAND...: runs COMMAND with stdout to SINK, RUNS times. Sets
# wall and cpu (median MB/s by elapsed and by user + system time) and rss
# (the largest peak resident set, KiB).
measure() {
  local sink=$1
  shift
  local i t0 t1 u s m
  : >"$work/wall"
  : >"$work/cpu"
  rss=0
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$work/usage" "$@" >"$sink"
    t1=$(date +%s%N)
    read -r u s m < <(tail -n 1 "$work/usage")
    echo $((t1 - t0)) >>"$work/wall"
    awk -v u="$u" -v s="$s" 'BEGIN { print (u + s) * 1e9 }' >>"$work/cpu"
    ((m > rss)) && rss=$m
  done
  wall=$(awk -v b="$bytes" -v ns="$(median "$work/wall")" 'BEGIN { printf "%.1f", b / ns * 1e3 }')
  cpu=$(awk -v b="$bytes" -v ns="$(median "$work/cpu")" \
    'BEGIN { if (ns > 0) printf "%.1f", b / ns * 1e3; else print "inf" }')
}

# One row per command, set against cat to the same kind of sink (the label's
# last word). On a busy machine the CPU-time figures are the steadier ones.
row() {
  local label=$1
  shift
  measure "$@"
  local key=${label##* }
  if [[ $label == cat* ]]; then
    catWall[$key]=$wall
    catCpu[$key]=$cpu
  fi
  awk -v l="$label" -v w="$wall" -v c="$cpu" -v r="$rss" -v cw="${catWall[$key]}" \
    -v cc="${catCpu[$key]}" 'BEGIN {
      printf "%-28s %10.1f %10.1f %10d", l, w, c, r
      if (l !~ /^cat/) printf " %9.1f%% %9.1f%%", 100 * w / cw, (cc == "inf" ? 0 : 100 * c / cc)
      printf "\n" }'
}

declare -A catWall catCpu
out=$work/out
echo "byterank command line: $mib MiB of $kind in the page cache, median of $runs runs"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %10s %10s %10s %10s %10s\n' "command" "MB/s wall" "MB/s cpu" "peak KiB" \
  "wall/cat" "cpu/cat"
row "cat > /dev/null" /dev/null cat "$input"
row "cat > file" "$out" cat "$input"
for mode in c C; do
  row "byterank $mode > /dev/null" /dev/null "$byterank" "$mode" "$input" /dev/null
  row "byterank $mode > file" /dev/null "$byterank" "$mode" "$input" "$work/coded.$mode"
done
for pair in c:d C:D; do
  enc=${pair%:*} mode=${pair#*:}
  row "byterank $mode > /dev/null" /dev/null "$byterank" "$mode" "$work/coded.$enc" /dev/null
  row "byterank $mode > file" /dev/null "$byterank" "$mode" "$work/coded.$enc" "$out"
  cmp -s "$out" "$input" || { echo "run_cli: $mode does not give back the input" >&2; exit 1; }
done
