// SPDX-License-Identifier: MIT
// The program: the Hushfold window and the toolkit's event loop.

#include "window/frmHushfold.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

#include <sys/prctl.h>

namespace {

// The program prints nothing, Qt's own warnings included.
void DiscardMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// While the application starts, a fatal message means that no platform could open a display: say so in the
// one line the program ever prints, and end without the abort that would follow.
void ReportNoDisplay(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg)
        return;
    std::fputs("hushfold: no display could be opened; it needs a desktop session (DISPLAY or WAYLAND_DISPLAY)\n",
               stderr);
    std::_Exit(1);
}

// The icon from the renderings compiled in, one file per size: PNG needs no image plugin at run time.
QIcon ProgramIcon() {
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files))
        icon.addFile(file.filePath());
    return icon;
}

} // namespace

int main(int argc, char* argv[]) {
    // No core file and no same-user debugger attach can read the texts held in memory.
    prctl(PR_SET_DUMPABLE, 0);
    qInstallMessageHandler(ReportNoDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(DiscardMessage);
    // The desktop entry's name: compositors and task bars match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.hushfold.Hushfold"));
    QApplication::setWindowIcon(ProgramIcon());
    frmHushfold window;
    window.show();
    return app.exec();
}
