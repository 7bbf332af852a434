# Sourced by the shell tests: waiting for a state, never for a time. The script that sources
# it has a function `fail MESSAGE` that ends it, and the program it waits on in $app_pid (empty
# or unset while none runs).

wait_timeout=${MIROKAN_E2E_TIMEOUT:-120}  # seconds for any one state

# wait_until WHAT COMMAND...: runs COMMAND until it succeeds; fails naming WHAT after the
# timeout, or as soon as the program in $app_pid has ended.
wait_until() {
  local what=$1 deadline=$((SECONDS + wait_timeout))
  shift
  until "$@"; do
    [ -z "${app_pid:-}" ] || kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for $what"
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${wait_timeout}s waiting for $what"
    sleep 0.1
  done
}

