#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs accessible_edits_test.py where a screen reader would find the program: a private X display with a
# window manager (xfwm4), a session bus of its own with the accessibility bus on it, accessibility switched
# on as assistive technology switches it on:
#   accessible_edits_test.sh PROGRAM STOCK-BOX READ-MESSAGE SELECTION-OWNER SELECTION-READER
set -uo pipefail
here=$(dirname "$0")
work=$(mktemp -d)
xvfb_pid=
. "$here/../support/xvfb.sh"
trap 'stop "$xvfb_pid"; rm -rf "$work"' EXIT

start_xvfb "$work" -screen 0 1280x800x24 || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
# The user's settings stay out; the test writes the program's own.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-system XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"

dbus-run-session -- bash -c '
    xfwm4 --compositor=off >/dev/null 2>&1 &
    wm=$!
    # What a screen reader does on starting: the toolkit then serves the accessibility bus.
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
    /usr/bin/python3 "$0" "$@" "'"$work"'"
    status=$?
    kill $wm
    exit $status' "$here/accessible_edits_test.py" "$@" 2>&1 | grep --line-buffered -v -e "^dbus-daemon\[" -e "xfconfd-CRITICAL" -e "^$" -e "^SpiRegistry daemon"
exit "${PIPESTATUS[0]}"
