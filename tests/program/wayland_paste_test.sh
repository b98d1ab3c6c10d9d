#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pastes into the program's text boxes on a Wayland desktop when there is nothing to paste, while other clients
# take the clipboard and drop it again, and with characters a conversion could change:
#   wayland_paste_test.sh PROGRAM
# Needs the compositor that scripts/test-wayland starts: a weston with a seat, drawing into the X display
# $DISPLAY and offering its debugging protocol. The program is driven with keys and clicks (xdotool, through
# the X server and weston's seat); other clients copy with wl-copy and read with wl-paste. Every check is
# reported; the status is 1 when any failed.
set -uo pipefail
program=$1
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/program.sh"

[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && weston-debug scene-graph >/dev/null 2>&1 ||
    { echo "needs the compositor of scripts/test-wayland" >&2; exit 1; }

work=$(mktemp -d)
program_pid= first_pid= churn_pid=
cleanup() {
    stop "$churn_pid" "$program_pid" "$first_pid"
    rm -rf "$work"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=wayland
# The user's settings stay out: the program reads them through these folders.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-system

. "$(dirname "$0")/../support/weston_window.sh"
# offer TYPE [TEXT]: another client's copy of TEXT (else standard input) as TYPE. wl-copy takes weston's
# keyboard to set its offer (weston has no data-control protocol) and may still hold it when it returns: the wait
# until the offer is there keeps that moment clear of the keys that follow.
offer() {
    if (($# > 1)); then wl-copy --type "$1" "$2"; else wl-copy --type "$1"; fi
    offered "$1"
}
offered() {
    for _ in $(seq 50); do
        timeout 5 wl-paste --list-types 2>/dev/null | grep -qxF "$1" && return
        sleep 0.1
    done
}

box_x() { case $1 in plain) echo 150 ;; cipher) echo 600 ;; esac; }
# in_box BOX KEY...: the keys typed into the box, which a click focuses. An access key (Alt+P) would not do: on
# a loaded machine the window may not yet be active again when it comes, after wl-copy or wl-paste had the
# keyboard, and the box then takes it for a typed letter.
in_box() {
    click "$(box_x "$1")" 150
    shift
    keys "$@"
}

paste_by() {
    case $2 in
    middle) click "$(box_x "$1")" 150 2 ;;
    *) in_box "$1" "$2" ;;
    esac
}

start() {
    run=$1
    "$program" &
    program_pid=$!
    find_window || { fail "the window did not appear"; return 1; }
}

# --- A paste with nothing to paste: right after the start, or once Clear All has taken back the copy of the
# plaintext (weston then keeps the empty copy that took its place).
if start "Ctrl+V right after the start"; then
    keys ctrl+v
    running && pass "the program keeps running" || fail "the program ended with status $status"
fi
for box in plain cipher; do
    for route in ctrl+v shift+Insert middle; do
        start "$box box: $route after the plaintext was copied and Clear All" || continue
        in_box plain ctrl+a ctrl+c
        keys alt+a
        sleep 0.5
        paste_by "$box" "$route"
        running && pass "the program keeps running" || fail "the program ended with status $status"
    done
done

# --- Pastes while other clients take the clipboard and drop it again.
if start "pastes while the clipboard changes hands"; then
    (
        for _ in $(seq 40); do
            wl-copy churn 2>/dev/null
            sleep "0.0$((RANDOM % 9))"
            wl-copy --clear 2>/dev/null
            sleep "0.0$((RANDOM % 9))"
        done
    ) &
    churn_pid=$!
    in_box cipher ctrl+a Delete
    for _ in $(seq 10); do in_box cipher ctrl+v shift+Insert; done
    wait "$churn_pid"
    churn_pid=
    wl-copy churn
    offered 'text/plain;charset=utf-8'
    in_box cipher ctrl+a ctrl+v
    in_box cipher ctrl+a ctrl+c
    sleep 0.5
    [ "$(timeout 5 wl-paste --no-newline 2>/dev/null)" = churn ] && pass "a paste after them goes in" ||
        fail "a paste after them does not go in"
    running && pass "the program keeps running" || fail "the program ended with status $status"
fi

# --- Characters a conversion could change, pasted in from another client and copied back out: the same bytes.
printf '\xef\xbb\xbfa\xc2\xa0b\tc\xe2\x80\xa8d\xc2\xa0e\n\tf\xc2\xa0g\t\n' >"$work/exact"
if start "no-break spaces, U+2028, tabs and a byte order mark"; then
    for box in plain cipher; do
        offer 'text/plain;charset=utf-8' <"$work/exact"
        in_box "$box" ctrl+a ctrl+v
        # Another client's clipboard without text in between, so that only the box's copy gives text.
        offer application/x-hushfold-test nothing
        in_box "$box" ctrl+a ctrl+c
        sleep 0.5
        timeout 5 wl-paste --no-newline --type 'text/plain;charset=utf-8' >"$work/pasted" 2>/dev/null
        cmp -s "$work/pasted" "$work/exact" &&
            pass "$box box: the $(wc -c <"$work/exact") bytes pasted in are the bytes copied out" ||
            fail "$box box: $(od -An -tx1 "$work/exact" | tr -d '\n') in, $(od -An -tx1 "$work/pasted" | tr -d '\n') out"
    done
    running || fail "the program ended with status $status"
fi

# --- A leading byte order mark and a trailing NUL, offered under each UTF-8 name first (wl-copy adds the other
# names of text after it): they arrive, and are copied back out as they came.
printf '\xef\xbb\xbfa\xc2\xa0b\n\tc\x00' >"$work/marked"
# Copies a box's whole text out and reads it as another client pastes it.
copy_out() {
    offer application/x-hushfold-test nothing
    in_box "$1" ctrl+a ctrl+c
    sleep 0.5
    timeout 5 wl-paste --no-newline --type 'text/plain;charset=utf-8' >"$2" 2>/dev/null
}
if start "a byte order mark first and a NUL last, in each UTF-8 form"; then
    for form in 'text/plain;charset=utf-8' UTF8_STRING; do
        for box in plain cipher; do
            offer "$form" <"$work/marked"
            in_box "$box" ctrl+a ctrl+v
            copy_out "$box" "$work/pasted"
            arrived "$box box, $form offered" "$work/marked" "$work/pasted"
        done
    done
    # From this window into a second one: the copy of one is the paste of the other.
    offer 'text/plain;charset=utf-8' <"$work/marked"
    in_box plain ctrl+a ctrl+v
    in_box plain ctrl+a ctrl+c
    first_pid=$program_pid
    if start "a second window pastes the first one's copy"; then
        in_box cipher ctrl+a ctrl+v
        copy_out cipher "$work/pasted"
        arrived "from one window into another" "$work/marked" "$work/pasted"
        running || fail "the second window's program ended with status $status"
    fi
    program_pid=$first_pid
    first_pid=
    running || fail "the program ended with status $status"
fi

end_checks
