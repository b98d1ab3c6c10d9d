// SPDX-License-Identifier: MIT
#pragma once
// A password box whose characters the toolkit never holds.
//
// The line edit underneath is in password mode and edits stand-ins: one for each UTF-16 unit of the password,
// a surrogate pair where the password has one. So its caret, selection, mask, keys, undo (which in password
// mode only clears the line) and accessibility work as in any line box, while its edit history, its layout and
// the text it reports hold nothing but stand-ins. The password itself lives in a buffer that is wiped whenever
// it changes. Every way text comes in (typed keys, the input method, paste, middle click, drop, the context
// menu) goes through this box, which enters the real characters in its buffer and the stand-ins in the line
// edit; a paste or a drop enters the text that the bridge takes from its source (bridge/clipboard.h). A
// removal the line edit makes itself is followed by the caret's place and the length it lost.

#include "secret/secret_text.h"

#include <QClipboard>
#include <QLineEdit>

#include <utility>

class PasswordBox : public QLineEdit {
    Q_OBJECT

public:
    explicit PasswordBox(QWidget* parent = nullptr);

    // The password itself, in the box's own secret storage: valid until the box next changes.
    std::u16string_view password() const { return password_.view(); }
    // A new password in place of the old. One longer than maxLength() is not taken: the box ends empty, and
    // false is returned.
    bool setPassword(QStringView password);
    // QLineEdit's text is the stand-ins alone, and a text set there puts the line edit out of step with the
    // password, which empties the box. A call through this class that meant the password does not compile.
    QString text() const = delete;
    void setText(const QString&) = delete;

    // An edit from assistive technology (see PasswordBoxAccessible): `count` units from `at` become `text`, a
    // place past the end being reached with spaces first, and then the whole text is set again, which puts
    // the caret at the end and drops the selection, as the toolkit's edit of a stock box does. A password that
    // would grow past maxLength() is refused as a typed one is, the box left empty; its tooLong() comes once
    // the event loop runs again, since the caller waits for an answer meanwhile. A read-only box takes nothing,
    // nor does a range that is not within the password. False when nothing was taken.
    bool Edit(qsizetype at, qsizetype count, QStringView text);

signals:
    // A typed, pasted or dropped text, or an accessibility edit, would have made the password `length` units
    // long, past maxLength(): it was not taken, and the box is empty.
    void tooLong(qsizetype length);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // An insertion the line edit is about to make of the stand-ins for `text` over `count` units from `at`.
    struct Pending {
        qsizetype at = 0;
        qsizetype count = 0;
        QString text;
    };

    void Paste(QClipboard::Mode mode);
    std::pair<qsizetype, qsizetype> Target() const;
    // Puts `text` over the selection, or at the caret; false when the password would grow too long.
    bool Insert(QStringView text);
    bool Fits(qsizetype length, Qt::ConnectionType warning = Qt::DirectConnection);
    void Follow();
    void Empty();

    SecretText password_;
    Pending pending_;
    bool pendingSet_ = false;
    bool entering_ = false; // the line edit is being given stand-ins by this box
};
