#!/usr/bin/env bash
# One zoom sequence rendered one way, into a folder of its own that is removed after: a command
# to time whole, two ways in turn (A B A B …), so that a shared machine's drift falls on both.
#
#   bench/sequence_case.sh CASE WAY [PROGRAM]
#
# CASE  deep     256 x 144, 120 frames in deep zoom to width 1e-40, limits 4096 to 65536
#       small    320 x 180, 60 frames to width 1e-12, limits up to 16384 (the README's zoom)
#       large    960 x 540, 120 frames, the same zoom
# WAY   one[:T]          one process on T threads (all of them when not given)
#       parallel:J:M:T   GNU parallel, J jobs at once, M shares (@{}/M) of T threads each
#       parallel:J:M:T:i the same, interleaved (--interleave)
#       parallel:J:M:T:ir    interleaved, and the shares handed out last first
#       frames:J         GNU parallel, J jobs at once, a job a frame, the last (deepest) first:
#                        the README's recipe
set -euo pipefail
case_name=$1 way=$2
program=$(realpath "${3:-build/mirokan}")
point=-0.743643887037158704752191506114774,0.131825904205311970493132056385139
case $case_name in
  deep) zoom=(--deep --size 256x144 --frames 120 --iterations 4096 --iterations-to 65536 --zoom-to "$point,1e-40") ;;
  small) zoom=(--size 320x180 --frames 60 --iterations-to 16384 --zoom-to -0.743643887037158,0.131825904205311,1e-12) ;;
  large) zoom=(--size 960x540 --frames 120 --iterations-to 16384 --zoom-to -0.743643887037158,0.131825904205311,1e-12) ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames="$work/frame-%05d.png"
IFS=: read -r kind jobs shares threads interleave <<<"$way"
case $kind in
  one) "$program" --render "$frames" "${zoom[@]}" ${jobs:+--threads "$jobs"} ;;
  parallel)
    parallel --will-cite -j "$jobs" "$program" --render "'$frames'" "${zoom[@]}" --threads "$threads" \
      --frame-range @{}/"$shares" ${interleave:+--interleave} ::: $(if [ "$interleave" = ir ]; then
        seq $((shares - 1)) -1 0; else seq 0 $((shares - 1)); fi) ;;
  frames)
    parallel --will-cite -j "$jobs" "$program" --render "'$frames'" "${zoom[@]}" --threads 1 --frame-range {} \
      ::: $(seq $(($(printf '%s\n' "${zoom[@]}" | grep -A1 -x -- --frames | tail -1) - 1)) -1 0) ;;
  *) echo "unknown way $way" >&2; exit 2 ;;
esac
[ "$(ls "$work" | wc -l)" -eq "$(printf '%s\n' "${zoom[@]}" | grep -A1 -x -- --frames | tail -1)" ]
