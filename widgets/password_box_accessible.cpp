// SPDX-License-Identifier: MIT
#include "widgets/password_box_accessible.h"

#include "widgets/password_box.h"

#include <algorithm>

// Presents a PasswordBox to assistive technology as editable text whose characters stay hidden.
// Create() makes the interface, and interface_cast() hands out its text and editable-text sides.
// Queries read the box's live state, with nothing cached here; selection and caret calls go
// straight to the box. The changes to the value, from setText(), deleteText(), insertText() and
// replaceText(), turn their offsets into a place and a length and go through PasswordBox::Edit(),
// measured against characterCount().
PasswordBoxAccessible::PasswordBoxAccessible(PasswordBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

QAccessibleInterface* PasswordBoxAccessible::Create(const QString& className, QObject* object) {
    // The names must match exactly; a null result leaves the object to other factories.
    if (className != QLatin1String(PasswordBox::staticMetaObject.className()))
        return nullptr;
    auto* box = qobject_cast<PasswordBox*>(object);
    return box ? new PasswordBoxAccessible(box) : nullptr;
}

PasswordBox* PasswordBoxAccessible::box() const { return static_cast<PasswordBox*>(widget()); }

QString PasswordBoxAccessible::text(QAccessible::Text t) const {
    QString text;
    // A value of five characters reads as "*****". Under NoEcho even the length is withheld, and
    // the text stays empty for the fallbacks below.
    if (t == QAccessible::Value && box()->echoMode() != QLineEdit::NoEcho)
        text = QString(characterCount(), u'*');
    if (text.isEmpty())
        text = QAccessibleWidget::text(t);
    if (text.isEmpty() && t == QAccessible::Description)
        text = box()->placeholderText();
    return text;
}

void PasswordBoxAccessible::setText(QAccessible::Text t, const QString& text) {
    // A new value replaces the whole range, from 0 to the current length.
    if (t == QAccessible::Value)
        box()->Edit(0, characterCount(), text);
    else
        QAccessibleWidget::setText(t, text);
}

QAccessible::State PasswordBoxAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    if (box()->isReadOnly())
        state.readOnly = true;
    // Any echo mode but Normal counts, NoEcho included.
    if (box()->echoMode() != QLineEdit::Normal)
        state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

void* PasswordBoxAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The casts matter: with several base classes, each interface sits at its own address, and a
    // plain `this` returned as void* would point to the wrong one.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void PasswordBoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // A line edit has one selection at most, so any index but 0 gets the empty range 0 to 0.
    if (selectionIndex != 0)
        return;
    *startOffset = box()->selectionStart();
    *endOffset = *startOffset + box()->selectionLength();
}

int PasswordBoxAccessible::selectionCount() const { return box()->hasSelectedText() ? 1 : 0; }

void PasswordBoxAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void PasswordBoxAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        box()->deselect();
}

void PasswordBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // The box takes a length, not an end: offsets 2 and 5 select 3 characters from 2.
    if (selectionIndex == 0)
        box()->setSelection(startOffset, endOffset - startOffset);
}

int PasswordBoxAccessible::cursorPosition() const { return box()->cursorPosition(); }

void PasswordBoxAccessible::setCursorPosition(int position) { box()->setCursorPosition(position); }

// No character is ever given, nor a place or a size that would tell one.
QString PasswordBoxAccessible::text(int, int) const { return QString(); }

QString PasswordBoxAccessible::textBeforeOffset(int, QAccessible::TextBoundaryType, int* startOffset,
                                                int* endOffset) const {
    *startOffset = *endOffset = -1;
    return QString();
}

QString PasswordBoxAccessible::textAfterOffset(int, QAccessible::TextBoundaryType, int* startOffset,
                                               int* endOffset) const {
    *startOffset = *endOffset = -1;
    return QString();
}

QString PasswordBoxAccessible::textAtOffset(int, QAccessible::TextBoundaryType, int* startOffset,
                                            int* endOffset) const {
    *startOffset = *endOffset = -1;
    return QString();
}

QRect PasswordBoxAccessible::characterRect(int) const { return QRect(); }

QString PasswordBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return QString();
}

// The line edit's length, that of its stand-ins, is the password's.
int PasswordBoxAccessible::characterCount() const { return static_cast<int>(box()->QLineEdit::text().size()); }

// The point comes in screen coordinates, while the box looks places up in its own.
int PasswordBoxAccessible::offsetAtPoint(const QPoint& point) const {
    return box()->cursorPositionAt(box()->mapFromGlobal(point));
}

// The order decides where the caret stays: at startIndex, after a visit to endIndex.
void PasswordBoxAccessible::scrollToSubstring(int startIndex, int endIndex) {
    box()->setCursorPosition(endIndex);
    box()->setCursorPosition(startIndex);
}

void PasswordBoxAccessible::deleteText(int startOffset, int endOffset) {
    // QString::remove(): a negative place counts from the end; a place outside, or no length, removes nothing.
    const qsizetype size = characterCount();
    // With 10 characters, a start of -3 becomes place 7.
    const qsizetype at = startOffset < 0 ? startOffset + size : startOffset;
    // Taken from the raw offsets, before the wrap: -3 to -1 gives 2, and removes places 7 and 8.
    // The widening comes before the subtraction, so that distant offsets don't overflow an int.
    const qsizetype count = qsizetype{endOffset} - startOffset;
    // A range that removes nothing still calls Edit(), with an empty change.
    if (at < 0 || at >= size || count <= 0)
        box()->Edit(0, 0, QStringView());
    else
        box()->Edit(at, std::min(count, size - at), QStringView());
}

void PasswordBoxAccessible::insertText(int offset, const QString& text) {
    // QString::insert(): a negative place inserts nothing, one past the end is reached with spaces.
    if (offset < 0 || text.isEmpty())
        box()->Edit(0, 0, QStringView());
    else
        box()->Edit(offset, 0, text);
}

void PasswordBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    // QString::replace(): a place outside replaces nothing, a length past the end stops there.
    const qsizetype size = characterCount();
    // With 10 characters, 8 to 20 gives min(12, 2) = 2. A start of 10 gives at most 0, so the text
    // is appended; a start past the end makes the count negative.
    const qsizetype count = std::min(qsizetype{endOffset} - startOffset, size - startOffset);
    if (startOffset < 0 || startOffset > size || count < 0)
        box()->Edit(0, 0, QStringView());
    else
        box()->Edit(startOffset, count, text);
}
