#!/usr/bin/env bash
# Builds Mirokan and prints one table of its speed: the engine against the plain loop, the
# longest tick of a whole drawing in the window, a large batch render, and a whole-process
# render against xaos (a peer that approximates by guessing; we stay exact).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build" >/dev/null
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tools for the comparison only; the program itself needs neither.
need=()
command -v xaos >/dev/null || need+=(xaos)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  as_root=(); [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

echo "Machine: $(nproc) hardware threads, $(lscpu | sed -n 's/^Model name: *//p')"
echo

"$build/bench/bench_kernel" --benchmark_format=csv >"$work/kernel.csv" 2>"$work/kernel.err" || {
  cat "$work/kernel.err"; exit 1; }
grep '^counts' "$work/kernel.err" || true
echo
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

echo "Longest tick of a whole drawing in the window (boundary view, 1000 x 1000, 131072):"
"$build/bench/bench_gui_tick" 1000 131072 2>/dev/null | sed 's/^/  /'
echo

/usr/bin/time -f "%e %M" -o "$work/big.time" "$build/mirokan" --render "$work/big.bmp" --size 4000x4000 >/dev/null
read -r seconds kib <"$work/big.time"
echo "Batch render 4000 x 4000 (start-up view, 256): ${seconds} s, peak memory $((kib / 1024)) MiB"

best() {  # the best of five wall-clock times of a command
  local b=""
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%e" -o "$work/t" "$@" >/dev/null 2>&1
    t=$(cat "$work/t")
    if [ -z "$b" ] || python3 -c "import sys; sys.exit(0 if $t < $b else 1)"; then b=$t; fi
  done
  echo "$b"
}
printf '(initstate)\n(formula '"'"'mandel)\n(maxiter 4096)\n(view -0.5 0 3 3)\n(usleep 1000000)\n' >"$work/start.xaf"
ours=$(best "$build/mirokan" --render "$work/ours.bmp" --size 800x800 --iterations 4096)
theirs=$(best env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" xaos -render "$work/start.xaf" -size 800x800 -basename "$work/xaos" -renderframerate 1)
echo "Whole process, start-up view 800 x 800 at 4096: mirokan ${ours} s, xaos -render ${theirs} s ($(python3 -c "print(f'{$theirs/$ours:.2f}')") x)"
