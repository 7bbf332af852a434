#!/usr/bin/env bash
# Zoom sequences with the real program: a frame rendered alone is the frame of the whole run;
# several processes in folders of their own, on different thread counts, each killed with
# SIGKILL at random points (21 times) and resumed, give the same frames byte for byte, with no partial
# file left; GNU parallel spreads the shares on one machine and over (a stand-in for) ssh, with
# connections lost and the failed jobs resumed; ffmpeg makes a video of the frames; a terminal
# shows the progress and --progress-log gets a line per frame.
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
app_pid=
cleanup() {
  [ -z "$app_pid" ] || kill -9 "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
explain=  # a command that tells more of the state when a check fails
fail() { echo "FAIL: $*"; [ -z "$explain" ] || eval "$explain"; exit 1; }
source "$here/../lib/wait_until.sh"

frames=36
zoom=(--size 160x90 --zoom-to -0.7454296,0.113,1e-6 --frames "$frames" --iterations-to 16384)
sequence() {  # sequence FOLDER [options]: renders FOLDER/frame-NNN.png
  local folder=$1
  shift
  "$program" --render "$folder/frame-%03d.png" "${zoom[@]}" "$@"
}
same_frames() {  # same_frames FOLDER WHAT: every frame of FOLDER is the reference's, and nothing else is there
  local k name
  for ((k = 0; k < frames; k++)); do
    printf -v name 'frame-%03d.png' "$k"
    [ -e "$1/$name" ] || fail "$2: $name is missing"
    cmp -s "$work/ref/$name" "$1/$name" ||
      fail "$2: $name differs from the uninterrupted run's ($(cmp "$work/ref/$name" "$1/$name" 2>&1 | head -1))"
  done
  [ "$(find "$1" -name '.*mirokan-partial*' | wc -l)" -eq 0 ] || fail "$2: partial files are left: $(ls -A "$1")"
  [ "$(find "$1" -name 'frame-*.png' | wc -l)" -eq "$frames" ] || fail "$2: not $frames frames"
}

mkdir "$work/ref"
sequence "$work/ref" --progress-log "$work/ref.log" || fail "the uninterrupted run"
[ "$(wc -l <"$work/ref.log")" -eq "$frames" ] || fail "the progress log has not one line per frame"
grep -qx "frame 35 seconds [0-9.]* iterations 16384" "$work/ref.log" || fail "the last frame's log line: $(tail -1 "$work/ref.log")"
grep -qx "frame 0 seconds [0-9.]* iterations 256" "$work/ref.log" || fail "the first frame's log line"
[ -z "$(sequence "$work/ref" --list-missing)" ] || fail "a finished sequence has frames missing"

# Frames rendered alone, at the start, the middle and the end, on one thread.
mkdir "$work/alone"
for k in 0 17 35; do sequence "$work/alone" --frame-range "$k-$k" --threads 1 || fail "frame $k alone"; done
for k in 000 017 035; do
  cmp -s "$work/ref/frame-$k.png" "$work/alone/frame-$k.png" || fail "frame $k alone differs from the whole run's"
done
[ "$(sequence "$work/alone" --list-missing)" = "1-16,18-34" ] || fail "--list-missing: $(sequence "$work/alone" --list-missing)"
# The job array's line with --list-missing, outside any job: the whole sequence's frames to do.
missing=$(env -u SLURM_ARRAY_TASK_ID -u JOB_COMPLETION_INDEX \
  "$program" --render "$work/alone/frame-%03d.png" "${zoom[@]}" --frame-range env --interleave --list-missing) ||
  fail "--list-missing with --frame-range env outside a job"
[ "$missing" = "1-16,18-34" ] || fail "--list-missing with --frame-range env: $missing"
# A frame holds its view and settings: rendered again from it, it has the same pixels.
"$program" --render "$work/again.png" --size 160x90 --from "$work/ref/frame-015.png" || fail "--from a frame"
[ "$(compare -metric AE "$work/ref/frame-015.png" "$work/again.png" null: 2>&1)" = 0 ] ||
  fail "frame 15 rendered again with --from has other pixels"

# Three "hosts": each its own working folder and thread count, its share of the frames in one
# shared folder, killed with SIGKILL seven times at a random point, then run to the end.
mkdir "$work/shared"
frame_count() { find "$work/shared" -name 'frame-*.png' | wc -l; }
kills=0
for host in 0 1 2; do
  mkdir "$work/host$host"
  for kill in 1 2 3 4 5 6 7; do
    ( cd "$work/host$host" && exec "$program" --render "$work/shared/frame-%03d.png" "${zoom[@]}" \
        --frame-range "@$host/3" --threads $((host + 1)) ) &
    app_pid=$!
    # Killed once it has written a random number of frames more and is writing the next, or
    # at once; a run that ends first is simply done.
    target=$(( $(frame_count) + RANDOM % 2 ))
    deadline=$((SECONDS + 60))
    while kill -0 "$app_pid" 2>/dev/null; do
      if [ "$(frame_count)" -ge "$target" ] && compgen -G "$work/shared/.frame-*.mirokan-partial-*" >/dev/null; then
        kill -9 "$app_pid" 2>/dev/null && kills=$((kills + 1))
        break
      fi
      [ "$SECONDS" -lt "$deadline" ] || fail "host $host never reached $target frames"
      sleep 0.01
    done
    wait "$app_pid" 2>/dev/null || true
    app_pid=
  done
done
missing=$(sequence "$work/shared" --list-missing)
echo "after $kills kills, frames to do: ${missing:-none}; partial files left: $(find "$work/shared" -name '.*mirokan-partial*' | wc -l)"
for host in 0 1 2; do
  (cd "$work/host$host" && sequence "$work/shared" --frame-range "@$host/3" --threads $((host + 1))) ||
    fail "host $host's resume"
done
same_frames "$work/shared" "the killed and resumed hosts"

# GNU parallel on one machine as the README gives it, a job a frame and the last frame first,
# and in shares and interleaved shares handed out the last first: in a fresh folder, the
# frames' folder made first, the program called by its name.
if command -v parallel >/dev/null; then
  for way in "{} ::: $(seq -s " " $((frames - 1)) -1 0)" "@{}/3 ::: 2 1 0" "@{}/3 --interleave ::: 2 1 0"; do
    rm -rf "$work/par"
    mkdir "$work/par"
    (
      cd "$work/par"
      PATH=$(dirname "$program"):$PATH
      mkdir -p zoom
      # shellcheck disable=SC2086  # the way is the recipe's last words, split as typed
      parallel --will-cite --halt now,fail=1 -j 3 mirokan --render "'zoom/frame-%03d.png'" "${zoom[@]}" \
        --threads 1 --frame-range $way
    ) || fail "GNU parallel --frame-range ${way:0:40}"
    same_frames "$work/par/zoom" "GNU parallel --frame-range ${way:0:40}"
  done
else
  echo "SKIP: GNU parallel (no parallel)"
fi

# GNU parallel over ssh as the README shows it, to two "hosts" through a stand-in for ssh that
# runs the command in the host's own working folder. host-b drops every connection and host-a
# its first, each once the command has written a frame (SIGKILL to every process of the
# command's session, as a host lost takes them all, even those GNU parallel's remote wrapper puts
# in groups of their own; then ssh's exit status for a lost connection): a job that fails on
# both is left failed in the job log, and the same command with host-b mended runs exactly the
# failed jobs again.
if command -v parallel >/dev/null; then
  mkdir "$work/ssh" "$work/host-a" "$work/host-b" "$work/farm"
  printf '2/host-a\n1/host-b\n' >"$work/hosts"
  touch "$work/host-b.broken"
  cat >"$work/ssh/ssh" <<STANDIN
#!/usr/bin/env bash
host=\$1
shift
[ "\$1" = -- ] && shift
cd "$work/\$host"
# A session on a host has the login shell in SHELL, which GNU parallel's remote wrapper runs
# the command with (without it the wrapper runs nothing and reports success).
SHELL=\$(getent passwd "\$(id -u)" | cut -d: -f7)
export SHELL=\${SHELL:-/bin/sh}
frames() { find "$work/farm" -name 'frame-*.png' | wc -l; }
kill_session() {  # kill_session SID: SIGKILL to every process of the session; false when none is left
  local stat line fields found=1
  for stat in /proc/[0-9]*/stat; do
    line=\$(cat "\$stat" 2>/dev/null) || continue
    fields=(\${line##*) })
    [ "\${fields[3]}" = "\$1" ] && [ "\${fields[0]}" != Z ] || continue  # the dead are gone
    kill -9 "\${stat//[^0-9]/}" 2>/dev/null
    found=0
  done
  return \$found
}
if [ -e "$work/\$host.broken" ] || mkdir "$work/\$host.dropped" 2>/dev/null; then
  before=\$(frames)
  setsid bash -c "\$*" &
  pid=\$!
  deadline=\$((SECONDS + 60))
  while kill -0 \$pid 2>/dev/null && [ "\$(frames)" -le "\$before" ]; do
    [ \$SECONDS -lt \$deadline ] || exit 1
    sleep 0.01
  done
  while kill_session \$pid; do
    [ \$SECONDS -lt \$deadline ] || exit 1
    sleep 0.01
  done
  exit 255
fi
exec bash -c "\$*"
STANDIN
  chmod +x "$work/ssh/ssh"
  farm() {
    parallel --will-cite --ssh "$work/ssh/ssh" --sshloginfile "$work/hosts" --retries 2 --joblog "$work/farm.joblog" \
      --resume-failed "$program" --render "'$work/farm/frame-%03d.png'" "${zoom[@]}" --threads 1 \
      --frame-range @{}/6 --interleave ::: 5 4 3 2 1 0
  }
  set +e
  farm >"$work/farm.out" 2>&1
  first=$?
  set -e
  [ "$first" -ne 0 ] || fail "no job failed on both hosts: $(cat "$work/farm.joblog")"
  failed=$(awk 'NR > 1 && $7 != 0' "$work/farm.joblog" | wc -l)
  rm "$work/host-b.broken"
  farm >>"$work/farm.out" 2>&1 || fail "the resumed farm: $(cat "$work/farm.out")"
  [ "$(awk 'NR > 1' "$work/farm.joblog" | wc -l)" -eq $((6 + failed)) ] ||
    fail "--resume-failed ran other jobs than the $failed failed ones: $(cat "$work/farm.joblog")"
  echo "over ssh: $failed of 6 jobs failed on both hosts, then resumed"
  explain='cat "$work/farm.joblog" "$work/farm.out"; ls -lA "$work/farm"'
  same_frames "$work/farm" "GNU parallel over ssh"
  explain=
else
  echo "SKIP: GNU parallel over ssh (no parallel)"
fi

# A video of the frames, with one frame per picture.
if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
  ffmpeg -v error -framerate 30 -i "$work/ref/frame-%03d.png" -c:v libx264 -pix_fmt yuv420p "$work/zoom.mp4" ||
    fail "ffmpeg"
  count=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height \
    -of csv=p=0 "$work/zoom.mp4")
  [ "$count" = "160,90,$frames" ] || fail "the video: $count, not 160,90,$frames"
else
  echo "SKIP: a video of the frames (no ffmpeg)"
fi

# On a terminal: frames done, skipped and to do, and the time left.
if command -v script >/dev/null; then
  rm "$work/ref/frame-010.png"
  script -qec "$program --render '$work/ref/frame-%03d.png' ${zoom[*]} --progress-log /dev/tty" /dev/null \
    >"$work/tty" </dev/null || fail "the run on a terminal"
  grep -q "frames: 1 done, 35 skipped, 0 to do, 0:00:00 left" "$work/tty" ||
    fail "no progress on the terminal: $(tr '\r' '\n' <"$work/tty" | tail -3)"
  grep -q "frame 10 seconds [0-9.]* iterations " "$work/tty" || fail "no progress log on the terminal"
  cmp -s "$work/ref/frame-010.png" "$work/alone/../shared/frame-010.png" || fail "frame 10 rendered again differs"
else
  echo "SKIP: progress on a terminal (no script)"
fi
# A progress log that cannot take a line (the file-size limit, its signal ignored as under
# nohup): said once, the frames are rendered all the same, and the run fails.
mkdir "$work/full"
head -c 200000 /dev/zero >"$work/full.log"
set +e
(trap '' XFSZ; ulimit -f 150; sequence "$work/full" --frame-range 0-2 --progress-log "$work/full.log") 2>"$work/full.err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "a progress log that cannot be written: exit status $status"
[ "$(cat "$work/full.err")" = "mirokan: cannot write --progress-log $work/full.log: File too large" ] ||
  fail "a progress log that cannot be written: $(cat "$work/full.err")"
for k in 000 001 002; do cmp -s "$work/ref/frame-$k.png" "$work/full/frame-$k.png" || fail "frame $k with the log full"; done
echo "PASS: frames alone equal the whole run's; killed and resumed hosts, GNU parallel and a video give the same frames"
