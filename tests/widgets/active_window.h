// SPDX-License-Identifier: MIT
#pragma once
// Waiting for the window to become the active one, as the window manager or compositor makes it.

#include <QApplication>
#include <QTest>
#include <QWidget>

// True once the window is the application's active window, and so holds the keyboard focus, within five
// seconds. Qt's own qWaitForWindowActive gives up at once where a program may not activate its own windows,
// as under Wayland, and waits only for the window to be shown; there the compositor activates a new window,
// and gives the activation back when a message box closes, a moment later. Nor is isActiveWindow() enough
// there: it is true as soon as the window is told that it is activated, before the keyboard enters it.
inline bool WaitUntilActive(const QWidget& window) {
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000);
}
