// SPDX-License-Identifier: MIT
#pragma once
// The window's plaintext and ciphertext boxes: plain text in and out, exactly, in lines that never grow past a
// given length, whichever way the text comes in.

#include "bridge/clipboard.h"
#include "widgets/quiet_plain_text_edit.h"

#include <QTextCursor>

#include <limits>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class QTextBlock;

// A paste or a drop inserts the plain text of its source, taken from it once, and a copy (to the clipboard,
// the selection or a drag) is the program's plain copy of the selected characters as the box holds them,
// each line break as a line feed: what goes in and out is what Encrypt takes.
//
// The toolkit lays out each line of a box whole: a line long enough ends the program inside that layout, and
// long before, it stalls the window. The box refuses any edit that would leave a line longer than its limit
// and keeps the text it had. A paste or a drop is measured before it goes in. A key, an input method or the
// context menu changes little at a time: where the lines it could touch, with what it adds, might pass the
// limit, its edit runs as an undo step of its own, which is taken back if a line did pass. An input method's
// preedit, laid out in the caret's line (where the event's Selection attribute puts the caret), is measured
// with that line once the commit is in.
class TextBox : public QuietPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBox(Copied kind, QWidget* parent = nullptr);

    void setLineLimit(int characters) { lineLimit_ = characters; }
    int lineLimit() const { return lineLimit_; }

    // Whether `text` in place of the cursor's selection keeps every line within the limit, for an edit that
    // comes from outside the box's own routes (assistive technology). Where it does not, the warning follows
    // once control is back in the event loop: the caller waits for its answer.
    bool Admits(const QTextCursor& cursor, QStringView text);

signals:
    // An edit was refused: it would have made a line of `length` characters.
    void lineTooLong(qsizetype length);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Key(QKeyEvent* event);
    qsizetype Reach(const QTextCursor& cursor, qsizetype added) const;
    qsizetype Reach(const QInputMethodEvent& event) const;
    QTextBlock PreeditBlock(const QInputMethodEvent& event) const;
    qsizetype LongestLineWith(const QTextCursor& cursor, QStringView text) const;
    template <typename Edit> bool Guarded(Edit edit);
    qsizetype LongestChangedLine() const;

    const Copied kind_;
    int lineLimit_ = std::numeric_limits<int>::max();
    // While an edit is guarded: the span of the text that changed (none while changedTo_ is -1), and the
    // longest line of a paste or drop refused meanwhile (0 for none), whose message waits for the edit's end.
    bool guarding_ = false;
    int changedFrom_ = 0;
    int changedTo_ = -1;
    qsizetype refused_ = 0;
};
