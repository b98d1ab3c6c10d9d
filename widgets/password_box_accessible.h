// SPDX-License-Identifier: MIT
#pragma once
// What assistive technology (screen readers, on-screen keyboards, dictation tools) sees of a password box,
// and how it edits one.
//
// Every question is answered by the toolkit's own interface for the box, a line edit's in password mode (see
// StockAccessible): the password text role, the box's name, the password's length, and no character, since
// the line edit underneath holds stand-ins alone. Its edits reach the password itself: the toolkit's
// interface would set the text of the line edit underneath, and leave the box unable to tell what was meant.
// Each edit here changes the password over the range the toolkit's interface changes on a stock box
// (QString's rules for remove, insert and replace, a negative place and a place past the end included), then
// sets the whole text again as it does; the box's length rule applies as to typing. Offsets are taken in
// 64-bit arithmetic, where the toolkit's interface would overflow: a selection's end is held to the text, as
// the toolkit holds it. Two deviations, where the toolkit's interface is at fault: a replacement whose range
// ends before it starts changes nothing (the toolkit's would repeat characters), and a read-only box takes no
// edit (the toolkit's would be edited). Cut and copy give no character either, so the desktop bridge puts
// none on the clipboard.

#include "widgets/stock_accessible.h"

class PasswordBox;

class PasswordBoxAccessible : public StockAccessible {
public:
    // For QAccessible::installFactory(): this interface for every password box, none for anything else.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    void setText(QAccessible::Text t, const QString& text) override;
    void addSelection(int startOffset, int endOffset) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    QRect characterRect(int offset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    PasswordBoxAccessible(PasswordBox* box, QAccessibleInterface* stock);

    qsizetype Size() const;

    PasswordBox* const box_;
};
