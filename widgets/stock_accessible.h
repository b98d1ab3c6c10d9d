// SPDX-License-Identifier: MIT
#pragma once
// An accessible interface that answers as the toolkit's own interface for its widget answers, in whichever
// version of the toolkit runs: every question, and every call of the text interface, goes to the interface
// the toolkit makes for the widget's class, which this one holds. A box's interface derives from it and takes
// over the edits alone (the editable text calls, and the value set through setText()), with whatever else it
// must change.
//
// The toolkit makes its interfaces in a factory of its own, which it does not export, and hands them out only
// through QAccessible::queryAccessibleInterface(). So a box's factory asks that for the box while the program's
// factories step aside (Stock()), and makes the box's interface around the one the toolkit's factory made. The
// toolkit keeps both for the widget, the later one, the box's, being the one it hands out, and deletes both
// when the widget goes (a debug build of the toolkit asserts that it holds none for the widget yet; the
// window tests check that the box's is the one handed out).

#include <QAccessibleInterface>

class StockAccessible : public QAccessibleInterface,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    // The toolkit's own interface for `object`, as it makes it where no factory of the program answers.
    static QAccessibleInterface* Stock(QObject* object);
    // Whether a factory of the program is to answer nothing for `object`: Stock() is asking for it.
    static bool Asking(const QObject* object);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QColor foregroundColor() const override;
    QColor backgroundColor() const override;
    void virtual_hook(int id, void* data) override;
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

protected:
    // `stock` is the toolkit's interface for the same widget, with a text interface; the toolkit owns it.
    explicit StockAccessible(QAccessibleInterface* stock);

private:
    QAccessibleInterface* const stock_;
    QAccessibleTextInterface* const stockText_;
};
