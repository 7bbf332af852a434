#!/usr/bin/env bash
# A real Slurm job array renders a zoom sequence into a shared folder, each task its share
# (--frame-range env), and the frames are those of one uninterrupted run. Slurm's controller
# and node daemon are started for the test alone, as root, on the loopback address and ports of
# their own; where that cannot be done the test exits with 77, which ctest counts as skipped.
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
skip() { echo "SKIP: a Slurm job array ($*)"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "starting Slurm's daemons needs root"
for daemon in slurmctld slurmd sbatch squeue sinfo; do
  command -v "$daemon" >/dev/null || skip "no $daemon; scripts/setup --tests installs slurm-wlm"
done
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/../lib/wait_until.sh"
wait_timeout=${MIROKAN_E2E_TIMEOUT:-60}

node=$(hostname -s)
port=$((20000 + RANDOM % 20000))
mkdir "$work/state" "$work/spool"
export SLURM_CONF=$work/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=mirokan-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/none
CredType=cred/none
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
NodeName=$node NodeAddr=127.0.0.1 CPUs=5 State=UNKNOWN
PartitionName=mirokan Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -i >"$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$node" >"$work/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -o %t 2>/dev/null)" = idle ]; }
# The last lines each daemon wrote, on one line: why one ended. Each file is tailed alone, as
# the short form "tail -2" takes one file only and refuses two.
last_words() {
  local file
  for file in "$work"/*.out "$work"/*.log; do
    if [ -s "$file" ]; then printf '%s: %s' "${file##*/}" "$(tail -n 2 -- "$file" | tr '\n' ' ')"; fi
  done
}
deadline=$((SECONDS + wait_timeout))
until node_idle; do
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || skip "a daemon ended: $(last_words)"
  done
  [ "$SECONDS" -lt "$deadline" ] || skip "the node is not up after ${wait_timeout}s: $(sinfo -h 2>&1 | head -1)"
  sleep 0.1
done

zoom=(--size 64x36 --zoom-to -0.7454296,0.113,1e-5 --frames 20 --iterations-to 4096)
# The job array script as the README shows it: five tasks, each its share of the frames, the
# folder made by the script, the program called by its name on the PATH sbatch was run with.
cat >"$work/zoom.sbatch" <<EOF
#!/bin/bash
#SBATCH --array=0-4
#SBATCH --cpus-per-task=1
#SBATCH --output=$work/task-%a.out
mkdir -p '$work/frames'
exec mirokan --render '$work/frames/frame-%05d.png' ${zoom[*]} --frame-range env --threads 1
EOF
job=$(PATH=$(dirname "$program"):$PATH sbatch --parsable "$work/zoom.sbatch") || fail "sbatch: $(cat "$work/slurmctld.log" | tail -3)"
array_done() { [ -z "$(squeue -h -j "$job" 2>/dev/null)" ]; }
wait_until "the job array $job to end" array_done
for task in 0 1 2 3 4; do
  [ ! -s "$work/task-$task.out" ] || fail "task $task said: $(cat "$work/task-$task.out")"
done
missing=$("$program" --render "$work/frames/frame-%05d.png" "${zoom[@]}" --frame-range env --list-missing) ||
  fail "--list-missing with the job array's line outside the job"
[ -z "$missing" ] || fail "the job array left frames $missing to do"
mkdir "$work/one"
"$program" --render "$work/one/frame-%05d.png" "${zoom[@]}" || fail "the uninterrupted run"
for file in "$work"/one/frame-*.png; do
  cmp -s "$file" "$work/frames/$(basename "$file")" || fail "$(basename "$file") of the job array differs"
done
echo "PASS: a Slurm job array of five tasks rendered the sequence, every frame the uninterrupted run's"
