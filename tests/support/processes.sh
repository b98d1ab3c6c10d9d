# SPDX-License-Identifier: MIT
# Ending the processes a test script starts; sourced, then:
#   stop PID...
# ends each process given (empty ones are passed over) and waits for it; one that does not end within five
# seconds is killed.
stop() {
    local pid
    for pid in "$@"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null
        # One that has not ended five seconds after being asked is ended outright: xfwm4 can hang for good in
        # its own handler of the signal.
        for _ in $(seq 50); do
            # Gone, or ended and only waiting to be waited for.
            grep -qs '^State:[[:space:]]*[^Z]' "/proc/$pid/status" || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
