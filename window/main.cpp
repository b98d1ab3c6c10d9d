// SPDX-License-Identifier: MIT
// The program: the Hushfold window and the toolkit's event loop.

#include "window/frmHushfold.h"

#include <QApplication>

#include <sys/prctl.h>

namespace {

// The program prints nothing, Qt's own warnings included.
void DiscardMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char* argv[]) {
    // No core file and no same-user debugger attach can read the texts held in memory.
    prctl(PR_SET_DUMPABLE, 0);
    qInstallMessageHandler(DiscardMessage);

    QApplication app(argc, argv);
    frmHushfold window;
    window.show();
    return app.exec();
}
