# SPDX-License-Identifier: MIT
# Parts of an Xfce desktop for a test script on a display of its own (start_xvfb first); sourced, then:
#   start_session_bus FOLDER     a D-Bus session bus (Xfce's programs keep their settings through it); sets
#                                DBUS_SESSION_BUS_ADDRESS and bus_pid
#   start_xfwm4 FOLDER           the window manager; sets xfwm4_pid
#   start_xfsettingsd FOLDER SELECTION-READER
#                                the settings daemon, which is also the clipboard manager; sets
#                                xfsettingsd_pid once it owns CLIPBOARD_MANAGER
# Each returns 1 when its program did not come up. Their settings stay in FOLDER, the user's out of reach;
# what they print goes to FOLDER/NAME.log.
start_session_bus() {
    local folder=$1
    export XDG_CONFIG_HOME=$folder/config XDG_CACHE_HOME=$folder/cache XDG_DATA_HOME=$folder/data
    rm -f "$folder/bus"
    dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$folder/bus" >"$folder/bus.log" 2>&1 &
    bus_pid=$!
    for _ in $(seq 100); do
        if [ -s "$folder/bus" ]; then
            export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$folder/bus")
            return 0
        fi
        sleep 0.1
    done
    return 1
}

start_xfwm4() {
    xfwm4 --compositor=off --sm-client-disable >"$1/xfwm4.log" 2>&1 &
    xfwm4_pid=$!
    # It is running once it owns the screen's window manager selection.
    for _ in $(seq 100); do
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
