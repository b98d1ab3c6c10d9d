# SPDX-License-Identifier: MIT
# The program under test, started by the script in the background with its id in program_pid; sourced after
# checks.sh, then:
#   running          true when the program still runs half a second on, and then ends it; else false, with
#                    its exit status in status. Either way program_pid is emptied.
#   check_exit SECONDS [SINCE]
#                    after its window was closed: checks that the program ends within the seconds given, with
#                    status 0, and says how long it took from SINCE (date +%s%N at the close; by default, now);
#                    one that still runs then is ended.
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

running() {
    sleep 0.5
    if kill -0 "$program_pid" 2>/dev/null; then
        stop "$program_pid"
        program_pid=
        return 0
    fi
    wait "$program_pid"
    status=$?
    program_pid=
    return 1
}

check_exit() {
    local seconds=$1 since=${2:-$(date +%s%N)} status
    for _ in $(seq $((seconds * 10))); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program still runs $seconds seconds after its window was closed"
        stop "$program_pid"
    else
        wait "$program_pid"
        status=$?
        [ "$status" -eq 0 ] && pass "closing ends with status 0 after $((($(date +%s%N) - since) / 1000000)) ms" ||
            fail "closing ends with status $status"
    fi
    program_pid=
}
