# SPDX-License-Identifier: MIT
# Parts of an Xfce desktop for a test script on a display of its own (start_xvfb first), on a session bus
# (they keep their settings behind one: dbus-run-session gives a script its own); sourced, then:
#   start_xfwm4 FOLDER           the window manager; sets xfwm4_pid
#   start_xfsettingsd FOLDER SELECTION-READER
#                                the settings daemon, which is also the clipboard manager; sets
#                                xfsettingsd_pid once it owns CLIPBOARD_MANAGER
# Each returns 1 when its program did not come up. What they print goes to FOLDER/NAME.log.
start_xfwm4() {
    xfwm4 --compositor=off --sm-client-disable >"$1/xfwm4.log" 2>&1 &
    xfwm4_pid=$!
    # It is running once it owns the screen's window manager selection; on a busy machine that takes seconds.
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    return 1
}

start_xfsettingsd() {
    xfsettingsd --disable-wm-check --sm-client-disable >"$1/xfsettingsd.log" 2>&1 &
    xfsettingsd_pid=$!
    # The reader's status 2 says that CLIPBOARD_MANAGER has no owner yet.
    for _ in $(seq 100); do
        "$2" CLIPBOARD_MANAGER TARGETS >/dev/null
        [ $? -ne 2 ] && return 0
        sleep 0.1
    done
    return 1
}
