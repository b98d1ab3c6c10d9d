// SPDX-License-Identifier: MIT
#include "tests/support/virtual_display.h"

#include <QByteArray>
#include <QStringList>

#include <unistd.h>

QString StartVirtualDisplay(QProcess& xvfb) {
    QStringList numbers = qEnvironmentVariable("HUSHFOLD_TEST_DISPLAYS").split(u' ', Qt::SkipEmptyParts);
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
        close(pipeFds[1]);
        QByteArray number;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (!number.isEmpty())
            return u':' + QString::fromLatin1(number);
        xvfb.waitForFinished();
    }
    return {};
}
