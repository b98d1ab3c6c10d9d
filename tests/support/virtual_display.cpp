// SPDX-License-Identifier: MIT
#include "tests/support/virtual_display.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// Runs the client as a child process in a copy of this program's environment with DISPLAY
// replaced, blocking until it ends.
QString RunClient(const QString& display, const QString& client, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(client, arguments);
    // waitForFinished is also false when the client could not start; the exit code means something
    // only after a normal exit, so that is tested first.
    const bool done = tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    // qFail records the failure but does not itself end the test function, so the caller still
    // gets whatever output came.
    if (!done)
        QTest::qFail(
            qPrintable(QStringLiteral("%1 %2 failed: %3")
                           .arg(client, arguments.join(u' '), QString::fromLocal8Bit(tool.readAllStandardError()))),
            __FILE__, __LINE__);
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}
