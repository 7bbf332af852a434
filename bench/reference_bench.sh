#!/usr/bin/env bash
# The deep reference orbit and its table of linear steps: whole-process deep renders of 64 x 64
# pixels of width 1e-30 about the spiral's centre (the speed view's), where the reference and
# its table are nearly all the time and memory, at limits of 1,048,576, 4,194,304 and
# 16,777,216 iterations: wall time and peak memory, each also per iteration of the limit, the
# median of ROUNDS runs. With --peer, a peer renderer's run command that takes a TOML view (a
# deep-zoom renderer of the Mandelbrot set with its own reference and approximation table) is
# run on the same view and limits, one run of each in turn so that a shared machine's drift
# falls on both, and the ratios are printed.
#
#   bench/reference_bench.sh [--rounds N] [--peer RUN] [PROGRAM]
set -euo pipefail
rounds=3
peer=
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --peer) peer=$2; shift 2 ;;
    *) break ;;
  esac
done
program=$(realpath "${1:-build/mirokan}")
[ -x /usr/bin/time ] || { echo "GNU time is needed (apt-get install time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
re=-0.743643887037158704752191506114774
im=0.131825904205311970493132056385139

peer_view() {  # peer_view LIMIT: the view as the peer reads it (its zoom is 4 / the height)
  cat >"$work/peer-$1.toml" <<EOF
program = "fraktaler-3"
location.real = "$re"
location.imag = "$im"
location.zoom = "4e30"
bailout.iterations = $1
bailout.maximum_reference_iterations = $1
bailout.maximum_perturb_iterations = $1
bailout.maximum_bla_steps = $1
bailout.escape_radius = 2.0
image.width = 64
image.height = 64
image.subframes = 1
render.filename = "peer-$1"

[[formula]]
power = 2
EOF
}
timed() {  # timed COMMAND...: "wall-seconds peak-KiB" of the whole process
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s  %-30s' limit "ours: s, MB; ns, bytes an it."
[ -n "$peer" ] && printf '  %-30s  %s' "peer: s, MB; ns, bytes an it." "ours/peer: time, memory"
echo
for limit in 1048576 4194304 16777216; do
  : >"$work/ours"
  : >"$work/peer"
  [ -n "$peer" ] && peer_view "$limit"
  for ((k = 0; k < rounds; k++)); do
    timed "$program" --render "$work/ours.png" --deep --size 64x64 --centre "$re,$im,1e-30" \
      --iterations "$limit" >>"$work/ours"
    [ -n "$peer" ] && timed "$peer" "$work/peer-$limit.toml" >>"$work/peer"
  done
  ours_s=$(cut -d' ' -f1 "$work/ours" | median)
  ours_k=$(cut -d' ' -f2 "$work/ours" | median)
  printf '%-10s  %6.2f s %5.0f MB; %5.0f ns %5.1f B    ' "$limit" "$ours_s" "$(echo "$ours_k / 1000" | bc -l)" \
    "$(echo "$ours_s * 1000000000 / $limit" | bc -l)" "$(echo "$ours_k * 1024 / $limit" | bc -l)"
  if [ -n "$peer" ]; then
    peer_s=$(cut -d' ' -f1 "$work/peer" | median)
    peer_k=$(cut -d' ' -f2 "$work/peer" | median)
    printf '%6.2f s %5.0f MB; %5.0f ns %5.1f B    %.2f, %.2f' "$peer_s" "$(echo "$peer_k / 1000" | bc -l)" \
      "$(echo "$peer_s * 1000000000 / $limit" | bc -l)" "$(echo "$peer_k * 1024 / $limit" | bc -l)" \
      "$(echo "$ours_s / $peer_s" | bc -l)" "$(echo "$ours_k / $peer_k" | bc -l)"
  fi
  echo
done
