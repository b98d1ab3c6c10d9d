// SPDX-License-Identifier: MIT
#include "widgets/stock_accessible.h"

namespace {

// The object Stock() is asking the toolkit about (accessibility runs in the window's thread alone).
const QObject* asking = nullptr;

} // namespace

// The query calls the installed factories before it returns, so the mark has to be set ahead of it
// and dropped after it. PasswordBoxAccessible::Create() shows the round trip: asked for a box, it
// calls Stock(), the query reaches Create() a second time for the same box, Asking() is then true
// and it returns null, and the search goes on to the toolkit's factory. The mark holds one object
// and goes back to null, not to an earlier value, so calls must not nest. The result can be null,
// which the caller must test.
QAccessibleInterface* StockAccessible::Stock(QObject* object) {
    asking = object;
    QAccessibleInterface* const stock = QAccessible::queryAccessibleInterface(object);
    asking = nullptr;
    return stock;
}

// Outside a query the mark is null, so a live object gives false and a null one true. During a
// query another object still gives false, and its factory answers as usual.
bool StockAccessible::Asking(const QObject* object) { return object == asking; }

// Both pointers are used from here on without a test, so a factory must check the interface and
// its textInterface() first, as PasswordBoxAccessible::Create() does.
StockAccessible::StockAccessible(QAccessibleInterface* stock) : stock_(stock), stockText_(stock->textInterface()) {}

bool StockAccessible::isValid() const { return stock_->isValid(); }
QObject* StockAccessible::object() const { return stock_->object(); }
QWindow* StockAccessible::window() const { return stock_->window(); }
QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
StockAccessible::relations(QAccessible::Relation match) const {
    return stock_->relations(match);
}
QAccessibleInterface* StockAccessible::focusChild() const { return stock_->focusChild(); }
QAccessibleInterface* StockAccessible::childAt(int x, int y) const { return stock_->childAt(x, y); }
QAccessibleInterface* StockAccessible::parent() const { return stock_->parent(); }
QAccessibleInterface* StockAccessible::child(int index) const { return stock_->child(index); }
int StockAccessible::childCount() const { return stock_->childCount(); }
int StockAccessible::indexOfChild(const QAccessibleInterface* child) const { return stock_->indexOfChild(child); }
// Two overloads share this name: this one asks the widget's interface, the one with offsets its
// text interface.
QString StockAccessible::text(QAccessible::Text t) const { return stock_->text(t); }
// PasswordBoxAccessible takes over Value and sends the other kinds of text here.
void StockAccessible::setText(QAccessible::Text t, const QString& text) { stock_->setText(t, text); }
QRect StockAccessible::rect() const { return stock_->rect(); }
QAccessible::Role StockAccessible::role() const { return stock_->role(); }
QAccessible::State StockAccessible::state() const { return stock_->state(); }
QColor StockAccessible::foregroundColor() const { return stock_->foregroundColor(); }
QColor StockAccessible::backgroundColor() const { return stock_->backgroundColor(); }
void StockAccessible::virtual_hook(int id, void* data) { stock_->virtual_hook(id, data); }

// The text interfaces are this one's, so that its edits are the ones made; any other (actions, and whatever
// a later toolkit adds) is the toolkit's own.
void* StockAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The base classes lie at different addresses within the object, and the caller casts the void
    // pointer straight back to the type it asked for, so the cast to that base must come first.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    // A caller then talks to the toolkit's object directly, past the overrides made here or in a
    // derived class.
    return stock_->interface_cast(t);
}

void StockAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    stockText_->selection(selectionIndex, startOffset, endOffset);
}
int StockAccessible::selectionCount() const { return stockText_->selectionCount(); }
// This reaches the toolkit's addSelection(), not this object's setSelection(), so a class that
// changes how selections are set must override both.
void StockAccessible::addSelection(int startOffset, int endOffset) { stockText_->addSelection(startOffset, endOffset); }
void StockAccessible::removeSelection(int selectionIndex) { stockText_->removeSelection(selectionIndex); }
void StockAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    stockText_->setSelection(selectionIndex, startOffset, endOffset);
}
int StockAccessible::cursorPosition() const { return stockText_->cursorPosition(); }
void StockAccessible::setCursorPosition(int position) { stockText_->setCursorPosition(position); }
QString StockAccessible::text(int startOffset, int endOffset) const { return stockText_->text(startOffset, endOffset); }
QString StockAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const {
    return stockText_->textBeforeOffset(offset, boundaryType, startOffset, endOffset);
}
QString StockAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const {
    return stockText_->textAfterOffset(offset, boundaryType, startOffset, endOffset);
}
QString StockAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                      int* endOffset) const {
    return stockText_->textAtOffset(offset, boundaryType, startOffset, endOffset);
}
int StockAccessible::characterCount() const { return stockText_->characterCount(); }
// The offset goes on unchecked; PasswordBoxAccessible tests the range before it calls this.
QRect StockAccessible::characterRect(int offset) const { return stockText_->characterRect(offset); }
int StockAccessible::offsetAtPoint(const QPoint& point) const { return stockText_->offsetAtPoint(point); }
void StockAccessible::scrollToSubstring(int startIndex, int endIndex) {
    stockText_->scrollToSubstring(startIndex, endIndex);
}
QString StockAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    return stockText_->attributes(offset, startOffset, endOffset);
}
