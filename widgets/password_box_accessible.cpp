// SPDX-License-Identifier: MIT
#include "widgets/password_box_accessible.h"

#include "widgets/password_box.h"

#include <algorithm>

PasswordBoxAccessible::PasswordBoxAccessible(PasswordBox* box, QAccessibleInterface* stock)
    : StockAccessible(stock), box_(box) {}

QAccessibleInterface* PasswordBoxAccessible::Create(const QString& className, QObject* object) {
    if (className != QLatin1String(PasswordBox::staticMetaObject.className()) || Asking(object))
        return nullptr;
    auto* box = qobject_cast<PasswordBox*>(object);
    QAccessibleInterface* const stock = box ? Stock(box) : nullptr;
    return stock && stock->textInterface() ? new PasswordBoxAccessible(box, stock) : nullptr;
}

// The line edit's length, that of its stand-ins, is the password's.
qsizetype PasswordBoxAccessible::Size() const { return box_->QLineEdit::text().size(); }

void PasswordBoxAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value)
        box_->Edit(0, Size(), text);
    else
        StockAccessible::setText(t, text);
}

void PasswordBoxAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

// As QLineEdit::setSelection() takes it: a start outside the text changes nothing, an end outside it stops at
// the text's end or start.
void PasswordBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    const qsizetype size = Size();
    if (selectionIndex != 0 || startOffset < 0 || startOffset > size)
        return;
    const qsizetype end = std::clamp<qsizetype>(endOffset, 0, size);
    box_->setSelection(startOffset, static_cast<int>(end - startOffset));
}

// The toolkit's interface reads the character up to offset + 1 in int: a place outside the text has no cell.
QRect PasswordBoxAccessible::characterRect(int offset) const {
    return offset >= 0 && offset < Size() ? StockAccessible::characterRect(offset) : QRect();
}

void PasswordBoxAccessible::deleteText(int startOffset, int endOffset) {
    // QString::remove(): a negative place counts from the end; a place outside, or no length, removes nothing.
    const qsizetype size = Size();
    const qsizetype at = startOffset < 0 ? startOffset + size : startOffset;
    const qsizetype count = qsizetype{endOffset} - startOffset;
    if (at < 0 || at >= size || count <= 0)
        box_->Edit(0, 0, QStringView());
    else
        box_->Edit(at, std::min(count, size - at), QStringView());
}

void PasswordBoxAccessible::insertText(int offset, const QString& text) {
    // QString::insert(): a negative place inserts nothing, one past the end is reached with spaces.
    if (offset < 0 || text.isEmpty())
        box_->Edit(0, 0, QStringView());
    else
        box_->Edit(offset, 0, text);
}

void PasswordBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    // QString::replace(): a place outside replaces nothing, a length past the end stops there.
    const qsizetype size = Size();
    const qsizetype count = std::min(qsizetype{endOffset} - startOffset, size - startOffset);
    if (startOffset < 0 || startOffset > size || count < 0)
        box_->Edit(0, 0, QStringView());
    else
        box_->Edit(startOffset, count, text);
}
