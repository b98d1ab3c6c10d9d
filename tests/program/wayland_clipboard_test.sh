#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program's copies as the other clients of a Wayland desktop see them, and how it ends:
#   wayland_clipboard_test.sh PROGRAM
# Needs the compositor that scripts/test-wayland starts: a weston with a seat, drawing into the X display
# $DISPLAY and offering its debugging protocol. Each run starts the program there, drives it with keys as a
# user does (xdotool, through the X server and weston's seat), reads the clipboard with wl-paste, closes the
# window with its title bar's close button and looks at the exit status. Every check is reported; the
# status is 1 when any failed.
set -uo pipefail
program=$1
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/program.sh"
. "$(dirname "$0")/../support/sample_text.sh"

[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && weston-debug scene-graph >/dev/null 2>&1 ||
    { echo "needs the compositor of scripts/test-wayland" >&2; exit 1; }

work=$(mktemp -d)
program_pid=
cleanup() {
    stop "$program_pid"
    rm -rf "$work"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=wayland
# The user's settings stay out: the program reads them through these folders.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-system

# The window's sample plaintext, which the plaintext box holds at start; a copy has LF line breaks.
sample_lines | head -c -1 >"$work/sample"
hint=x-kde-passwordManagerHint
# The types of a copy in plain text: a paste asks for one of these.
textTypes=(text/plain 'text/plain;charset=utf-8' UTF8_STRING STRING TEXT)

. "$(dirname "$0")/../support/weston_window.sh"

start() {
    run=$1
    "$program" &
    program_pid=$!
    find_window || { fail "the window did not appear"; return 1; }
}

# Waits until the clipboard offers "something" or "nothing", and leaves the offered types in $work/types.
# False when that does not happen within ten seconds.
wait_for() {
    for _ in $(seq 50); do
        timeout 5 wl-paste --list-types >"$work/types" 2>/dev/null
        case $1 in
        something) [ -s "$work/types" ] && return 0 ;;
        nothing) [ -s "$work/types" ] || return 0 ;;
        esac
        sleep 0.2
    done
    return 1
}

# Checks the types of a copy of the given kind: plain text alone, marked as a secret when it is the plaintext.
check_types() {
    local kind=$1 seen missing=() extra=()
    seen=$(tr '\n' ' ' <"$work/types")
    echo "     types of a $kind copy: $seen"
    local expected=(text/plain)
    [ "$kind" = plaintext ] && expected+=("$hint")
    for type in "${expected[@]}"; do
        grep -qxF -- "$type" "$work/types" || missing+=("$type")
    done
    while read -r type; do
        [[ " ${expected[*]} ${textTypes[*]} " == *" $type "* ]] || extra+=("$type")
    done <"$work/types"
    if [ ${#missing[@]} -eq 0 ] && [ ${#extra[@]} -eq 0 ]; then
        pass "the $kind copy is offered as plain text alone, $([ "$kind" = plaintext ] || echo un)marked"
    else
        fail "$kind copy: missing (${missing[*]}), not wanted (${extra[*]})"
    fi
    if [ "$kind" = plaintext ]; then
        local mark
        mark=$(timeout 5 wl-paste --no-newline --type "$hint" 2>/dev/null)
        [ "$mark" = secret ] && pass "the mark says secret" || fail "the mark is '$mark', not secret"
    fi
}

# The copy's text as a paste gets it: the sample plaintext exactly, or an armoured message.
check_text() {
    local kind=$1
    if ! timeout 5 wl-paste --no-newline --type text/plain >"$work/pasted" 2>/dev/null; then
        fail "the copy cannot be pasted"
        return
    fi
    case $kind in
    plaintext) tr -d '\r' <"$work/pasted" | cmp -s - "$work/sample" ;;
    ciphertext) [ "$(head -n 1 "$work/pasted")" = "-----BEGIN HUSHFOLD-----" ] &&
        tr -d '\r' <"$work/pasted" | grep -qx -- "-----END HUSHFOLD-----" ;;
    esac && pass "the pasted text is the $kind" || fail "the pasted text is not the $kind: $(head -n 1 "$work/pasted")"
}

# Copies a box's whole text: its label's access key, then select all and copy.
copy() {
    case $1 in
    plaintext) keys alt+p ctrl+a ctrl+c ;;
    ciphertext) keys alt+e alt+c ctrl+a ctrl+c ;;
    esac
    if wait_for something; then
        check_types "$1"
        check_text "$1"
    else
        fail "nothing is offered after a copy of the $1"
    fi
}

# Closes the window with the close button of the title bar that Qt draws, 16 pixels in from the surface's
# right edge and 15 down from its top, and checks that the program then ends with status 0.
close_window() {
    click $((surface[2] - surface[0] - 16)) 15
    check_exit 20
}

# What another client reads once the window is gone: a compositor may keep a copy of its own of the clipboard
# and offer it after its owner has gone, as weston does; that may be the ciphertext, never the plaintext.
check_after_close() {
    if [ "$1" = plaintext ]; then
        # The compositor offers its copy as soon as it has seen the program go.
        sleep 1
        timeout 5 wl-paste --list-types >"$work/types" 2>/dev/null
    else
        wait_for something
    fi
    echo "     once the window is gone: $(tr '\n' ' ' <"$work/types")"
    if [ "$1" = plaintext ]; then
        if [ -s "$work/types" ] && timeout 5 wl-paste --no-newline >"$work/pasted" 2>/dev/null &&
            grep -qF -f <(tr -d '\r' <"$work/sample") "$work/pasted"; then
            fail "the plaintext can be pasted once the window is gone"
        else
            pass "no plaintext can be pasted once the window is gone"
        fi
    else
        check_text ciphertext
    fi
}

# A copy of the ciphertext stays on the clipboard through Clear All, and the compositor keeps it.
if start "ciphertext copy, Clear All, close"; then
    copy ciphertext
    keys alt+a
    sleep 1
    echo "     after Clear All:"
    wait_for something && check_text ciphertext || fail "Clear All took the ciphertext copy away"
    close_window
    check_after_close ciphertext
fi

# Clear All takes a copy of the plaintext off the clipboard.
if start "plaintext copy, Clear All, close"; then
    copy plaintext
    keys alt+a
    wait_for nothing && pass "after Clear All nothing is offered" ||
        fail "after Clear All the clipboard still offers: $(tr '\n' ' ' <"$work/types")"
    close_window
    check_after_close plaintext
fi

if start "plaintext copy, close"; then
    copy plaintext
    close_window
    check_after_close plaintext
fi

# A program that is killed takes nothing back: the compositor's own copy then shows what it kept.
if start "plaintext copy, program killed"; then
    copy plaintext
    kill -KILL "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=
    check_after_close plaintext
fi

end_checks
