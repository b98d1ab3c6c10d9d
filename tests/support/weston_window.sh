# SPDX-License-Identifier: MIT
# The program's window under the weston of scripts/test-wayland, for a test script; sourced, then:
#   find_window       waits for the window of program_pid and sets surface to the left, top, right and bottom
#                     of its surface (title bar included) on weston's output, which are X screen positions too
#                     (weston's own window takes the X screen's top left corner); returns 1 when none came
#   click X Y [BUTTON]
#                     clicks a point of the window (button 1 by default), in pixels from its surface's top left
#                     corner
#   keys KEY...       types keys into the window
surface=()
find_window() {
    local found
    for _ in $(seq 100); do
        found=$(weston-debug scene-graph 2>/dev/null |
            grep -A1 "PID $program_pid, .*top-level window 'Hushfold" |
            sed -n 's/.*position: (\(-*[0-9]*\), \(-*[0-9]*\)) -> (\(-*[0-9]*\), \(-*[0-9]*\)).*/\1 \2 \3 \4/p')
        [ -n "$found" ] && break
        sleep 0.1
    done
    read -ra surface <<<"$found"
    [ ${#surface[@]} -eq 4 ]
}

# Weston moves its pointer by the X pointer's motion and takes the place itself only when the pointer enters
# its window, so the pointer comes from the X screen's far corner, outside weston's window. It stays on the
# window, where typed keys go to weston.
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
click() {
    xdotool mousemove $((screen_width - 1)) $((screen_height - 1)) sleep 0.1 \
        mousemove $((surface[0] + $1)) $((surface[1] + $2)) sleep 0.2 click "${3:-1}" sleep 0.2
}

# A click on the window's background between the boxes, under the buttons, gives it the keyboard back first:
# wl-copy and wl-paste take the keyboard.
keys() {
    click 343 280
    xdotool key --delay 100 "$@"
}
