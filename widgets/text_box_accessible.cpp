// SPDX-License-Identifier: MIT
#include "widgets/text_box_accessible.h"

#include "widgets/text_box.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// QTextCursor::setPosition() without its warning: a place outside the document leaves the cursor as it was.
void Place(QTextCursor& cursor, int position, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor) {
    // Qt counts the paragraph separator that ends the document, so "abc" has a count of 4 and
    // takes places 0 to 3; 3 is the place after the c, and 4 is passed over.
    if (position >= 0 && position < cursor.document()->characterCount())
        cursor.setPosition(position, mode);
}

} // namespace

// The base class holds the widget and the role. Nothing of the text is kept here, so every call
// reads the box as it stands.
TextBoxAccessible::TextBoxAccessible(TextBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

// Both the name and the cast must agree: another class name gives null at once, and an object that
// is no TextBox, or is null, fails the cast and gives null too.
QAccessibleInterface* TextBoxAccessible::Create(const QString& className, QObject* object) {
    if (className != QLatin1String(TextBox::staticMetaObject.className()))
        return nullptr;
    auto* box = qobject_cast<TextBox*>(object);
    return box ? new TextBoxAccessible(box) : nullptr;
}

// The cast relies on the constructor, which takes nothing but a TextBox.
TextBox* TextBoxAccessible::box() const { return static_cast<TextBox*>(widget()); }

QString TextBoxAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return box()->toPlainText();
    return QAccessibleWidget::text(t);
}

void TextBoxAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t != QAccessible::Value)
        return QAccessibleWidget::setText(t, text);
    if (box()->isReadOnly())
        return;
    // The whole document is selected first, so that Admits() judges the new text as a replacement
    // for all of the old and not as an addition to it.
    QTextCursor all(box()->document());
    all.select(QTextCursor::Document);
    if (box()->Admits(all, text))
        box()->setPlainText(text);
}

QAccessible::State TextBoxAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectableText = true;
    state.multiLine = true;
    // Exactly one of the two flags is set, so a reader is never told that the box is both editable
    // and read-only.
    if (box()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    return state;
}

// The text interfaces are further base classes, each at its own place inside the object. The cast
// has to come before the conversion to void*, or the caller would use the wrong part of the
// object.
void* TextBoxAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

// The box's cursor, its anchor moved to the start and its position to the end where those are in the text.
QTextCursor TextBoxAccessible::Range(int startOffset, int endOffset) const {
    QTextCursor cursor = box()->textCursor();
    // This first move carries anchor and position together; the second then drags the position
    // alone. Range(2, 5) thus selects characters 2, 3 and 4, and Range(5, 2) selects the same ones
    // with the caret at 2.
    Place(cursor, startOffset);
    Place(cursor, endOffset, QTextCursor::KeepAnchor);
    return cursor;
}

// The scroll bars' places, as the toolkit's interface takes them for the shift of the document.
QPoint TextBoxAccessible::ScrollPosition() const {
    return {box()->horizontalScrollBar()->sliderPosition(), box()->verticalScrollBar()->sliderPosition()};
}

// There is at most one selection, with index 0. Any other index, or no selection, gives 0 and 0;
// otherwise start is the lower offset, whichever way the user dragged.
void TextBoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = box()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int TextBoxAccessible::selectionCount() const { return box()->textCursor().hasSelection() ? 1 : 0; }

// The box holds a single selection, so adding one replaces the one before.
void TextBoxAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TextBoxAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = box()->textCursor();
    // Clearing moves the anchor to the caret, which stays where it is. textCursor() hands out a
    // copy, so the change shows only once it is set back.
    cursor.clearSelection();
    box()->setTextCursor(cursor);
}

void TextBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        box()->setTextCursor(Range(startOffset, endOffset));
}

int TextBoxAccessible::cursorPosition() const { return box()->textCursor().position(); }

void TextBoxAccessible::setCursorPosition(int position) {
    QTextCursor cursor = box()->textCursor();
    // A place in the text drops the selection, as the anchor moves along. One outside leaves the
    // copy untouched, and setting it back then changes nothing.
    Place(cursor, position);
    box()->setTextCursor(cursor);
}

QString TextBoxAccessible::text(int startOffset, int endOffset) const {
    // selectedText() parts paragraphs with U+2029, which callers expect as a line feed. It is one
    // character for one, so offsets into the result still match the document.
    return Range(startOffset, endOffset).selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

QString TextBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const {
    QTextCursor cursor = box()->textCursor();
    Place(cursor, offset);
    // The first call finds where the unit around the offset starts, and one place before that lies
    // in the preceding unit, which the second call measures. By characters, offset 5 gives the
    // unit 5 to 6, the cursor goes to 4, and the answer is 4 to 5. For a unit that starts at 0 the
    // step to -1 is passed over.
    Place(cursor, QAccessible::qAccessibleTextBoundaryHelper(cursor, boundaryType).first - 1);
    const auto [start, end] = QAccessible::qAccessibleTextBoundaryHelper(cursor, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString TextBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const {
    QTextCursor cursor = box()->textCursor();
    Place(cursor, offset);
    // A unit's end is exclusive, so it is already the first place of the next one and needs no
    // step of one. By characters, offset 5 gives 5 to 6, the cursor goes to 6, and the answer is 6
    // to 7.
    Place(cursor, QAccessible::qAccessibleTextBoundaryHelper(cursor, boundaryType).second);
    const auto [start, end] = QAccessible::qAccessibleTextBoundaryHelper(cursor, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString TextBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                        int* endOffset) const {
    // All the moves are made on a copy of the box's cursor, so asking for text never shifts the
    // user's caret or selection.
    QTextCursor cursor = box()->textCursor();
    Place(cursor, offset);
    const auto [start, end] = QAccessible::qAccessibleTextBoundaryHelper(cursor, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

// The separator that ends the document is not part of the text: an empty box has a document count
// of 1 and reports 0.
int TextBoxAccessible::characterCount() const { return box()->document()->characterCount() - 1; }

// The character's cell on the screen: where its line puts it, as wide as the character and as high as the
// font of the text it belongs to.
QRect TextBoxAccessible::characterRect(int offset) const {
    const QTextBlock block = box()->document()->findBlock(offset);
    if (!block.isValid())
        return QRect();
    const QTextLayout* layout = block.layout();
    // A layout counts from the start of its own block: offset 13 in a block that starts at 10 is
    // its character 3.
    const int inBlock = offset - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return QRect();
    // An empty block has no fragments, so the block's own format stands in for it.
    QTextCharFormat format = block.charFormat();
    for (QTextBlock::iterator fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        // A line break has the format of the character before it.
        format = fragment.fragment().charFormat();
        if (fragment.fragment().contains(offset))
            break;
    }
    QRect cell;
    const QFontMetrics metrics(format.font());
    // At the end of the text offset + 1 lies outside, so the range is empty and the cell keeps no
    // size.
    const QString character = text(offset, offset + 1);
    if (!character.isEmpty()) {
        const QPointF at = layout->position();
        const int height = metrics.height();
        // The line's top plus its ascent is the baseline; adding the font's descent gives the
        // cell's bottom, and taking off the height gives its top. With the line at 20, ascent 12,
        // descent 2 and height 10, the top is 24, so a small font in a tall line still sits on the
        // baseline.
        cell = QRect(int(at.x() + line.cursorToX(inBlock)),
                     int(at.y() + line.y() + line.ascent() + metrics.descent() - height),
                     metrics.horizontalAdvance(character), height);
        cell.moveTo(box()->viewport()->mapToGlobal(cell.topLeft()));
    }
    return cell.translated(-ScrollPosition());
}

int TextBoxAccessible::offsetAtPoint(const QPoint& point) const {
    // The way back from characterRect(): the scroll bars' places are added here where they are
    // subtracted there. ExactHit makes the answer -1 where no text lies under the point.
    const QPoint inDocument = box()->viewport()->mapFromGlobal(point) + ScrollPosition();
    return box()->document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
}

// As the toolkit's plain text edit: scrolling to a range is not offered.
void TextBoxAccessible::scrollToSubstring(int, int) {}

// The attributes (as IAccessible2 names them) of the run of like characters around the offset. A box of
// plain text holds one format throughout, so only what that format can carry is told.
QString TextBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    if (offset == -2)
        offset = cursorPosition();
    const int count = characterCount();
    // A screen reader asks at the end of the text too: it gets the last character's.
    if (offset == -1 || offset == count)
        offset = count - 1;
    // An empty text ends here too: its count is 0, so offset 0 has just become -1. The caller gets
    // -1 for both ends and no attributes.
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    QTextCursor cursor = box()->textCursor();
    Place(cursor, offset);
    const QTextBlock block = cursor.block();
    // A block's length includes its separator, so this is where the next block starts.
    const int blockEnd = block.position() + block.length();
    QTextCharFormat format = block.charFormat();
    *startOffset = block.position();
    *endOffset = blockEnd;
    // The start moves past each fragment that does not hold the offset. If none does, as on a
    // separator, the run goes from the last fragment to the block's end: with "abc" at 10, offset
    // 13 gives 13 to 14.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(offset)) {
            format = fragment.charFormat();
            *startOffset = std::max(fragment.position(), block.position());
            *endOffset = std::min(fragment.position() + fragment.length(), blockEnd);
            break;
        }
        *startOffset = fragment.position() + fragment.length();
    }

    QString attributes;
    const auto add = [&attributes](const char* name, const QString& value) {
        attributes += QLatin1String(name) + u':' + value + u';';
    };
    const QFont font = format.font();
    QString family = font.families().value(0);
    if (!family.isEmpty()) {
        // The backslash must come first, or those put before the other characters would be doubled
        // in their turn. A family named A:B becomes A\:B.
        for (const QChar c : {u'\\', u':', u',', u'=', u';', u'"'})
            family.replace(c, QString(u'\\') + c);
        add("font-family", u'"' + family + u'"');
    }
    if (const int size = font.pointSize())
        add("font-size", QStringLiteral("%1pt").arg(size));
    add("font-weight", font.weight() > QFont::Normal ? QStringLiteral("bold") : QStringLiteral("normal"));
    add("font-style", font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                      : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                            : QStringLiteral("normal"));
    if (font.underline()) {
        add("text-underline-style", QStringLiteral("solid"));
        add("text-underline-type", QStringLiteral("single"));
    }
    if (block.textDirection() == Qt::RightToLeft)
        add("writing-mode", QStringLiteral("rl"));
    add("text-position", QStringLiteral("baseline"));
    // The mask drops the vertical and absolute flags, which would otherwise keep a plain left or
    // right from matching its case.
    switch (cursor.blockFormat().alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) {
    case Qt::AlignLeft: add("text-align", QStringLiteral("left")); break;
    case Qt::AlignRight: add("text-align", QStringLiteral("right")); break;
    case Qt::AlignHCenter: add("text-align", QStringLiteral("center")); break;
    case Qt::AlignJustify: add("text-align", QStringLiteral("justify")); break;
    default: break;
    }
    return attributes;
}

void TextBoxAccessible::deleteText(int startOffset, int endOffset) {
    QTextCursor cursor = Range(startOffset, endOffset);
    // A removal is checked as well, because taking out a line break joins two lines: deleting 3 to
    // 4 of "abc", break, "def" makes one line of six characters.
    if (box()->Admits(cursor, QStringView()))
        cursor.removeSelectedText();
}

void TextBoxAccessible::insertText(int offset, const QString& text) {
    QTextCursor cursor = box()->textCursor();
    Place(cursor, offset);
    // An offset outside leaves the box's selection in the cursor, which the text then replaces.
    if (box()->Admits(cursor, text))
        cursor.insertText(text);
}

void TextBoxAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    QTextCursor cursor = Range(startOffset, endOffset);
    // The check covers range and new text together and comes before the removal, so a refused text
    // does not cost the user the old one.
    if (!box()->Admits(cursor, text))
        return;
    cursor.removeSelectedText();
    cursor.insertText(text);
}
