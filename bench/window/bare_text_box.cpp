// SPDX-License-Identifier: MIT
// The yardstick of the start-up benchmark: the least a Qt program does to show one plain text box.

#include <QApplication>
#include <QPlainTextEdit>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QPlainTextEdit box;
    box.resize(851, 408); // the Hushfold window's size, so that both first paints cover as many pixels
    box.show();
    return QApplication::exec();
}
