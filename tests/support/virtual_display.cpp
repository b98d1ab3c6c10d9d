// SPDX-License-Identifier: MIT
#include "tests/support/virtual_display.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QTest>

#include <unistd.h>

// Gives tests a display of their own and runs X clients against it. StartVirtualDisplay tries the
// allowed display numbers in turn until one Xvfb reports its number through a pipe; the name it
// returns is what RunClient puts in a client's DISPLAY.
QString StartVirtualDisplay(QProcess& xvfb) {
    QStringList numbers = qEnvironmentVariable("HUSHFOLD_TEST_DISPLAYS").split(u' ', Qt::SkipEmptyParts);
    // One empty entry makes the loop run once with no number given, so Xvfb picks.
    if (numbers.isEmpty())
        numbers.append(QString());
    for (const QString& wanted : numbers) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return {};
        QStringList arguments{QStringLiteral("-displayfd"), QString::number(pipeFds[1]),   QStringLiteral("-screen"),
                              QStringLiteral("0"),          QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")};
        if (!wanted.isEmpty())
            arguments.prepend(u':' + wanted);
        xvfb.start(QStringLiteral("Xvfb"), arguments);
        // With this write end still open, the read below would never see end of file when Xvfb
        // exits without a number.
        close(pipeFds[1]);
        QByteArray number;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (!number.isEmpty())
            return u':' + QString::fromLatin1(number);
        // The same QProcess can start again only once the failed server has ended.
        xvfb.waitForFinished();
    }
    return {};
}

QString RunClient(const QString& display, const QString& client, const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(client, arguments);
    const bool done = tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    // qFail records the failure without leaving this function, so the caller still gets the
    // output.
    if (!done)
        QTest::qFail(
            qPrintable(QStringLiteral("%1 %2 failed: %3")
                           .arg(client, arguments.join(u' '), QString::fromLocal8Bit(tool.readAllStandardError()))),
            __FILE__, __LINE__);
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}
