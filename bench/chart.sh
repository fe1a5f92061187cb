#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Turns byterank_bench's JSON output into a PNG chart (one panel per
# transform: grouped bars of MB/s per data kind, one bar per variant, log
# scale) and prints the same figures as a Markdown table with the ratios to
# the plain form and to the textbook move-to-front.
#
# Usage: bench/chart.sh BENCH_JSON [OUT_PNG]   (default docs/bench.png)
# Needs gnuplot (Debian package gnuplot-nox) and awk.
set -euo pipefail
[[ $# -ge 1 && $# -le 2 ]] || { sed -n '7,8s/^# //p' "$0" >&2; exit 2; }
json=$1
png=${2:-docs/bench.png}
command -v gnuplot >/dev/null || { echo "chart: needs gnuplot (Debian package gnuplot-nox)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT


# Google Benchmark writes one field per line: collect name, rate and kind of
# run per entry. Medians win over single runs; failed entries are dropped.
awk '
  function field() { v = $0; sub(/^[^:]*: */, "", v); sub(/,$/, "", v); gsub(/"/, "", v); return v }
  /^ *"cpu_model":/ { print "#cpu", field() }
  /^ *"data_size":/ { print "#size", field() }
  /^    "level":/ { print "#isa", field() }
  /^ *"levels":/ { print "#levels", field() }
  /^ *"transforms":/ { print "#transforms", field() }
  /^ *"kinds":/ { print "#kinds", field() }
  /^ *"date":/ { print "#date", field() }
  /^    \{/ { name = ""; run = ""; type = ""; agg = ""; rate = ""; bad = 0 }
  /^      "name":/ { name = field() }
  /^      "run_name":/ { run = field() }
  /^      "run_type":/ { type = field() }
  /^      "aggregate_name":/ { agg = field() }
  /^      "bytes_per_second":/ { rate = field() }
  /^      "error_occurred": true/ { bad = 1 }
  /^    \}/ {
    if (bad || rate == "") next
    key = type == "aggregate" ? run : name
    if (!(key in seen)) { seen[key] = 1; order[++count] = key }
    if (type == "aggregate" && agg == "median") { median[run] = rate }
    else if (type != "aggregate") { single[name] = rate }
  }
  END {
    for (n in single) if (!(n in median)) median[n] = single[n]
    for (i = 1; i <= count; ++i) if (order[i] in median) printf "%s %.3f\n", order[i], median[order[i]] / 1e6
  }' "$json" >"$tmp/rates"

# Transforms and data kinds as the bench lists them (transform/kind/variant).
names() { awk -v part="$1" '$1 !~ /^#/ { split($1, p, "/"); if (!(p[part] in seen)) { seen[p[part]] = 1; printf "%s ", p[part] } }' "$tmp/rates"; }
# In the bench's order where the run gives it (randomly interleaved runs do
# not list the benchmarks in order), and of those the run has.
listed() { awk -v k="#$1" '$1 == k { $1 = ""; print; exit }' "$tmp/rates"; }
inRun() { for x in $2; do grep -q "^$1$x/\|/$x/\|/$x " "$tmp/rates" && printf '%s ' "$x"; done; true; }
transforms=$(listed transforms)
transforms=${transforms:+$(inRun "" "$transforms")}
[[ -n $transforms ]] || transforms=$(names 1)
kinds=$(listed kinds)
kinds=${kinds:+$(inRun "" "$kinds")}
[[ -n $kinds ]] || kinds=$(names 2)
# The variants: the references, each level of the machine (lowest first, as
# the run lists them) directly, each through the frame, the coder; those the
# run has.
levels=$(listed levels)
[[ -n $levels ]] || levels=$(names 3)
variants=""
for v in plain textbook $levels $(for l in $levels; do echo "frame-$l"; done) coder; do
  grep -q "^[^ ]*/$v " "$tmp/rates" && [[ " $variants " != *" $v "* ]] && variants+="$v "
done
# Greys for the references, blues for the direct loops, oranges through the
# frame, green the public coder; the levels darker as they rise.
blues=('#c6dbef' '#9ecae1' '#4292c6' '#2171b5' '#08519c' '#08306b')
oranges=('#fdd0a2' '#fdae6b' '#f16913' '#d94801' '#a63603' '#7f2704')
colors=""
direct=0 framed=0
for v in $variants; do
  case $v in
    plain) colors+=" #555555" ;;
    textbook) colors+=" #b0b0b0" ;;
    coder) colors+=" #31a354" ;;
    frame-*) colors+=" ${oranges[framed++ % 6]}" ;;
    *) colors+=" ${blues[direct++ % 6]}" ;;
  esac
done

context() { awk -v k="#$1" '$1 == k { $1 = ""; sub(/^ /, ""); print; exit }' "$tmp/rates"; }
cpu=$(context cpu)
[[ -n $cpu ]] || cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
size=$(context size)
isa=$(context isa)
if [[ $size =~ ^[0-9]+$ ]]; then
  if ((size % 1048576 == 0)); then size="$((size / 1048576)) MiB"; else size="$((size / 1024)) KiB"; fi
fi
rate() { awk -v n="$1" '$1 == n { print $2; found = 1 } END { if (!found) print "?" }' "$tmp/rates"; }

# One data file per transform: a row per data kind, a column per variant.
for t in $transforms; do
  for k in $kinds; do
    row=$k
    for v in $variants; do row+=" $(rate "$t/$k/$v")"; done
    echo "$row"
  done >"$tmp/$t.dat"
done

mkdir -p "$(dirname "$png")"
title="byterank transforms, median MB/s: ${cpu:-unknown CPU}"
[[ -n $isa ]] && title+=" (best ISA ${isa})"
[[ -n $size ]] && title+=", $size per data kind"
{
  cat <<GP
set terminal pngcairo size 2000,1100 font ",11"
set output "$png"
set datafile missing "?"
set multiplot title "$title" font ",14"
# The legend alone, across the top.
set lmargin at screen 0.02
set rmargin at screen 0.98
set tmargin at screen 0.945
set bmargin at screen 0.915
unset border
unset tics
set xrange [0:1]
set yrange [0:1]
set key center center horizontal maxrows 1 font ",11"
set style fill solid 0.85 border -1
plot $(set -- $colors
  for v in $variants; do printf 'NaN with boxes title "%s" lc rgb "%s", ' "$v" "$1"; shift; done
  echo 'NaN notitle')
unset key
set border
set tics
set xtics nomirror scale 0
set style data histograms
set style histogram clustered gap 1
set boxwidth 0.9
set logscale y
set yrange [0.5:*]
set xrange [-0.6:$(($(wc -w <<<"$kinds") - 1)).6]
set grid ytics
set ylabel "MB/s (log scale)"
GP
  panel=0
  for t in $transforms; do
    col=$((panel % 2)) row=$((panel / 2))
    panel=$((panel + 1))
    # A transform that was filtered out of the run leaves its panel empty.
    awk '{ for (i = 2; i <= NF; i++) if ($i != "?") found = 1 } END { exit !found }' \
      "$tmp/$t.dat" || continue
    awk -v c="$col" -v r="$row" -v t="$t" 'BEGIN {
      printf "set lmargin at screen %.3f\nset rmargin at screen %.3f\n", 0.06 + c * 0.5, 0.48 + c * 0.5
      printf "set tmargin at screen %.3f\nset bmargin at screen %.3f\n", 0.87 - r * 0.45, 0.50 - r * 0.45
      printf "set title \"%s\"\n", t }'
    printf 'plot '
    i=2
    set -- $colors
    for v in $variants; do
      [[ $i -gt 2 ]] && printf ', '
      if [[ $i == 2 ]]; then
        printf '"%s" using %d:xtic(1)' "$tmp/$t.dat" "$i"
      else
        printf '"" using %d' "$i"
      fi
      printf ' notitle lc rgb "%s"' "$1"
      shift
      i=$((i + 1))
    done
    echo
  done
  echo "unset multiplot"
} >"$tmp/chart.gp"
# Columns with no figure at all (no textbook for the scaled pair) only warn.
gnuplot "$tmp/chart.gp" 2>&1 | { grep -v 'Skipping data file with no valid points' >&2 || true; }
[[ -s $png ]] || { echo "chart: gnuplot wrote no $png" >&2; exit 1; }
echo "chart: wrote $png" >&2

# The table: MB/s, then x the plain form and x the textbook where there is one.
echo "Median MB/s; in brackets the ratio to the plain form, then to the textbook move-to-front."
echo "CPU: ${cpu:-unknown}; ${size:+data $size per kind; }best ISA: ${isa:-unknown}."
echo
printf '| transform | data |'
for v in $variants; do printf ' %s |' "$v"; done
printf '\n|---|---|'
for v in $variants; do printf -- '---:|'; done
echo
for t in $transforms; do
  while read -r k plain textbook rest; do
    [[ "$plain $textbook $rest" =~ [0-9] ]] || continue
    printf '| %s | %s |' "$t" "$k"
    for x in $plain $textbook $rest; do
      awk -v x="$x" -v p="$plain" -v b="$textbook" 'BEGIN {
        if (x == "?") { printf " – |"; exit }
        printf " %.1f", x
        if (p != "?" && x != p) printf " (%.3gx", x / p
        if (b != "?" && x != b) printf (p != "?" && x != p) ? ", %.3gx" : " (%.3gx", x / b
        if ((p != "?" && x != p) || (b != "?" && x != b)) printf ")"
        printf " |" }'
    done
    echo
  done <"$tmp/$t.dat"
done
