#!/usr/bin/env bash
# Builds Mirokan and prints its speed, in this order: the machine's own ceiling for running
# many threads at once; whole-process batch renders on one thread against all threads, with
# their CPU time; the engine against the plain loop; whole drawings in the window with the
# real timer; a whole deep picture; the CPU time of an idle window; memory of large renders;
# and a whole-process render against xaos (a peer that approximates by guessing; we stay
# exact). The deep engine's pixel loop runs on one thread per instruction set beside the engine.
#
#   bench/run_benchmarks.sh [--against COMMIT]
#
# With --against, the given earlier commit is built too (in a temporary worktree) and its
# whole-process renders are timed beside this build's, run for run in turn, so that a loss
# shows in the same run's figures whatever else the machine is doing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
against=""
case "${1:-}" in
  --against) [ $# -eq 2 ] || { echo "usage: $0 [--against COMMIT]" >&2; exit 2; }; against=$2 ;;
  "") ;;
  *) echo "usage: $0 [--against COMMIT]" >&2; exit 2 ;;
esac
"$root/scripts/build" >/dev/null
build="$root/build"
mirokan="$build/mirokan"
work=$(mktemp -d)
cleanup() {
  [ -z "$against" ] || git -C "$root" worktree remove --force "$work/against" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Tools for the comparison and the timing only; the program itself needs neither.
need=()
command -v xaos >/dev/null || need+=(xaos)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

# The processors this process may run on, for the figures (nproc's OMP_NUM_THREADS, which
# may keep the builds small on a shared machine, does not count here).
threads=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
echo "Machine: $threads hardware threads, $(lscpu | sed -n 's/^Model name: *//p'); load:$(uptime | sed 's/.*load average://')"
echo

if [ -n "$against" ]; then
  commit=$(git -C "$root" rev-parse --short "$against^{commit}")
  echo "Building $commit to compare with ..."
  git -C "$root" worktree add --detach "$work/against" "$commit" >/dev/null 2>&1
  cmake -S "$work/against" -B "$work/against/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/against/build" -j"$(nproc)" --target mirokan >/dev/null
  earlier="$work/against/build/mirokan"
fi

calc() { python3 -c "print($1)"; }

# "wall user+sys" of one run of a command, in seconds.
timed() {
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>&1
  read -r e u s <"$work/t"
  calc "f'$e {$u + $s:.2f}'"
}

# The run with the shortest wall time of three.
best_of_three() {
  local best="" run
  for _ in 1 2 3; do
    run=$(timed "$@")
    if [ -z "$best" ] || [ "$(calc "${run% *} < ${best% *}")" = True ]; then best=$run; fi
  done
  echo "$best"
}

# "wall cpu" of the best of five runs of each of two commands, taken in turn:
# prints "WALL1 CPU1 WALL2 CPU2".
best_of_five_in_turn() {  # COMMAND1... -- COMMAND2...
  local first=() second=() b1="" b2="" r
  while [ "$1" != -- ]; do first+=("$1"); shift; done
  shift; second=("$@")
  for _ in 1 2 3 4 5; do
    r=$(timed "${first[@]}")
    if [ -z "$b1" ] || [ "$(calc "${r% *} < ${b1% *}")" = True ]; then b1=$r; fi
    r=$(timed "${second[@]}")
    if [ -z "$b2" ] || [ "$(calc "${r% *} < ${b2% *}")" = True ]; then b2=$r; fi
  done
  echo "$b1 $b2"
}

# Two commands run seven times in turn (A B A B ...): prints the median of each one's wall and
# CPU time, and the pair-by-pair ratios A / B of CPU and wall time as "median min max", in that
# order: "WALL_A CPU_A WALL_B CPU_B CPU_MED CPU_MIN CPU_MAX WALL_MED WALL_MIN WALL_MAX".
# Runs in turn see the same load, so their ratios hold while the machine's speed drifts.
in_turn() {  # COMMAND_A... -- COMMAND_B...
  local first=() second=()
  while [ "$1" != -- ]; do first+=("$1"); shift; done
  shift; second=("$@")
  : >"$work/turns"
  for _ in 1 2 3 4 5 6 7; do
    echo "$(timed "${first[@]}") $(timed "${second[@]}")" >>"$work/turns"
  done
  python3 - "$work/turns" <<'PY'
import statistics as st, sys
runs = [[float(x) for x in line.split()] for line in open(sys.argv[1])]
med = lambda k: st.median(r[k] for r in runs)
cpu = [r[1] / r[3] for r in runs]
wall = [r[0] / r[2] for r in runs]
print(f"{med(0):.3f} {med(1):.2f} {med(2):.3f} {med(3):.2f} "
      f"{st.median(cpu):.2f} {min(cpu):.2f} {max(cpu):.2f} {st.median(wall):.2f} {min(wall):.2f} {max(wall):.2f}")
PY
}

# --- Against an earlier commit, run for run in turn. ---------------------------------------
if [ -n "$against" ]; then
  echo "This build against $commit, whole process, best of five each, taken in turn:"
  echo "| render | threads | this build | $commit | this ÷ $commit |"
  echo "|---|---|---|---|---|"
  compare() {  # NAME THREADS ARGUMENTS...
    local name=$1 t=$2; shift 2
    local w1 c1 w2 c2
    read -r w1 c1 w2 c2 < <(best_of_five_in_turn "$mirokan" --render "$work/a.bmp" "$@" --threads "$t" -- \
                                                 "$earlier" --render "$work/b.bmp" "$@" --threads "$t")
    echo "| $name | $t | $w1 s (CPU $c1 s) | $w2 s (CPU $c2 s) | $(calc "f'{$w1 / $w2:.2f}'") |"
  }
  compare "start-up 800 x 800 at 4096" 1 --size 800x800 --iterations 4096
  compare "boundary 800 x 800 at 8192" 1 --size 800x800 --iterations 8192 --view -0.7454296,0.113,1e-5
  compare "start-up 2000 x 2000 at 4096" 1 --size 2000x2000 --iterations 4096
  compare "start-up 2000 x 2000 at 4096" "$threads" --size 2000x2000 --iterations 4096
  compare "boundary 1600 x 1600 at 8192" "$threads" --size 1600x1600 --iterations 8192 --view -0.7454296,0.113,1e-5
  echo
fi

# --- The ceiling: N single-threaded renders at once, each against one alone. ---------------
ceiling_job=("$mirokan" --render "$work/c.bmp" --size 1000x1000 --iterations 4096 --threads 1)
alone=$(best_of_three "${ceiling_job[@]}")
pids=()
for i in $(seq "$threads"); do
  /usr/bin/time -f "%e" -o "$work/copy$i" "$mirokan" --render "$work/c$i.bmp" --size 1000x1000 \
    --iterations 4096 --threads 1 >/dev/null 2>&1 &
  pids+=($!)
done
wait "${pids[@]}"
together=$(cat "$work"/copy* | python3 -c "import sys; v=[float(x) for x in sys.stdin]; print(sum(v)/len(v))")
ceiling=$(calc "f'{$threads * ${alone% *} / $together:.1f}'")
echo "Ceiling: one single-threaded render alone ${alone% *} s; $threads at once $(calc "f'{$together:.2f}'") s each:"
echo "  $threads threads can give at most $ceiling x (target for all threads against one: 0.9 x that)"
echo

# --- Batch renders, whole process, one thread against all. ---------------------------------
echo "One thread and all threads in turn, seven runs each: medians, and the ratios pair by pair"
echo "(median, and least to most):"
echo "| batch render, whole process | 1 thread | all threads | speed-up | CPU time all ÷ one |"
echo "|---|---|---|---|---|"
batch() {  # NAME ARGUMENTS...
  local name=$1; shift
  local wa ca wo co cm cl ch wm wl wh
  read -r wa ca wo co cm cl ch wm wl wh < <(in_turn "$mirokan" --render "$work/a.bmp" "$@" -- \
                                                    "$mirokan" --render "$work/b.bmp" "$@" --threads 1)
  echo "| $name | $wo s (CPU $co s) | $wa s (CPU $ca s) |" \
       "$(calc "f'{1 / $wm:.1f}'") x | $cm ($cl–$ch) |"
}
batch "start-up 2000 x 2000 at 256" --size 2000x2000 --iterations 256
batch "start-up 2000 x 2000 at 4096" --size 2000x2000 --iterations 4096
batch "boundary 1600 x 1600 at 8192" --size 1600x1600 --iterations 8192 --view -0.7454296,0.113,1e-5
echo

# --- The engine against the plain loop, per row (Google Benchmark). -------------------------
"$build/bench/bench_kernel" --benchmark_format=csv >"$work/kernel.csv" 2>"$work/kernel.err" || {
  cat "$work/kernel.err"; exit 1; }
grep '^counts' "$work/kernel.err" || true
echo "| view | plain loop, 1 thread | engine, 1 thread | engine, all threads, row by row | all / one | engine, all threads, 16 rows at a time | all / one |"
echo "|---|---|---|---|---|---|---|"
python3 - "$work/kernel.csv" <<'PY'
import csv, sys
rows = {}
for r in csv.reader(open(sys.argv[1])):
    if not r or not r[0].startswith(('"plain/', 'plain/', '"engine', 'engine')):
        continue
    name = r[0].strip('"').split('/iterations')[0]
    kind, view = name.split('/', 1)
    rows.setdefault(view, {})[kind] = float(r[2])  # real time, in ms as registered
for view, t in rows.items():
    p, one, all_, blocks = t['plain'], t['engine-1'], t['engine-all'], t['engine-blocks']
    print(f"| {view} | {p:.1f} ms | {one:.3f} ms ({p/one:.2f} x) | {all_:.3f} ms ({p/all_:.1f} x) | {one/all_:.1f} x "
          f"| {blocks:.3f} ms ({p/blocks:.1f} x) | {one/blocks:.1f} x |")
PY
echo

# --- The deep engine, one thread (Google Benchmark). ---------------------------------------
echo "The deep engine on one thread: the reference orbit per depth, the pixel loop per delta type:"
"$build/bench/bench_deep" 2>/dev/null | grep -E '^(ReferenceOrbitAt|PixelLoop|SkippingLoop)' | sed 's/^/  /'
echo

# --- A whole deep picture: the speed target's view, skipping iterations. -------------------
echo "A deep picture, 1920 x 1080 of width 1e-30 at 100,000 (reference, table and pixels), twice:"
deep_view() { "$build/bench/bench_deep_view" "$@" | sed 's/^/  /'; }
deep_view
deep_view --check 0
echo "The same place at 480 x 270 (the pixels four times as large): all threads, one thread, and"
echo "all threads without skipping:"
deep_view --size 480 270 --check 0
deep_view --size 480 270 --check 0 --threads 1
deep_view --size 480 270 --plain
echo

# --- The Auto iteration limit against the doubling ladder (minutes: pictures at 16,777,216). ---
echo "The Auto iteration limit on the deep test views at two sizes, against the doubling ladder:"
"$build/bench/bench_auto_iterations" | sed 's/^/  /' || echo "  (not every view met the targets)"
echo

# --- The deep pixel loop in SIMD lanes, one thread, per instruction set. -------------------
"$build/bench/bench_deep_lanes" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv >"$work/lanes.csv" 2>"$work/lanes.err" || {
  cat "$work/lanes.err"; exit 1; }
echo "The deep pixel loop of double deltas on one thread, in millions of iterations per second:"
echo "the scalar loop, the SIMD lanes on whole rows and on the pieces of 32 a deep picture hands"
echo "out, and the plain escape loop z := z^2 + c in the same lanes over nearly the same counts"
echo "(the median of five runs each):"
sed -n 's/^\(counts\|.*skipped\)/  &/p' "$work/lanes.err"
python3 - "$work/lanes.csv" <<'PY'
import csv, sys
rate = {}
for r in csv.reader(open(sys.argv[1])):
    if len(r) < 11 or not r[0].endswith('/real_time_median'):
        continue
    loop, view = r[0][:-len('/real_time_median')].split('/', 1)
    rate[(loop, view)] = float(r[10]) / 1e6
views = list(dict.fromkeys(v for _, v in rate))
sets = [l[len('lanes-'):] for l, _ in rate if l.startswith('lanes-') and not l.endswith('-pieces')]
sets = list(dict.fromkeys(sets))
print("| view | instruction set | scalar loop | lanes, whole rows | lanes, pieces of 32 | plain loop in lanes | time per iteration, lanes ÷ plain |")
print("|---|---|---|---|---|---|---|")
for v in views:
    for t in sets:
        lanes, pieces, plain = rate[(f'lanes-{t}', v)], rate[(f'lanes-{t}-pieces', v)], rate.get((f'plain-{t}', v))
        print(f"| {v} | {t} | {rate[('scalar', v)]:.0f} | {lanes:.0f} | {pieces:.0f} | "
              + (f"{plain:.0f} | {plain / lanes:.1f} x |" if plain else "| |"))
PY
echo

# --- Whole drawings in the window, real timer, offscreen. -----------------------------------
echo "Whole drawings in the window (real 1 ms timer, offscreen):"
drawing() { "$build/bench/bench_gui_drawing" "$@" 2>/dev/null | sed 's/^/  /'; }
drawing 1400 900 start-up 256
drawing 1400 900 start-up 256 --interlaced
drawing 1000 1000 boundary 8192
drawing 1000 1000 boundary 131072
drawing 1000 1000 boundary 131072 --threads 1 --idle 5
echo

# --- The same with another program loading every core. --------------------------------------
echo "Whole drawings in the window with every core loaded by another program (yes > /dev/null"
echo "on each), the workers computing ahead at the window's priority and 10 steps nicer:"
load=()
for _ in $(seq "$threads"); do yes >/dev/null & load+=($!); done
stop_load() { [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null || true; load=(); }
trap 'stop_load; cleanup' EXIT
for nice in 0 10; do drawing 1000 1000 boundary 131072 --nice "$nice"; done
drawing 2000 1400 start-up 256 --interlaced --nice 0
stop_load
echo

# --- Memory of large batch renders. ---------------------------------------------------------
for size in 4000x4000 30000x3000; do
  /usr/bin/time -f "%e %M" -o "$work/big.time" "$mirokan" --render "$work/big.bmp" --size "$size" >/dev/null
  read -r seconds kib <"$work/big.time"
  echo "Batch render $size (start-up view, 256): ${seconds} s, peak memory $((kib / 1024)) MiB"
  rm -f "$work/big.bmp"
done
echo

# --- Against xaos, whole process, best of five. ---------------------------------------------
best_of_five() {
  local b="" t
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%e" -o "$work/t" "$@" >/dev/null 2>&1
    t=$(cat "$work/t")
    if [ -z "$b" ] || [ "$(calc "$t < $b")" = True ]; then b=$t; fi
  done
  echo "$b"
}
printf '(initstate)\n(formula '"'"'mandel)\n(maxiter 4096)\n(view -0.5 0 3 3)\n(usleep 1000000)\n' >"$work/start.xaf"
ours=$(best_of_five "$mirokan" --render "$work/ours.bmp" --size 2000x2000 --iterations 4096)
theirs=$(best_of_five env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" xaos -render "$work/start.xaf" \
  -size 2000x2000 -basename "$work/xaos" -renderframerate 1)
echo "Whole process, start-up view 2000 x 2000 at 4096: mirokan ${ours} s, xaos -render ${theirs} s" \
     "($(calc "f'{$theirs / $ours:.2f}'") x)"
read -r wx _ wm _ _ _ _ rm rl rh < <(in_turn env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" xaos -render \
  "$work/start.xaf" -size 2000x2000 -basename "$work/xaos" -renderframerate 1 -- \
  "$mirokan" --render "$work/ours.bmp" --size 2000x2000 --iterations 4096)
echo "The same in turn, seven runs each: xaos -render ${wx} s, mirokan ${wm} s (median); xaos's time" \
     "over ours pair by pair ${rm} x (${rl}–${rh})"
