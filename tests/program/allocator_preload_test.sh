#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program under the allocators and the malloc debugging a packager or a user may preload:
#   allocator_preload_test.sh PROGRAM SELECTION-READER CLOSE-WINDOW
# Each run starts the program on a private Xvfb display with a session bus, a window manager (xfwm4) and a
# clipboard manager (xfsettingsd), types a plaintext and a password, encrypts, reads the armour through the
# clipboard with another X11 client, empties the plaintext box, decrypts, reads the plaintext back the same
# way, copies the armour last (so that the clipboard manager is handed it at close), closes the window as a
# window manager does and looks at the exit status. Every check is reported; the status is 1 when any failed.
set -uo pipefail
program=$1 reader=$2 closer=$3

work=$(mktemp -d)
xvfb_pid= program_pid= bus_pid= xfwm4_pid= xfsettingsd_pid=
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/program.sh"
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/x11_window.sh"
. "$(dirname "$0")/../support/xfce.sh"
cleanup() {
    stop "$program_pid"
    # The desktop's helpers are ended for good within seconds, whatever they are doing.
    local helpers=($xfsettingsd_pid $xfwm4_pid $bus_pid) pid
    kill "${helpers[@]}" 2>/dev/null
    for pid in "${helpers[@]}"; do
        timeout 5 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" -screen 0 1024x768x24 || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-system
mkdir -p "$XDG_CONFIG_HOME"
# A session bus, as a desktop has: xfsettingsd keeps its settings through it, and without one the toolkit's D-Bus
# library forks to start one, a fork in which glibc's malloc debugging can leave the child waiting forever on
# a lock that another thread held (with or without the program's wipe).
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
bus_pid=$!
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
start_xfwm4 "$work" || { echo "xfwm4 did not come up" >&2; exit 1; }
start_xfsettingsd "$work" "$reader" || { echo "xfsettingsd did not come up" >&2; exit 1; }

# Copies the box that the access key selects and reads the copy back as another program pastes it.
copy_of() {
    keys "$1" ctrl+a ctrl+c
    sleep 0.5
    "$reader" CLIPBOARD UTF8_STRING
}

plaintext='Under every allocator the same: 1234 zebras, ein Fass voll Bier.'
password='preloaded lanterns'
rows=(
    'no preload|'
    'jemalloc|LD_PRELOAD=libjemalloc.so.2'
    'glibc malloc debugging|LD_PRELOAD=libc_malloc_debug.so.0 MALLOC_CHECK_=3'
)
for entry in "${rows[@]}"; do
    run=${entry%%|*}
    read -ra preload <<<"${entry#*|}"
    env "${preload[@]}" "$program" &
    program_pid=$!
    if ! find_window; then
        if [ -n "$program_pid" ]; then
            fail "the window did not appear within 30 seconds"
            stop "$program_pid"
        else
            fail "the window did not appear: the program ended with status $status"
        fi
        program_pid=
        continue
    fi
    pass "the window appears"
    keys alt+p ctrl+a
    xdotool type --delay 10 -- "$plaintext"
    keys alt+w ctrl+a
    xdotool type --delay 10 -- "$password"
    keys alt+e
    armour=$(copy_of alt+c)
    if [[ $armour == "-----BEGIN HUSHFOLD-----"*"-----END HUSHFOLD-----" ]]; then
        pass "Encrypt gives an armour"
    else
        fail "Encrypt gives no armour: ${armour:0:60}"
    fi
    keys alt+p ctrl+a Delete alt+d
    decrypted=$(copy_of alt+p)
    [ "$decrypted" = "$plaintext" ] && pass "Decrypt gives the plaintext back" ||
        fail "Decrypt gives '${decrypted:0:60}'"
    copy_of alt+c >/dev/null
    "$closer" "$window"
    check_exit 20
done

end_checks
