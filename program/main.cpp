// SPDX-License-Identifier: MIT
// The program: the Hushfold window and the toolkit's event loop.

#include "widgets/frmHushfold.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QThreadPool>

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

// Gives the program its icon once the window has painted its first frame. Reading the renderings (with the scan
// of the image plugins that any image reading makes) and handing them to the window system would otherwise
// come before that frame. The task bar's entry takes the icon when it comes, under X11 from the window's
// property; a Wayland compositor finds it through the desktop entry's name.
class IconAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the frame is handed to the window system when the paint returns.
            QMetaObject::invokeMethod(this, [] { QApplication::setWindowIcon(ProgramIcon()); }, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    // No core file and no same-user debugger attach can read the texts held in memory.
    prctl(PR_SET_DUMPABLE, 0);
    qInstallMessageHandler(ReportNoDisplay);
    // Everything the toolkit and fontconfig do runs on this thread: the toolkit's session bus and its font
    // configuration are made for it, on first use, by the toolkit itself.
    QApplication app(argc, argv);
    qInstallMessageHandler(DiscardMessage);
    // The toolkit's raster painter splits every fill of more than about a hundred lines over its global thread
    // pool and waits for the parts: the scroll bars' gradients, among others. At this window's size, starting
    // those threads and handing the parts over costs more than the fills save (bench/window/window_bench:
    // PaintWindow). One thread does the parts in turn; the codec has threads of its own.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The desktop entry's name: compositors and task bars match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.hushfold.Hushfold"));
    frmHushfold window;
    IconAfterFirstPaint icon;
    window.installEventFilter(&icon);
    window.show();
    return QApplication::exec();
}
