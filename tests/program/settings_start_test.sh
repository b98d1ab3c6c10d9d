#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program started as a user starts it, with its settings file replaced by something that is no settings
# file: a FIFO without a writer, links to endless devices, a sparse file of gigabytes, a folder, a file past
# the size read and one without read permission.
#   settings_start_test.sh PROGRAM CLOSE-WINDOW
# Each run starts the program on a private Xvfb display under an address-space cap far below what reading
# such a file whole would take, waits for its window, reads its peak memory from /proc, closes the window as a
# window manager does and looks at the exit status. Every check is reported; the status is 1 when any failed.
# Xvfb takes a free display number, one of HUSHFOLD_TEST_DISPLAYS where that is set.
set -uo pipefail
program=$1 closer=$2

work=$(mktemp -d)
xvfb_pid= program_pid=
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/program.sh"
. "$(dirname "$0")/../support/xvfb.sh"
. "$(dirname "$0")/../support/x11_window.sh"
cleanup() {
    stop "$program_pid" "$xvfb_pid"
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" -screen 0 1024x600x24 || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb

# 1 GiB of address space: the program and its toolkit need a few hundred MiB; /dev/zero or a 2 GiB file
# read whole would not fit.
cap_kib=$((1024 * 1024))
# The most the program may hold at its peak with any of these files: what it holds with none, and a margin.
peak_max_kib=$((96 * 1024))

for run in fifo link-to-dev-zero link-to-dev-urandom sparse-2GiB folder past-the-size no-read-permission; do
    config=$work/$run
    file=$config/Hushfold/Hushfold.conf
    mkdir -p "$config/Hushfold"
    as_any_user=()
    case $run in
    fifo) mkfifo "$file" ;;
    link-to-dev-zero) ln -s /dev/zero "$file" ;;
    link-to-dev-urandom) ln -s /dev/urandom "$file" ;;
    sparse-2GiB) echo DemoPassword=odd >"$file" && truncate -s 2G "$file" ;;
    folder) mkdir "$file" ;;
    past-the-size) { echo DemoPassword=odd; head -c $((128 * 1024)) /dev/zero | tr '\0' '#'; } >"$file" ;;
    no-read-permission)
        echo DemoPassword=odd >"$file" && chmod 000 "$file"
        # A root's power to read any file is set aside, as an ordinary user has none.
        as_any_user=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
        ;;
    esac

    (ulimit -v "$cap_kib" && XDG_CONFIG_HOME=$config XDG_CONFIG_DIRS=$config exec "${as_any_user[@]}" "$program") &
    program_pid=$!
    if ! find_window; then
        fail "the window did not appear"
        stop "$program_pid"
        program_pid=
        continue
    fi
    pass "the window appears"
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$program_pid/status")
    if [ -n "$peak" ] && [ "$peak" -le "$peak_max_kib" ]; then
        pass "peak memory ${peak} KiB"
    else
        fail "peak memory ${peak:-unknown} KiB, more than $peak_max_kib"
    fi
    "$closer" "$window"
    check_exit 20
done

end_checks
