// SPDX-License-Identifier: MIT
#pragma once
// Answers the window's modal message boxes in tests: records what each showed and presses its OK button.

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>
#include <QTimer>

// What a message box showed, and the watched box's exact text at that moment.
struct Shown {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QString title;
    QList<QMessageBox::StandardButton> buttons;
    bool modal = false;
    QString watchedWhileShown;
};

// While it lives, answers every modal message box. A watched box (the plaintext box, say) shows whether a
// handler changed it before its message.
class Answerer : public QObject {
public:
    explicit Answerer(const QPlainTextEdit* watched = nullptr) : watched_(watched) {
        connect(&timer_, &QTimer::timeout, this, &Answerer::Answer);
        timer_.start(0);
    }

    QList<Shown> shown;

private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Shown s;
        s.text = box->text();
        s.icon = box->icon();
        s.format = box->textFormat();
        s.title = box->windowTitle();
        for (QAbstractButton* button : box->buttons())
            s.buttons << box->standardButton(button);
        s.modal = box->isModal();
        if (watched_)
            s.watchedWhileShown = watched_->document()->toRawText();
        shown << s;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    const QPlainTextEdit* watched_;
    QTimer timer_;
};
