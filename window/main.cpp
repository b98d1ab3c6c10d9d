// SPDX-License-Identifier: MIT
// The program: the Hushfold window and the toolkit's event loop.

#include "window/frmHushfold.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <sys/prctl.h>

namespace {

// The program prints nothing, Qt's own warnings included.
void DiscardMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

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
    qInstallMessageHandler(DiscardMessage);

    QApplication app(argc, argv);
    // The desktop entry's name: compositors and task bars match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.hushfold.Hushfold"));
    QApplication::setWindowIcon(ProgramIcon());
    frmHushfold window;
    window.show();
    return app.exec();
}
