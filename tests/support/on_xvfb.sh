#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program on a private Xvfb display, started as every test script starts one (xvfb.sh):
#   on_xvfb.sh COMMAND [ARGUMENT...]
# The command finds the display in DISPLAY; the status is the command's, or 1 when no X server started.
set -uo pipefail
work=$(mktemp -d)
xvfb_pid=
. "$(dirname "$0")/xvfb.sh"
trap 'stop "$xvfb_pid"; rm -rf "$work"' EXIT
start_xvfb "$work" -screen 0 1024x768x24 || { echo "Xvfb did not start" >&2; exit 1; }
"$@"
