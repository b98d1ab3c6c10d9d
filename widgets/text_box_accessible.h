// SPDX-License-Identifier: MIT
#pragma once
// What assistive technology (screen readers, on-screen keyboards, dictation tools) sees of the plaintext and
// ciphertext boxes, and how it edits them.
//
// It reads as the toolkit's own accessible plain text edit reads: role, name, the text, offsets, caret,
// selection, character rectangles and attributes. Its edits change the text as the toolkit's interface would
// (the same cursor operations over the same range), but go through the box's line limit first: the
// toolkit's would put a line of any length in the box, and its class is not exported to build upon. An edit
// that would pass the limit changes nothing, and the box's warning follows once the call has returned. An
// offset outside the text is passed over as the toolkit's cursor passes over it, without its warning.

#include <QAccessibleWidget>

class QTextCursor;
class TextBox;

class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit TextBoxAccessible(TextBox* box);

    // For QAccessible::installFactory(): this interface for every text box, none for anything else.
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
    TextBox* box() const;
    QTextCursor Range(int startOffset, int endOffset) const;
    QPoint ScrollPosition() const;
};
