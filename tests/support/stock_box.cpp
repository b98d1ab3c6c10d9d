// SPDX-License-Identifier: MIT
// A stock box, the toolkit's own line edit in password mode or its own plain text edit, for tests that compare
// the program's boxes with it from outside:
//   stock_box password|plaintext TEXT
// Its window holds the box, named "Password" or "Plaintext" and holding TEXT (UTF-8). At start and each time
// its text changes, the text is written on standard output as one line: its UTF-16 units in hexadecimal, four
// digits each, so that a test sees exactly what any edit made of it, half a surrogate pair included.

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

void Write(const QString& text) {
    for (const QChar unit : text)
        std::printf("%04x", unit.unicode());
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool password = argc == 3 && std::strcmp(argv[1], "password") == 0;
    if (argc != 3 || (!password && std::strcmp(argv[1], "plaintext") != 0)) {
        std::fputs("usage: stock_box password|plaintext TEXT\n", stderr);
        return 2;
    }
    const QString text = QString::fromUtf8(argv[2]);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Stock box"));
    QWidget* box = nullptr;
    if (password) {
        auto* line = new QLineEdit(&window);
        line->setEchoMode(QLineEdit::Password);
        line->setAccessibleName(QStringLiteral("Password"));
        line->setText(text);
        Write(line->text());
        QObject::connect(line, &QLineEdit::textChanged, Write);
        box = line;
    } else {
        auto* edit = new QPlainTextEdit(&window);
        edit->setAccessibleName(QStringLiteral("Plaintext"));
        edit->setPlainText(text);
        Write(edit->toPlainText());
        QObject::connect(edit, &QPlainTextEdit::textChanged, [edit] { Write(edit->toPlainText()); });
        box = edit;
    }
    (new QVBoxLayout(&window))->addWidget(box);
    window.show();
    return QApplication::exec();
}
