// SPDX-License-Identifier: MIT
#pragma once
// X clients run on a test program's virtual display (tests/support/on_xvfb.sh starts it).

#include <QString>
#include <QStringList>

// Runs an X client on the display and returns what it printed. A client that fails, or takes more than 30
// seconds, fails the test.
QString RunClient(const QString& display, const QString& client, const QStringList& arguments);
