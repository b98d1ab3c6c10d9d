// SPDX-License-Identifier: MIT
#include "widgets/line_limited_plain_text_edit.h"

#include "widgets/box_text.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <string_view>

LineLimitedPlainTextEdit::LineLimitedPlainTextEdit(QWidget* parent) : QuietPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (!guarding_)
            return;
        changedFrom_ = changedTo_ < 0 ? position : std::min(changedFrom_, position);
        changedTo_ = std::max(changedTo_, position + added);
    });
}

// The box inserts the source's text in place of the selection: the first line of the text joins what stands
// before the selection on its line, the last line what stands after it.
void LineLimitedPlainTextEdit::insertFromMimeData(const QMimeData* source) {
    const QString text = source->text();
    const LineLengths lines = MeasureLines({reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())});
    const QTextCursor cursor = textCursor();
    const QTextBlock startBlock = document()->findBlock(cursor.selectionStart());
    const QTextBlock endBlock = document()->findBlock(cursor.selectionEnd());
    const qsizetype before = cursor.selectionStart() - startBlock.position();
    const qsizetype after = endBlock.position() + endBlock.length() - 1 - cursor.selectionEnd();
    const qsizetype longest = lines.count == 1 ? before + lines.first + after
                                               : std::max({before + lines.first, lines.longest, lines.last + after});
    if (longest <= lineLimit_)
        return QuietPlainTextEdit::insertFromMimeData(source);
    if (guarding_)
        refused_ = std::max(refused_, longest);
    else
        emit lineTooLong(longest);
}

// Undo and redo only move between texts that were within the limit.
void LineLimitedPlainTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Undo || event == QKeySequence::Redo ||
        Reach(textCursor(), event->text().size()) <= lineLimit_)
        return QuietPlainTextEdit::keyPressEvent(event);
    Guarded([this, event] { QuietPlainTextEdit::keyPressEvent(event); });
}

void LineLimitedPlainTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (Reach(textCursor(), event->commitString().size()) <= lineLimit_)
        return QuietPlainTextEdit::inputMethodEvent(event);
    Guarded([this, event] { QuietPlainTextEdit::inputMethodEvent(event); });
}

// A drop that moves text within the box first takes it away from where it was, which may join two lines.
void LineLimitedPlainTextEdit::dropEvent(QDropEvent* event) {
    Guarded([this, event] { QuietPlainTextEdit::dropEvent(event); });
}

// The menu's Delete joins the lines at the selection's ends; its Paste is measured as any paste.
void LineLimitedPlainTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    Guarded([this, event] { QuietPlainTextEdit::contextMenuEvent(event); });
}

// The longest line that an edit at the cursor could leave: the lines that hold the selection's ends and their
// neighbours, all joined, with what the edit adds.
qsizetype LineLimitedPlainTextEdit::Reach(const QTextCursor& cursor, qsizetype added) const {
    const QTextBlock start = document()->findBlock(cursor.selectionStart());
    const QTextBlock end = document()->findBlock(cursor.selectionEnd());
    qsizetype reach = added + start.length() + (end != start ? end.length() : 0);
    if (start.previous().isValid())
        reach += start.previous().length();
    if (end.next().isValid())
        reach += end.next().length();
    return reach;
}

// Runs the edit as a step of the undo history of its own, which the box takes back, with the step that could
// be redone, if the edit left a line too long or a paste within it was refused. The step is not held open
// around the edit (in an edit block): a wrapping box lays out nothing until the block closes, and the key's
// own handling then reads the layout of a line that is gone, and crashes. Instead the document is marked
// unmodified first, as it then merges no typing into the step before.
template <typename Edit> void LineLimitedPlainTextEdit::Guarded(Edit edit) {
    if (guarding_)
        return edit();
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
    if (longest > lineLimit_)
        emit lineTooLong(longest);
}

qsizetype LineLimitedPlainTextEdit::LongestChangedLine() const {
    qsizetype longest = 0;
    if (changedTo_ < 0)
        return longest;
    for (QTextBlock block = document()->findBlock(changedFrom_); block.isValid() && block.position() <= changedTo_;
         block = block.next())
        longest = std::max<qsizetype>(longest, block.length() - 1);
    return longest;
}
