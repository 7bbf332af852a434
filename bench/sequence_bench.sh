#!/usr/bin/env bash
# Zoom sequences: 200 frames of 640 x 360 from the default view to width 1e-12 about the centre
# of a spiral at 4096 iterations, rendered
#   - by one process on one thread (the baseline),
#   - by one process on J threads,
#   - by J processes of one thread each under GNU parallel, in shares (@{}/J) and interleaved;
# the machine's ceiling for J (J one-threaded renders of one frame at once against one alone);
# and the resume of a finished sequence of 1000 such frames (at 256 iterations), which reads
# every frame's chunks and checks every CRC. Wall times in seconds.
#
#   bench/sequence_bench.sh [--jobs J] [PROGRAM]     J: all hardware threads unless given
set -euo pipefail
jobs=$(nproc --all)
if [ "${1:-}" = --jobs ]; then
  jobs=$2
  shift 2
fi
program=$(realpath "${1:-build/mirokan}")
command -v parallel >/dev/null || { echo "GNU parallel is needed (scripts/setup --tests)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zoom=(--size 640x360 --zoom-to -0.743643887037658704752191506114774,0.131825904205030720493132056385139,1e-12
      --frames 200 --iterations 4096)
seconds() {  # seconds COMMAND...: the wall time of the command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
fresh() { rm -rf "$work/frames" && mkdir "$work/frames"; }
render() { "$program" --render "$work/frames/frame-%03d.png" "${zoom[@]}" "$@"; }
shares() {
  parallel --will-cite -j "$jobs" "$program" --render "'$work/frames/frame-%03d.png'" "${zoom[@]}" \
    --threads 1 --frame-range @{}/"$jobs" "$@" ::: $(seq 0 $((jobs - 1)))
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

echo "J = $jobs, $(nproc --all) hardware threads; 200 frames of 640x360 at 4096 iterations"
fresh; one=$(seconds render --threads 1)
printf 'one process, 1 thread:            %7.1f s\n' "$one"
fresh; all=$(seconds render --threads "$jobs")
printf 'one process, %2d threads:          %7.1f s  (%sx one thread)\n' "$jobs" "$all" "$(ratio "$one" "$all")"
fresh; split=$(seconds shares)
printf 'parallel -j %2d, @{}/%d:            %7.1f s  (%sx one process on %d threads)\n' "$jobs" "$jobs" "$split" \
  "$(ratio "$split" "$all")" "$jobs"
fresh; interleaved=$(seconds shares --interleave)
printf 'parallel -j %2d, @{}/%d --interleave:%6.1f s  (%sx one process on %d threads, %sx one thread)\n' "$jobs" \
  "$jobs" "$interleaved" "$(ratio "$interleaved" "$all")" "$jobs" "$(ratio "$one" "$interleaved")"

# The ceiling: J renders of the middle frame on one thread each, at once, against one alone.
middle() { "$program" --render "$work/ceiling-$1/frame-%03d.png" "${zoom[@]}" --threads 1 --frame-range 100; }
many() {
  local k
  for ((k = 0; k < jobs; k++)); do mkdir -p "$work/ceiling-$k"; rm -f "$work/ceiling-$k"/*; middle "$k" & done
  wait
}
mkdir -p "$work/ceiling-alone"
alone=$(seconds middle alone)
together=$(seconds many)
ceiling=$(echo "$jobs * $alone / $together" | bc -l)
printf 'ceiling for %d: %.1fx one thread; one process reaches %s of it, parallel --interleave %s\n' "$jobs" "$ceiling" \
  "$(ratio "$one / $all" "$ceiling")" "$(ratio "$one / $interleaved" "$ceiling")"

# Resuming a finished sequence of 1000 frames.
zoom=(--size 640x360 --zoom-to -0.743643887037658704752191506114774,0.131825904205030720493132056385139,1e-12
      --frames 1000 --iterations 256)
fresh; render --threads "$jobs"
best=
for _ in 1 2 3; do
  t=$(seconds render --threads "$jobs")
  [ -n "$best" ] && [ "$(echo "$t >= $best" | bc -l)" -eq 1 ] || best=$t
done
printf 'resume of 1000 finished frames (%s MB): %.2f s (best of 3); --list-missing %.2f s\n' \
  "$(du -sm "$work/frames" | cut -f1)" "$best" "$(seconds render --list-missing)"
