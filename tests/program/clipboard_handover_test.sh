#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A large ciphertext left on the clipboard when the window closes, as an Xfce desktop sees it:
#   clipboard_handover_test.sh PROGRAM SELECTION-READER SELECTION-OWNER CLIPBOARD-MANAGER CLOSE-WINDOW
# Each case starts the program on a private Xvfb display with xfwm4, pastes an armour of the case's size into
# the ciphertext box from another X client, copies it back out with the keys, and closes the window as the
# window manager does. With Xfce's clipboard manager (xfsettingsd) the copy must be pasteable by another
# client once the program has gone, byte for byte, and the program must end with status 0. Without a
# manager, or with one that refuses the copy, has stopped or never takes it, the program must say so in a
# message box while the window is still there and the copy can still be pasted, whatever other clients on
# the display do meanwhile: five seconds after the manager's last step, and at most 10 s and 1 s for each MiB
# of the copy after the close. Every check is reported; the status is 1 when any failed.
set -uo pipefail
# xfwm4 and xfsettingsd keep their settings behind a session bus: the whole run gets one of its own.
[ -n "${HUSHFOLD_HANDOVER_TEST_BUS:-}" ] || HUSHFOLD_HANDOVER_TEST_BUS=1 exec dbus-run-session -- "$0" "$@"
program=$1 reader=$2 owner=$3 manager=$4 closer=$5

work=$(mktemp -d)
xvfb_pid= xfwm4_pid= xfsettingsd_pid= manager_pid= owner_pid= program_pid= ticker_pid= poller_pid=
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/program.sh"
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/x11_window.sh"
. "$(dirname "$0")/../support/xfce.sh"
cleanup() {
    [ -n "$xfsettingsd_pid" ] && kill -CONT "$xfsettingsd_pid" 2>/dev/null # a stopped one would not end
    stop "$program_pid" "$owner_pid" "$ticker_pid" "$poller_pid" "$manager_pid" "$xfsettingsd_pid" "$xfwm4_pid" \
        "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

# The user's settings stay out, the program's and the desktop's: the settings service that the bus starts
# for xfwm4 and xfsettingsd looks in the same folders.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-system XDG_CACHE_HOME=$work/cache \
    XDG_DATA_HOME=$work/data
dbus-update-activation-environment XDG_CONFIG_HOME XDG_CONFIG_DIRS XDG_CACHE_HOME XDG_DATA_HOME
start_xvfb "$work" -screen 0 1024x600x24 || { echo "Xvfb did not start" >&2; exit 1; }
start_xfwm4 "$work" || { echo "xfwm4 did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb

# An armour of about the given size in bytes: its lines of 60 Base64 characters (45 bytes) and a line feed
# hold random bytes, so that nothing along the way could shrink it. The box keeps its line feeds, so a copy
# out of it is this very text.
armour() {
    {
        echo "-----BEGIN HUSHFOLD-----"
        head -c $((($1 - 48) * 45 / 61)) /dev/urandom | base64 -w 60
        echo "-----END HUSHFOLD-----"
    } >"$work/armour"
}

# Reads CLIPBOARD's text into $work/pasted as another client's paste does, and checks it against the armour.
check_paste() {
    if ! "$reader" CLIPBOARD UTF8_STRING >"$work/pasted"; then
        fail "$1: the copy cannot be pasted"
    elif cmp -s "$work/pasted" "$work/armour"; then
        pass "$1: the copy pastes as the armour, $(stat -c %s "$work/pasted") bytes"
    else
        fail "$1: the copy pastes as $(stat -c %s "$work/pasted") bytes, not the armour's $(stat -c %s "$work/armour")"
    fi
}

# Other clients busy on the display meanwhile, as on a desktop: one changes a property of the root window
# every second (sets it, then deletes it), another asks CLIPBOARD for its targets every two seconds, as a
# clipboard tool polling it does.
busy_display() {
    while :; do
        xprop -root -f HUSHFOLD_TEST_TICK 32c -set HUSHFOLD_TEST_TICK "$SECONDS"
        sleep 0.5
        xprop -root -remove HUSHFOLD_TEST_TICK
        sleep 0.5
    done &
    ticker_pid=$!
    while :; do
        "$reader" CLIPBOARD TARGETS >/dev/null
        sleep 2
    done &
    poller_pid=$!
}

# Waits for the message box that tells of the loss, for up to a minute after the close, checks that it came
# within the given time in ms after the close (and three seconds for this script's own looking), and answers
# it; a program that shows none and still runs then is ended.
check_warning() {
    local bound=$1 box= waited=0
    while [ "$waited" -lt 60000 ]; do
        box=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Hushfold$' | head -n 1)
        waited=$((($(date +%s%N) - closed) / 1000000))
        { [ -n "$box" ] || ! kill -0 "$program_pid" 2>/dev/null; } && break
        sleep 0.1
    done
    if [ -z "$box" ]; then
        fail "no message box tells that the copy will be lost, $waited ms after the close"
        if kill -0 "$program_pid" 2>/dev/null; then
            fail "the program still runs $waited ms after the close: ended"
            stop "$program_pid"
            program_pid=
            return
        fi
    else
        [ "$waited" -le $((bound + 3000)) ] &&
            pass "a message box tells of the loss $waited ms after the close, with $bound ms the bound" ||
            fail "the message box comes $waited ms after the close, past the bound of $bound ms"
        xdotool search --all --onlyvisible --pid "$program_pid" --name '^Hushfold Demonstration$' >/dev/null &&
            pass "the message box shows while the window is still there" ||
            fail "the message box comes after the window has gone"
        check_paste "while the message box shows"
        xdotool windowfocus --sync "$box" key Return
    fi
    check_exit 120 "$closed"
}

# One case: the armour's size, and the clipboard manager: xfsettingsd; xfsettingsd stopped, on a quiet display
# or a busy one; the stand-in refusing the copy, or never taking it; or none.
handover() {
    local size=$1 helper=$2
    run="$(numfmt --to=si "$size")B armour, clipboard manager: $helper"
    armour "$size"
    case $helper in
    xfsettingsd | stalled*) start_xfsettingsd "$work" "$reader" || { fail "xfsettingsd did not start"; return; } ;;
    refusing | dawdling)
        local option=--refuse
        [ "$helper" = dawdling ] && option=--dawdle
        "$manager" "$work/record" "$option" >"$work/manager.out" &
        manager_pid=$!
        for _ in $(seq 100); do grep -q ready "$work/manager.out" 2>/dev/null && break; sleep 0.1; done
        ;;
    esac
    "$owner" CLIPBOARD <"$work/armour" >"$work/owner.out" &
    owner_pid=$!
    for _ in $(seq 100); do grep -q ready "$work/owner.out" 2>/dev/null && break; sleep 0.1; done
    "$program" &
    program_pid=$!
    find_window '^Hushfold Demonstration$' || { fail "the window did not appear"; return; }
    # Paste into the ciphertext box, then copy all of it: the other client ends when the copy takes CLIPBOARD.
    keys alt+c ctrl+v ctrl+a ctrl+c
    for _ in $(seq 1200); do kill -0 "$owner_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$owner_pid" 2>/dev/null; then
        fail "the ciphertext box's copy never took CLIPBOARD"
        return
    fi
    owner_pid=
    check_paste "before the close"

    [ "$helper" = stalled-busy ] && busy_display
    # A manager that has stopped answering: the handover must give up.
    [[ $helper == stalled* ]] && kill -STOP "$xfsettingsd_pid"
    "$closer" "$window"
    closed=$(date +%s%N)
    # A box of this size keeps the program busy for a while after a copy: it has two minutes to end.
    if [ "$helper" = xfsettingsd ]; then
        check_exit 120 "$closed"
        check_paste "once the program has gone"
    elif [[ $helper == stalled* ]]; then
        check_warning 5000 # a manager is given up five seconds after its last step
    else
        check_warning $((10000 + $(stat -c %s "$work/armour") * 1000 / 1048576))
    fi
    stop "$ticker_pid" "$poller_pid"
    [[ $helper == stalled* ]] && kill -CONT "$xfsettingsd_pid"
    stop "$xfsettingsd_pid" "$manager_pid"
    xfsettingsd_pid= manager_pid= ticker_pid= poller_pid=
}

# Below the server's largest request (16 MiB), above it, and far above it.
for size in 16600000 21145267 64000000; do
    handover "$size" xfsettingsd
done
# Where no handover can be made.
for helper in none refusing stalled stalled-busy dawdling; do
    handover 21145267 "$helper"
done

end_checks
