#!/bin/sh
# SPDX-License-Identifier: MIT
# Estimated cycles per byte of the AArch64 kernels' inner loop bodies and of
# the portable ones, by llvm-mca, for CPUs we may not have. Needs
# aarch64-linux-gnu-g++ (Debian: g++-aarch64-linux-gnu) and llvm-mca-19
# (Debian: llvm-19). Usage: bench/mca/run.sh [CPU...]
#
# regions.cpp puts each body between region markers, built from the kernels'
# own inline pieces. Loops of a fixed count are unrolled completely (the
# peeling options below), so that each region is the straight-line code of
# one body and address write-back does not chain the copies. llvm-mca models
# no caches, branch mispredictions or store-to-load forwarding, and takes a
# region's branches as not taken: the figures are a floor for each body, to be
# weighed by how often the data takes it. A user with the hardware runs the
# bench (bench/README.md) instead.
set -eu
cd "$(dirname "$0")"
cpus=${*:-neoverse-v2 neoverse-n1 apple-m1}
asm=$(mktemp)
trap 'rm -f "$asm" "$asm.cut"' EXIT
aarch64-linux-gnu-g++ -O2 -std=c++20 -fpeel-loops --param max-completely-peel-times=64 \
  --param max-completely-peeled-insns=4000 -S regions.cpp -o "$asm"
# GCC writes this immediate as a 64-bit value, which llvm-mc refuses; and a
# region whose code a branch splits gets its end marker twice: the first one
# ends it.
sed -i 's/0xffffffffffffff80/0x80/g' "$asm"
awk '/LLVM-MCA-BEGIN/ { open[$NF] = 1 }
     /LLVM-MCA-END/ { if (!open[$NF]) next; open[$NF] = 0 }
     { print }' "$asm" >"$asm.cut" && mv "$asm.cut" "$asm"
printf '%-26s %6s' region bytes
for cpu in $cpus; do printf ' %12s' "$cpu"; done
echo
# Bytes each region codes: a group or block of 16, else one.
regions=$(sed -n 's/.*LLVM-MCA-BEGIN \(.*\)$/\1/p' "$asm")
for region in $regions; do
  bytes=1
  case $region in
  mtf-encode-group | mtf-decode-small-block | mtf-decode-block-* | scaled-encode-group) bytes=16 ;;
  esac
  printf '%-26s %6s' "$region" "$bytes"
  for cpu in $cpus; do
    llvm-mca-19 -mtriple=aarch64-linux-gnu -mcpu="$cpu" -iterations=200 "$asm" 2>/dev/null |
      awk -v want="$region" -v bytes="$bytes" '
        /Code Region - / { name = $NF }
        /^Iterations:/ { it = $2 }
        /^Total Cycles:/ && name == want { printf " %12.1f", $3 / it / bytes }'
  done
  echo
done
