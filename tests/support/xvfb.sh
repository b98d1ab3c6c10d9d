# SPDX-License-Identifier: MIT
# Starts a private Xvfb for a test script; sourced, then:
#   start_xvfb FOLDER [XVFB-ARGUMENT...]
# sets DISPLAY and xvfb_pid, or returns 1 when no X server could be started. Xvfb picks a free display number
# and writes it to the descriptor it is given. On a machine shared with other runs, HUSHFOLD_TEST_DISPLAYS
# (e.g. "31 32 33 34") names the numbers that may be taken; they are tried in turn, and one in use by another
# server makes Xvfb give up at once.
# It sources processes.sh, whose stop ends Xvfb again.
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

start_xvfb() {
    local folder=$1 number
    shift
    local numbers=(${HUSHFOLD_TEST_DISPLAYS:-})
    ((${#numbers[@]})) || numbers=("")
    for number in "${numbers[@]}"; do
        rm -f "$folder/display"
        # -noreset: an X server resets when its last client leaves, and a program started then may find no
        # display (one start in four on a loaded core, between two runs of the program).
        Xvfb ${number:+":$number"} -displayfd 3 -nolisten tcp -noreset "$@" 3>"$folder/display" 2>/dev/null &
        xvfb_pid=$!
        for _ in $(seq 100); do
            if [ -s "$folder/display" ]; then
                export DISPLAY=":$(head -n 1 "$folder/display")"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    return 1
}

