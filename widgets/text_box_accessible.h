// SPDX-License-Identifier: MIT
#pragma once
// What assistive technology (screen readers, on-screen keyboards, dictation tools) sees of the plaintext and
// ciphertext boxes, and how it edits them.
//
// Every question is answered by the toolkit's own interface for the box, a plain text edit's (see
// StockAccessible): role, name, state, the text, offsets, caret, selection, character rectangles and
// attributes. Its edits change the text as the toolkit's interface would (the same cursor operations over the
// same range), but go through the box's line limit first: the toolkit's would put a line of any length in the
// box. An edit that would pass the limit changes nothing, and the box's warning follows once the call has
// returned. An offset outside the text is passed over as the toolkit's cursor passes over it, without its
// warning.

#include "widgets/stock_accessible.h"

class QTextCursor;
class TextBox;

class TextBoxAccessible : public StockAccessible {
public:
    // For QAccessible::installFactory(): this interface for every text box, none for anything else.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    void setText(QAccessible::Text t, const QString& text) override;
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    TextBoxAccessible(TextBox* box, QAccessibleInterface* stock);

    QTextCursor Range(int startOffset, int endOffset) const;

    TextBox* const box_;
};
