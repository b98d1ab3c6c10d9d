// SPDX-License-Identifier: MIT
// What a window test can tell about a Wayland compositor without a seat, such as the headless weston that
// scripts/test starts: with no keyboard no window is ever activated, so no widget holds the focus and no
// shortcut fires, and with no data device there is no clipboard. Tests skip just those checks there.
#pragma once

#include <QGuiApplication>
#include <QWidget>

// True under Wayland when the shown window is not active, which only a seat can make it.
inline bool WaylandWithoutSeat(const QWidget& window) {
    return QGuiApplication::platformName() == QLatin1String("wayland") && !window.isActiveWindow();
}
