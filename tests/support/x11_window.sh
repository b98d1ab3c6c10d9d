# SPDX-License-Identifier: MIT
# The program's window on an X display (start_xvfb first), for a test script; sourced, then:
#   find_window [TITLE]
#                     waits up to 30 seconds for a visible window of program_pid whose title matches TITLE (a
#                     regular expression; "Hushfold" by default), sets window to it and gives it the keyboard,
#                     through the window manager where one runs; false when none came, or when the program
#                     ended first (then with its exit status in status and program_pid emptied)
#   keys KEY...       types keys into the window that has the keyboard
find_window() {
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "${1:-Hushfold}" 2>/dev/null |
            head -n 1)
        [ -n "$window" ] && break
        if ! kill -0 "$program_pid" 2>/dev/null; then
            wait "$program_pid"
            status=$?
            program_pid=
            return 1
        fi
        sleep 0.1
    done
    [ -n "$window" ] || return 1
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        xdotool windowactivate --sync "$window"
    else
        xdotool windowfocus --sync "$window"
    fi
}

keys() { xdotool key --delay 100 "$@"; }
