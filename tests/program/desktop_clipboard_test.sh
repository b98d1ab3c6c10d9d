#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program's copies as the other programs of an X11 desktop see them, and how it ends:
#   desktop_clipboard_test.sh PROGRAM SELECTION-READER CLIPBOARD-MANAGER CLOSE-WINDOW
# Each run starts the program on a private Xvfb display, drives it with keys as a user does (xdotool), reads
# CLIPBOARD and PRIMARY with another X11 client, closes the window as a window manager does, and looks at the
# exit status and at what a clipboard manager stand-in was handed. Every check is reported; the status is 1
# when any failed.
set -uo pipefail
program=$1 reader=$2 manager=$3 closer=$4

work=$(mktemp -d)
xvfb_pid= program_pid= manager_pid=
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/program.sh"
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/x11_window.sh"
. "$(dirname "$0")/../support/sample_text.sh"
cleanup() {
    stop "$program_pid" "$manager_pid" "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" -screen 0 1024x600x24 || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
# The user's settings stay out: the program reads them through these folders.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-system

# The window's sample plaintext, which the plaintext box holds at start.
mapfile -t sample < <(sample_lines)
hint=x-kde-passwordManagerHint
textTargets=(text/plain 'text/plain;charset=utf-8' UTF8_STRING STRING TEXT)
# The targets through which a requestor asks for something rather than for a form of the text.
requestTargets=(TARGETS MULTIPLE TIMESTAMP SAVE_TARGETS)

# Starts the program, with a clipboard manager stand-in first when the argument is "manager".
start() {
    run=$1
    rm -rf "$work/record"
    printf '%s\n' "${sample[@]}" >"$work/plaintext"
    if [ "${2:-}" = manager ]; then
        "$manager" "$work/record" >"$work/manager.out" &
        manager_pid=$!
        for _ in $(seq 100); do grep -q ready "$work/manager.out" 2>/dev/null && break; sleep 0.1; done
    fi
    "$program" &
    program_pid=$!
    find_window || { fail "the window did not appear"; return 1; }
}

# Reads a target of a selection into $work/SELECTION.TARGET; the reader's status is the result.
read_target() { "$reader" "$1" "$2" >"$work/$1.$2"; }

# Waits until the selection is "owned" (by anybody), "unowned" or "marked" (offers the mark of a secret),
# and leaves the answer to the TARGETS request that saw it so in $work/SELECTION.TARGETS: for an owner that
# just appeared, its answer to the first request. False when that does not happen within ten seconds.
wait_for() {
    local selection=$1 state=$2 status
    for _ in $(seq 100); do
        read_target "$selection" TARGETS
        status=$?
        case $state in
        owned) [ "$status" -ne 2 ] && return 0 ;;
        unowned) [ "$status" -eq 2 ] && return 0 ;;
        marked) [ "$status" -eq 0 ] && grep -qxF "$hint" "$work/$selection.TARGETS" && return 0 ;;
        esac
        sleep 0.1
    done
    return 1
}

# Checks the first TARGETS answer of the selection for a copy of the given kind: the text targets, the mark
# on a copy of the plaintext alone, and nothing else (no rich text).
check_targets() {
    local selection=$1 kind=$2
    local expected=("${textTargets[@]}")
    [ "$kind" = plaintext ] && expected+=("$hint")
    local seen
    seen=$(tr '\n' ' ' <"$work/$selection.TARGETS")
    echo "     $selection TARGETS of a $kind copy: $seen"
    local missing=() extra=()
    for target in "${expected[@]}"; do
        grep -qxF -- "$target" "$work/$selection.TARGETS" || missing+=("$target")
    done
    while read -r target; do
        [[ " ${expected[*]} ${requestTargets[*]} " == *" $target "* ]] || extra+=("$target")
    done <"$work/$selection.TARGETS"
    if [ ${#missing[@]} -eq 0 ] && [ ${#extra[@]} -eq 0 ]; then
        pass "$selection offers the $kind copy as plain text alone, $([ "$kind" = plaintext ] || echo un)marked"
    else
        fail "$selection, $kind copy: missing (${missing[*]}), not wanted (${extra[*]})"
    fi
    if [ "$kind" = plaintext ]; then
        read_target "$selection" "$hint"
        [ "$(cat "$work/$selection.$hint")" = secret ] && pass "$selection's mark says secret" ||
            fail "$selection's mark is '$(cat "$work/$selection.$hint")', not secret"
    fi
}

# Whether the file holds the kind of text: the box's plaintext, or an armoured message.
holds() {
    case $2 in
    plaintext) [ "$(head -n 1 "$1")" = "${sample[0]}" ] ;;
    ciphertext) [ "$(head -n 1 "$1")" = "-----BEGIN HUSHFOLD-----" ] && grep -qx -- "-----END HUSHFOLD-----" "$1" ;;
    esac
}

# The copy's text as a paste gets it, checked against what the box holds.
check_text() {
    local selection=$1 kind=$2
    if ! read_target "$selection" UTF8_STRING; then
        fail "$selection's text cannot be pasted"
    elif holds "$work/$selection.UTF8_STRING" "$kind"; then
        pass "$selection's text is the $kind"
    else
        fail "$selection's text is not the $kind: $(head -n 1 "$work/$selection.UTF8_STRING")"
    fi
}

# Closes the window as a window manager does, and checks that the program then ends with status 0.
close_window() {
    "$closer" "$window"
    check_exit 20
}

# What the clipboard manager was handed at close must hold none of the plaintext's lines, in any form.
check_record_holds_no_plaintext() {
    [ -e "$work/record" ] && echo "     the clipboard manager was handed: $(tr '\n' ' ' <"$work/record/TARGETS")"
    if [ ! -e "$work/record" ]; then
        pass "the clipboard manager was handed nothing"
    elif grep -rqF -f <(grep -v '^$' "$work/plaintext") "$work/record"; then
        fail "the clipboard manager was handed the plaintext: $(tr '\n' ' ' <"$work/record/TARGETS")"
    else
        pass "the clipboard manager was handed no plaintext"
    fi
}

stop_manager() {
    stop "$manager_pid"
    manager_pid=
}

# A plaintext copy on both selections, marked from the first request on, and Clear All takes it back.
if start "plaintext, then Clear All" manager; then
    keys alt+p ctrl+a
    if wait_for PRIMARY owned; then
        check_targets PRIMARY plaintext
        check_text PRIMARY plaintext
        cp "$work/PRIMARY.UTF8_STRING" "$work/plaintext"
    else
        fail "selecting the plaintext sets no PRIMARY selection"
    fi
    keys ctrl+c
    if wait_for CLIPBOARD owned; then
        check_targets CLIPBOARD plaintext
        check_text CLIPBOARD plaintext
    else
        fail "copying the plaintext sets no CLIPBOARD"
    fi
    keys alt+a
    for selection in CLIPBOARD PRIMARY; do
        wait_for "$selection" unowned && pass "Clear All takes the plaintext off $selection" ||
            fail "$selection still offers a copy after Clear All"
    done
    close_window
    check_record_holds_no_plaintext
fi
stop_manager

# A ciphertext copy is ordinary, outlives Clear All and is handed to the clipboard manager at close, while a
# plaintext copy on the selection is taken back.
if start "ciphertext, then Clear All and close" manager; then
    keys alt+e alt+c ctrl+a
    if wait_for PRIMARY owned; then
        check_targets PRIMARY ciphertext
        check_text PRIMARY ciphertext
    else
        fail "selecting the ciphertext sets no PRIMARY selection"
    fi
    keys ctrl+c
    if wait_for CLIPBOARD owned; then
        check_targets CLIPBOARD ciphertext
        check_text CLIPBOARD ciphertext
        cp "$work/CLIPBOARD.UTF8_STRING" "$work/armour"
    else
        fail "copying the ciphertext sets no CLIPBOARD"
    fi
    keys alt+p ctrl+a
    wait_for PRIMARY marked || fail "selecting the plaintext puts no marked copy on PRIMARY"
    check_targets PRIMARY plaintext
    check_text PRIMARY plaintext
    cp "$work/PRIMARY.UTF8_STRING" "$work/plaintext"
    keys alt+a
    wait_for PRIMARY unowned && pass "Clear All takes the plaintext off PRIMARY" ||
        fail "PRIMARY still offers a copy after Clear All"
    read_target CLIPBOARD UTF8_STRING && cmp -s "$work/CLIPBOARD.UTF8_STRING" "$work/armour" &&
        pass "Clear All leaves the ciphertext on CLIPBOARD" || fail "Clear All takes the ciphertext off CLIPBOARD"
    close_window
    if cmp -s "$work/record/UTF8_STRING" "$work/armour"; then
        pass "the clipboard manager was handed the ciphertext"
    else
        fail "the clipboard manager was not handed the ciphertext"
    fi
    check_record_holds_no_plaintext
    read_target CLIPBOARD UTF8_STRING && cmp -s "$work/CLIPBOARD.UTF8_STRING" "$work/armour" &&
        pass "the ciphertext can be pasted once the window is gone" ||
        fail "the ciphertext cannot be pasted once the window is gone"
fi
stop_manager

# Closing ends normally with and without a clipboard manager, after a copy of either kind that nothing has
# read or that has been pasted once (which makes the toolkit convert it). A manager is handed the ciphertext,
# so that it can still be pasted, but never the plaintext, and no plaintext copy outlives the window.
for helper in manager none; do
    for kind in plaintext ciphertext; do
        for use in unread pasted; do
            start "$kind on CLIPBOARD $use, closed; clipboard manager: $helper" "$helper" || continue
            case $kind in
            plaintext) keys alt+p ctrl+a ctrl+c ;;
            ciphertext) keys alt+e alt+c ctrl+a ctrl+c ;;
            esac
            if ! wait_for CLIPBOARD owned; then
                fail "copying the $kind sets no CLIPBOARD"
            elif [ "$use" = pasted ]; then
                check_text CLIPBOARD "$kind"
                check_text PRIMARY "$kind"
            fi
            close_window
            [ "$helper" = manager ] && check_record_holds_no_plaintext
            if [ "$kind" = plaintext ]; then
                for selection in CLIPBOARD PRIMARY; do
                    wait_for "$selection" unowned && pass "$selection holds no plaintext once the window is gone" ||
                        fail "$selection still offers a copy once the window is gone"
                done
            elif [ "$helper" = manager ]; then
                holds "$work/record/UTF8_STRING" ciphertext 2>/dev/null &&
                    pass "the clipboard manager was handed the ciphertext" ||
                    fail "the clipboard manager was not handed the ciphertext"
                check_text CLIPBOARD ciphertext
            fi
            stop_manager
        done
    done
done

end_checks
