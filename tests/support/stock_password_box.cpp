// SPDX-License-Identifier: MIT
// A stock password box, the toolkit's own line edit in password mode, for tests that compare the program's box
// with it from outside:
//   stock_password_box TEXT
// Its window holds the box, named "Password" and holding TEXT (UTF-8). At start and each time its text
// changes, the text is written on standard output as one line: its UTF-16 units in hexadecimal, four digits each, so
// that a test sees exactly what any edit made of it, half a surrogate pair included.

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: stock_password_box TEXT\n", stderr);
        return 2;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Stock password box"));
    auto* box = new QLineEdit(&window);
    box->setEchoMode(QLineEdit::Password);
    box->setAccessibleName(QStringLiteral("Password"));
    box->setText(QString::fromUtf8(argv[1]));
    (new QVBoxLayout(&window))->addWidget(box);
    const auto write = [](const QString& text) {
        for (const QChar unit : text)
            std::printf("%04x", unit.unicode());
        std::printf("\n");
        std::fflush(stdout);
    };
    write(box->text());
    QObject::connect(box, &QLineEdit::textChanged, write);
    window.show();
    return QApplication::exec();
}
