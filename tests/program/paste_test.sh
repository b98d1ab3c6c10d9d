#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pastes into the program's text boxes as the other programs of an X11 desktop offer them, and what it then
# copies back out:
#   paste_test.sh PROGRAM SELECTION-OWNER SELECTION-READER READ-MESSAGE
# The program runs on a private Xvfb display under a real window manager (xfwm4, on a session bus of its own)
# and, from the second round of pastes after Clear All on, with a real clipboard manager (xfsettingsd),
# is driven with keys and clicks as a user does (xdotool), and is given texts by another X11 client that owns
# CLIPBOARD or PRIMARY; what it copies is read by a third. Every check is reported; the status is 1 when any
# failed.
set -uo pipefail
# xfwm4 keeps its settings behind a session bus: the whole run gets one of its own.
[ -n "${HUSHFOLD_PASTE_TEST_BUS:-}" ] || HUSHFOLD_PASTE_TEST_BUS=1 exec dbus-run-session -- "$0" "$@"
program=$1 owner=$2 reader=$3 read_message=$4

work=$(mktemp -d)
xvfb_pid= xfwm4_pid= xfsettingsd_pid= program_pid= first_pid= owner_pid= churn_pid=
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/program.sh"
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/x11_window.sh"
. "$(dirname "$0")/../support/xfce.sh"
cleanup() {
    stop "$churn_pid" "$program_pid" "$first_pid" "$owner_pid" "$xfsettingsd_pid" "$xfwm4_pid" "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" -screen 0 1024x600x24 || { echo "Xvfb did not start" >&2; exit 1; }
start_xfwm4 "$work" || { echo "xfwm4 did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
# The user's settings stay out; the code page carries every character, as the armour is read in UTF-8.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-system
mkdir -p "$XDG_CONFIG_HOME/Hushfold"
echo 'CodePage=UTF-8' >"$XDG_CONFIG_HOME/Hushfold/Hushfold.conf"

start() {
    run=$1
    "$program" &
    program_pid=$!
    find_window || { fail "the window did not appear"; return 1; }
}

# Puts the focus in a box by its label's access key.
box_key() { case $1 in plain) echo alt+p ;; cipher) echo alt+c ;; esac; }

# A middle click into a box, well inside it.
middle_click() {
    local x
    case $1 in plain) x=150 ;; cipher) x=600 ;; esac
    xdotool mousemove --window "$window" "$x" 150 click 2
}

# Pastes into a box by a route: Ctrl+V, Shift+Insert, a middle click or the context menu's Paste.
paste_by() {
    local box=$1 route=$2
    case $route in
    ctrl+v | shift+Insert) keys "$(box_key "$box")" "$route" ;;
    middle) middle_click "$box" ;;
    menu)
        keys "$(box_key "$box")"
        xdotool mousemove --window "$window" "$([ "$box" = plain ] && echo 150 || echo 600)" 150 click 3
        sleep 0.3
        keys p
        ;;
    esac
}

# Offers the file's text on a selection from another client, the extra options going to the owner.
offer() {
    local selection=$1 file=$2
    shift 2
    stop "$owner_pid"
    "$owner" "$@" "$selection" <"$file" >"$work/owner.out" &
    owner_pid=$!
    for _ in $(seq 100); do grep -q ready "$work/owner.out" 2>/dev/null && break; sleep 0.05; done
}

# Copies a box's whole text back out and reads it as another client pastes it, into the given file. The other
# client's selection is ended first, so that the program's own copy is the one read.
copy_out() {
    local box=$1 file=$2
    stop "$owner_pid"
    owner_pid=
    keys "$(box_key "$box")" ctrl+a ctrl+c
    for _ in $(seq 50); do "$reader" CLIPBOARD TARGETS >/dev/null 2>&1 && break; sleep 0.1; done
    "$reader" CLIPBOARD UTF8_STRING >"$file"
}

# Empties a box without Clear All, which would empty the password too.
empty() { keys "$(box_key "$1")" ctrl+a Delete; }

bytes() { wc -c <"$1" | tr -d ' '; }

# --- A paste with nothing to paste: nothing was ever copied on the display, or Clear All took back the copy.
if start "Ctrl+V when nothing was ever copied"; then
    keys ctrl+v
    running && pass "the program keeps running" || fail "the program ended with status $status"
fi
# Without and with a real clipboard manager, which takes over the clipboard whenever its owner lets it go.
for manager in none xfsettingsd; do
    if [ "$manager" = xfsettingsd ]; then
        start_xfsettingsd "$work" "$reader" || fail "xfsettingsd is no clipboard manager"
    fi
    for box in plain cipher; do
        for route in ctrl+v shift+Insert middle; do
            start "$box box: $route after the plaintext was copied and Clear All; clipboard manager: $manager" ||
                continue
            keys alt+p ctrl+a ctrl+c
            sleep 0.3
            keys alt+a
            sleep 0.3
            paste_by "$box" "$route"
            running && pass "the program keeps running" || fail "the program ended with status $status"
        done
    done
done

# --- Pastes while other clients take the clipboard and the selection and drop them again, some of them
# going away between listing their formats and handing over the text, and the clipboard manager takes over.
printf 'churn' >"$work/churn"
if start "pastes while the clipboard and the selection change hands"; then
    (
        for i in $(seq 150); do
            selection=$([ $((i % 2)) -eq 0 ] && echo CLIPBOARD || echo PRIMARY)
            options=$([ $((i % 3)) -eq 0 ] && echo --vanish)
            $owner $options "$selection" <"$work/churn" >/dev/null &
            sleep "0.0$((RANDOM % 9))"
            kill $! 2>/dev/null
            wait $! 2>/dev/null
        done
    ) &
    churn_pid=$!
    empty cipher
    for _ in $(seq 15); do
        keys ctrl+v shift+Insert
        middle_click cipher
    done
    wait "$churn_pid"
    churn_pid=
    # The clipboard manager leaves, so that what is read below can only be the box's own copy.
    stop "$xfsettingsd_pid"
    xfsettingsd_pid=
    # A paste asked of an owner that went away before answering waits for it as long as the toolkit waits (5 s),
    # and the keys behind it wait too: the last paste is tried again until it has gone in.
    pasted=false
    for _ in $(seq 5); do
        kill -0 "$program_pid" 2>/dev/null || break
        offer CLIPBOARD "$work/churn"
        keys alt+c ctrl+a ctrl+v
        copy_out cipher "$work/churned"
        cmp -s "$work/churned" "$work/churn" && { pasted=true; break; }
        sleep 3
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        $pasted && pass "a paste after them goes in" || fail "no paste goes in after them"
    fi
    running && pass "the program keeps running" || fail "the program ended with status $status"
fi

# --- An owner that offers markdown first, as markdown editors do: the box takes the plain text, on every
# route, and a copy back out is that text exactly.
printf '%s\n' 'the *plan* holds:' '' '1. first, `code`' '2. then __this__' '' '> a quote' \
    'two soft-broken' 'lines stay two' >"$work/note"
head -c 60000 /dev/zero | tr '\0' a >"$work/long"
{ cat "$work/long"; echo; cat "$work/long"; } >"$work/two-long-lines"
if start "markdown offered first"; then
    for box in plain cipher; do
        for route in ctrl+v menu middle; do
            selection=$([ "$route" = middle ] && echo PRIMARY || echo CLIPBOARD)
            for text in note two-long-lines; do
                empty "$box"
                offer "$selection" "$work/$text" --markdown "$work/$text"
                paste_by "$box" "$route"
                copy_out "$box" "$work/pasted"
                if cmp -s "$work/pasted" "$work/$text"; then
                    pass "$box box, $route, $text: the $(bytes "$work/$text") bytes offered are the box's text"
                else
                    fail "$box box, $route, $text: $(bytes "$work/$text") bytes offered, $(bytes "$work/pasted") copied back"
                fi
            done
        done
    done
    running || fail "the program ended with status $status"
fi

# --- Characters a conversion could change: no-break spaces, a line separator, tabs, a leading byte order
# mark. Pasted in and copied back out they are the same bytes, and an encryption holds them too.
printf '\xef\xbb\xbfa\xc2\xa0b\tc\xe2\x80\xa8d\xc2\xa0\xc2\xa0e\xe2\x80\xafz\n\tf\xc2\xa0g\t\n' >"$work/exact"
if start "no-break spaces, U+2028, tabs and a byte order mark"; then
    for box in plain cipher; do
        empty "$box"
        offer CLIPBOARD "$work/exact"
        paste_by "$box" ctrl+v
        copy_out "$box" "$work/pasted"
        cmp -s "$work/pasted" "$work/exact" &&
            pass "$box box: the $(bytes "$work/exact") bytes pasted in are the bytes copied out" ||
            fail "$box box: $(od -An -tx1 "$work/exact" | tr -d '\n') in, $(od -An -tx1 "$work/pasted" | tr -d '\n') out"
    done
    keys alt+e
    sleep 0.5
    copy_out cipher "$work/armour"
    if "$read_message" lanterns <"$work/armour" >"$work/opened"; then
        sed 's/$/\r/' "$work/exact" | cmp -s - "$work/opened" &&
            pass "the armour holds the same characters, each line break as CR LF" ||
            fail "the armour holds $(od -An -tx1 "$work/opened" | tr -d '\n')"
    else
        fail "the armour could not be opened"
    fi
    running || fail "the program ended with status $status"
fi

# --- A leading byte order mark and a trailing NUL, offered in every UTF-8 form at once and in each alone (as
# programs do that know only UTF8_STRING): pasted by key and by middle click, they arrive, and are copied
# back out as they came.
printf '\xef\xbb\xbfa\xc2\xa0b\n\tc\x00' >"$work/marked"
if start "a byte order mark first and a NUL last, in each UTF-8 form"; then
    for form in all UTF8_STRING 'text/plain;charset=utf-8'; do
        only=()
        [ "$form" = all ] || only=(--only "$form")
        for box in plain cipher; do
            for route in ctrl+v middle; do
                empty "$box"
                offer "$([ "$route" = middle ] && echo PRIMARY || echo CLIPBOARD)" "$work/marked" "${only[@]}"
                paste_by "$box" "$route"
                copy_out "$box" "$work/pasted"
                arrived "$box box, $route, $form offered" "$work/marked" "$work/pasted"
            done
        done
    done
    # From this window into a second one: the copy of one is the paste of the other.
    empty plain
    offer CLIPBOARD "$work/marked"
    paste_by plain ctrl+v
    stop "$owner_pid"
    owner_pid=
    keys alt+p ctrl+a ctrl+c
    first_pid=$program_pid
    if start "a second window pastes the first one's copy"; then
        empty cipher
        paste_by cipher ctrl+v
        copy_out cipher "$work/pasted"
        arrived "from one window into another" "$work/marked" "$work/pasted"
        running || fail "the second window's program ended with status $status"
    fi
    program_pid=$first_pid
    first_pid=
    running || fail "the program ended with status $status"
fi

end_checks
