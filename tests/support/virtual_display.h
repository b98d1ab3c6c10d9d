// SPDX-License-Identifier: MIT
#pragma once
// A private Xvfb for a test program.

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts Xvfb in `xvfb` on a free display and returns its name (":N"), or an empty name when none started. The
// X server picks the number and writes it to a pipe. On a machine shared with other runs,
// HUSHFOLD_TEST_DISPLAYS names the numbers it may take; one in use makes it give up at once.
QString StartVirtualDisplay(QProcess& xvfb);

// Runs an X client on the display and returns what it printed. A client that fails, or takes more than 30
// seconds, fails the test.
QString RunClient(const QString& display, const QString& client, const QStringList& arguments);
