// SPDX-License-Identifier: MIT
#include "widgets/text_box.h"

#include "widgets/box_text.h"
#include "widgets/text_box_accessible.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <string_view>

TextBox::TextBox(Copied kind, QWidget* parent) : QuietPlainTextEdit(parent), kind_(kind) {
    QAccessible::installFactory(&TextBoxAccessible::Create);
    MarkOtherCopies(this);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (!guarding_)
            return;
        changedFrom_ = changedTo_ < 0 ? position : std::min(changedFrom_, position);
        changedTo_ = std::max(changedTo_, position + added);
    });
}

// The selection's own characters, which hold each block break as U+2029.
QMimeData* TextBox::createMimeDataFromSelection() const {
    // Not the toolkit's copy: its fragment's toPlainText() turns no-break spaces into spaces, U+2028 into LF.
    return PlainCopy(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'), kind_);
}

// A drop is taken for text under any of its names: the toolkit's own test knows fewer in Qt 6.4 than in 6.8.
bool TextBox::canInsertFromMimeData(const QMimeData* source) const { return source && OffersText(*source); }

// The box inserts the source's text in place of the selection.
void TextBox::insertFromMimeData(const QMimeData* source) {
    if (!source || isReadOnly())
        return;
    // Not the toolkit's insert: Qt 6.4 prefers markdown in a plain-text box, and crashes on a source without formats.
    const QString text = PastedText(*source);
    if (text.isEmpty())
        return;
    const qsizetype longest = LongestLineWith(textCursor(), text);
    if (longest <= lineLimit_) {
        insertPlainText(text);
        ensureCursorVisible();
    } else if (guarding_) {
        refused_ = std::max(refused_, longest);
    } else {
        emit lineTooLong(longest);
    }
}

bool TextBox::Admits(const QTextCursor& cursor, QStringView text) {
    const qsizetype longest = LongestLineWith(cursor, text);
    if (longest <= lineLimit_)
        return true;
    QMetaObject::invokeMethod(this, [this, longest] { emit lineTooLong(longest); }, Qt::QueuedConnection);
    return false;
}

// The longest line that `text` in place of the cursor's selection would leave: its first line joins what
// stands before the selection on its line, its last line what stands after it.
qsizetype TextBox::LongestLineWith(const QTextCursor& cursor, QStringView text) const {
    const LineLengths lines = MeasureLines({reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())});
    const QTextBlock startBlock = document()->findBlock(cursor.selectionStart());
    const QTextBlock endBlock = document()->findBlock(cursor.selectionEnd());
    const qsizetype before = cursor.selectionStart() - startBlock.position();
    const qsizetype after = endBlock.position() + endBlock.length() - 1 - cursor.selectionEnd();
    return lines.count == 1 ? before + lines.first + after
                            : std::max({before + lines.first, lines.longest, lines.last + after});
}

// Shift+Return would put a line separator (U+2028) in the line: a character of its own that only looks like a
// line break. It starts a new line, as Return does.
void TextBox::keyPressEvent(QKeyEvent* event) {
    if (!event->matches(QKeySequence::InsertLineSeparator))
        return Key(event);
    QKeyEvent newLine(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                      event->isAutoRepeat(), event->count());
    Key(&newLine);
    event->setAccepted(newLine.isAccepted());
}

// Undo and redo only move between texts that were within the limit.
void TextBox::Key(QKeyEvent* event) {
    if (event == QKeySequence::Undo || event == QKeySequence::Redo ||
        Reach(textCursor(), event->text().size()) <= lineLimit_)
        return QuietPlainTextEdit::keyPressEvent(event);
    Guarded([this, event] { QuietPlainTextEdit::keyPressEvent(event); });
}

// The preedit is no edit of the text, and no undo takes it back. Where the event could pass the limit, its
// commit goes in first, guarded as any edit, and the preedit follows only if the line it would be laid out in
// then holds it within the limit; else the input method is told to start over.
void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (Reach(*event) <= lineLimit_)
        return QuietPlainTextEdit::inputMethodEvent(event);
    if (event->preeditString().isEmpty()) {
        Guarded([this, event] { QuietPlainTextEdit::inputMethodEvent(event); });
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(event->commitString(), event->replacementStart(), event->replacementLength());
    if (!Guarded([this, &commit] { QuietPlainTextEdit::inputMethodEvent(&commit); }))
        return QGuiApplication::inputMethod()->reset();
    const qsizetype line = PreeditBlock(*event).length() - 1 + event->preeditString().size();
    if (line > lineLimit_) {
        QGuiApplication::inputMethod()->reset();
        emit lineTooLong(line);
        return;
    }
    QInputMethodEvent preedit(event->preeditString(), event->attributes());
    QuietPlainTextEdit::inputMethodEvent(&preedit);
    event->setAccepted(preedit.isAccepted());
}

// A drop that moves text within the box first takes it away from where it was, which may join two lines.
void TextBox::dropEvent(QDropEvent* event) {
    Guarded([this, event] { QuietPlainTextEdit::dropEvent(event); });
}

// The menu's Delete joins the lines at the selection's ends; its Paste is measured as any paste.
void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    Guarded([this, event] { QuietPlainTextEdit::contextMenuEvent(event); });
}

// The longest line that an edit at the cursor could leave: the lines that hold the selection's ends and their
// neighbours, all joined, with what the edit adds.
qsizetype TextBox::Reach(const QTextCursor& cursor, qsizetype added) const {
    const QTextBlock start = document()->findBlock(cursor.selectionStart());
    const QTextBlock end = document()->findBlock(cursor.selectionEnd());
    qsizetype reach = added + start.length() + (end != start ? end.length() : 0);
    if (start.previous().isValid())
        reach += start.previous().length();
    if (end.next().isValid())
        reach += end.next().length();
    return reach;
}

// The longest line that an input method's event could leave. The box takes the selection away first and
// counts the replacement from where the caret then is: all from the first place touched to the last could end
// in one line, with the rest of the lines that hold those places, the commit and the preedit. A Selection
// attribute moves the caret, once the commit is in, to a place counted from the start of the caret's line
// then, and the preedit is laid out there: in a line that is only known once the commit is in.
qsizetype TextBox::Reach(const QInputMethodEvent& event) const {
    if (!event.preeditString().isEmpty() &&
        std::ranges::any_of(event.attributes(), [](const QInputMethodEvent::Attribute& attribute) {
            return attribute.type == QInputMethodEvent::Selection;
        }))
        return std::numeric_limits<qsizetype>::max();
    const QTextCursor cursor = textCursor();
    const qint64 start = cursor.selectionStart();
    const qint64 end = cursor.selectionEnd();
    const qint64 last = document()->characterCount() - 1;
    // A place counted once the selection is gone, as a place in the text before.
    const auto before = [start, end](qint64 at) { return at > start ? at + (end - start) : at; };
    const qint64 replaced = start + event.replacementStart();
    const qint64 from = std::clamp<qint64>(std::min(start, before(replaced)), 0, last);
    const qint64 to = std::clamp<qint64>(std::max(end, before(replaced + event.replacementLength())), 0, last);
    const QTextBlock first = document()->findBlock(int(from));
    const QTextBlock final = document()->findBlock(int(to));
    return (to - from) + first.length() + (final != first ? final.length() : 0) + event.commitString().size() +
           event.preeditString().size();
}

// The line in which the toolkit lays out the event's preedit: the caret's, once each Selection attribute has
// moved the caret as the toolkit moves it. It sets the anchor at the attribute's start, counted from the start
// of the caret's line, and then the caret at its end, in int arithmetic; a cursor ignores each place outside
// the text.
QTextBlock TextBox::PreeditBlock(const QInputMethodEvent& event) const {
    const int characters = document()->characterCount();
    const auto within = [characters](int at) { return at >= 0 && at < characters; };
    int caret = textCursor().position();
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type != QInputMethodEvent::Selection)
            continue;
        const auto start = static_cast<int>(qint64{attribute.start} + document()->findBlock(caret).position());
        const auto end = static_cast<int>(qint64{start} + attribute.length);
        if (within(end))
            caret = end;
        else if (within(start))
            caret = start;
    }
    return document()->findBlock(caret);
}

// Runs the edit as a step of the undo history of its own, which the box takes back, with the step that could
// be redone, if the edit left a line too long or a paste within it was refused; false then. The step is not
// held open around the edit (in an edit block): a wrapping box lays out nothing until the block closes, and
// the key's own handling then reads the layout of a line that is gone, and crashes. Instead the document is
// marked unmodified first, as it then merges no typing into the step before.
template <typename Edit> bool TextBox::Guarded(Edit edit) {
    if (guarding_) {
        edit();
        return true;
    }
    guarding_ = true;
    changedTo_ = -1;
    refused_ = 0;
    QTextDocument* const text = document();
    const bool modified = text->isModified();
    text->setModified(false);
    const int steps = text->availableUndoSteps();
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    edit();
    guarding_ = false;
    const qsizetype longest = std::max(refused_, LongestChangedLine());
    if (longest > lineLimit_ && text->availableUndoSteps() > steps) {
        undo();
        text->clearUndoRedoStacks(QTextDocument::RedoStack);
        // Undo puts the caret where the step's edit was; a refused edit leaves it where it was.
        QTextCursor caret(text);
        caret.setPosition(anchor);
        caret.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(caret);
    }
    if (modified)
        text->setModified(true);
    if (longest <= lineLimit_)
        return true;
    emit lineTooLong(longest);
    return false;
}

qsizetype TextBox::LongestChangedLine() const {
    qsizetype longest = 0;
    if (changedTo_ < 0)
        return longest;
    for (QTextBlock block = document()->findBlock(changedFrom_); block.isValid() && block.position() <= changedTo_;
         block = block.next())
        longest = std::max<qsizetype>(longest, block.length() - 1);
    return longest;
}
