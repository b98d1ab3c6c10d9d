// SPDX-License-Identifier: MIT
#include "widgets/text_box_accessible.h"

#include "widgets/text_box.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// QTextCursor::setPosition() without its warning: a place outside the document leaves the cursor as it was.
void Place(QTextCursor& cursor, int position, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor) {
    // Qt counts the paragraph separator that ends the document, so "abc" has a count of 4 and
    // takes places 0 to 3; 3 is the place after the c, and 4 is passed over.
    if (position >= 0 && position < cursor.document()->characterCount())
        cursor.setPosition(position, mode);
}

} // namespace

TextBoxAccessible::TextBoxAccessible(TextBox* box, QAccessibleInterface* stock) : StockAccessible(stock), box_(box) {}

QAccessibleInterface* TextBoxAccessible::Create(const QString& className, QObject* object) {
    if (className != QLatin1String(TextBox::staticMetaObject.className()) || Asking(object))
        return nullptr;
    auto* box = qobject_cast<TextBox*>(object);
    QAccessibleInterface* const stock = box ? Stock(box) : nullptr;
    return stock && stock->textInterface() ? new TextBoxAccessible(box, stock) : nullptr;
}

void TextBoxAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t != QAccessible::Value)
        return StockAccessible::setText(t, text);
    if (box_->isReadOnly())
        return;
    QTextCursor all(box_->document());
    all.select(QTextCursor::Document);
    if (box_->Admits(all, text))
        box_->setPlainText(text);
}

// The box's cursor, its anchor moved to the start and its position to the end where those are in the text.
QTextCursor TextBoxAccessible::Range(int startOffset, int endOffset) const {
    QTextCursor cursor = box_->textCursor();
    Place(cursor, startOffset);
    Place(cursor, endOffset, QTextCursor::KeepAnchor);
    return cursor;
}

void TextBoxAccessible::deleteText(int startOffset, int endOffset) {
    QTextCursor cursor = Range(startOffset, endOffset);
    if (box_->Admits(cursor, QStringView()))
        cursor.removeSelectedText();
}

void TextBoxAccessible::insertText(int offset, const QString& text) {
    QTextCursor cursor = box_->textCursor();
    Place(cursor, offset);
    // An offset outside leaves the box's selection in the cursor, which the text then replaces.
    if (box_->Admits(cursor, text))
        cursor.insertText(text);
}

void TextBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    QTextCursor cursor = Range(startOffset, endOffset);
    if (!box_->Admits(cursor, text))
        return;
    cursor.removeSelectedText();
    cursor.insertText(text);
}
