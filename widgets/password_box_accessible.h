// SPDX-License-Identifier: MIT
#pragma once
// What assistive technology (screen readers, on-screen keyboards, dictation tools) sees of a password box,
// and how it edits one.
//
// It reads as the toolkit's own accessible line edit in password mode reads: the password text role, the
// box's name, the password's length, and no character. Its edits reach the password itself: the toolkit's
// interface would set the text of the line edit underneath, which holds stand-ins alone, and leave the box
// unable to tell what was meant. Each edit here changes the password over the range the toolkit's interface
// changes on a stock box (QString's rules for remove, insert and replace, a negative place and a place past
// the end included), then sets the whole text again as it does; the box's length rule applies as to typing.
// Two deviations, where the toolkit's interface is at fault: a replacement whose range ends before it starts
// changes nothing (the toolkit's would repeat characters), and a read-only box takes no edit (the toolkit's
// would be edited). Cut and copy give no character either, so the desktop bridge puts none on the clipboard.

#include <QAccessibleWidget>

class PasswordBox;

class PasswordBoxAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit PasswordBoxAccessible(PasswordBox* box);

    // For QAccessible::installFactory(): this interface for every password box, none for anything else.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    PasswordBox* box() const;
};
