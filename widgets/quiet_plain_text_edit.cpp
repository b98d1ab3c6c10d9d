// SPDX-License-Identifier: MIT
#include "widgets/quiet_plain_text_edit.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

QuietPlainTextEdit::QuietPlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, &QuietPlainTextEdit::Forget);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &QuietPlainTextEdit::Forget);
    connect(this, &QPlainTextEdit::selectionChanged, this, &QuietPlainTextEdit::Forget);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &QuietPlainTextEdit::Forget);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &QuietPlainTextEdit::Forget);
}

namespace {

// Events that change nothing that is painted.
bool Harmless(const QEvent& event) {
    switch (event.type()) {
    case QEvent::Paint:
    case QEvent::Timer:
    case QEvent::InputMethodQuery:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater: return true;
    default: return false;
    }
}

} // namespace

bool QuietPlainTextEdit::event(QEvent* event) {
    if (!Harmless(*event))
        Forget();
    return QPlainTextEdit::event(event);
}

bool QuietPlainTextEdit::viewportEvent(QEvent* event) {
    if (!Harmless(*event))
        Forget();
    return QPlainTextEdit::viewportEvent(event);
}

void QuietPlainTextEdit::paintEvent(QPaintEvent* event) {
    KeepCaretBlockShaped();
    const int cursorPosition = getPaintContext().cursorPosition;
    if (OnlyTheCaretChanged(*event, cursorPosition) && RepaintSurroundings(*event, cursorPosition >= 0))
        return;
    QPlainTextEdit::paintEvent(event);
    KeepSurroundings(*event, cursorPosition >= 0);
}

// Other blocks shape their text for each paint and let the glyphs go after it, as usual, so that a long
// text scrolled through holds no more memory than before.
void QuietPlainTextEdit::KeepCaretBlockShaped() {
    const QTextBlock block = textCursor().block();
    if (shapedAt_ >= 0) {
        const QTextBlock shaped = document()->findBlock(shapedAt_);
        if (shaped == block)
            return;
        if (QTextLayout* layout = shaped.isValid() ? shaped.layout() : nullptr)
            layout->setCacheEnabled(false);
        shapedAt_ = -1;
    }
    // A box whose filling ran out of memory may be left without a valid block for its cursor.
    if (QTextLayout* layout = block.isValid() ? block.layout() : nullptr) {
        layout->setCacheEnabled(true);
        shapedAt_ = block.position();
    }
}

// The caret and a margin around it: what a blink of the caret repaints.
QRect QuietPlainTextEdit::CaretSurroundings() const { return cursorRect().adjusted(-8, -3, 8, 3); }

// Whether the paint asks for no more than the kept surroundings of a caret that has not moved, in a box that
// has not changed since. Below -1 an input method's preedit holds the caret; an overwrite caret is a block
// drawn with the text; extra selections change without a signal.
bool QuietPlainTextEdit::OnlyTheCaretChanged(const QPaintEvent& event, int cursorPosition) const {
    return !surroundings_.isNull() && cursorPosition >= -1 && !overwriteMode() && cursorWidth() == caretWidth_ &&
           extraSelections().isEmpty() && CaretSurroundings() == surroundingsArea_ &&
           surroundingsArea_.contains(event.region().boundingRect());
}

// Puts the kept surroundings back and the caret over them; false where the caret cannot be drawn, and the
// paint must be a full one.
bool QuietPlainTextEdit::RepaintSurroundings(const QPaintEvent& event, bool caretWanted) {
    QPainter painter(viewport());
    painter.drawImage(surroundingsArea_.topLeft(), surroundings_);
    return !caretWanted || DrawCaret(painter, event.rect());
}

// After a full paint on screen that covered the caret's surroundings, reads them back from the window's
// backing store and takes the caret out of them again.
void QuietPlainTextEdit::KeepSurroundings(const QPaintEvent& event, bool caretDrawn) {
    Forget();
    const QRect area = CaretSurroundings();
    auto* store = dynamic_cast<QImage*>(window()->backingStore()->paintDevice());
    if (!event.region().contains(area) || !store)
        return;
    {
        // A grab or render of the box paints elsewhere.
        QPainter probe(viewport());
        if (probe.paintEngine()->paintDevice() != store)
            return;
    }
    const qreal ratio = store->devicePixelRatio();
    if (ratio != std::round(ratio))
        return;
    const QPoint at = viewport()->mapTo(window(), area.topLeft());
    QImage kept = store->copy(QRect(at * ratio, area.size() * ratio));
    kept.setDevicePixelRatio(ratio);
    if (caretDrawn) {
        QPainter painter(&kept);
        painter.translate(-area.topLeft());
        if (!DrawCaret(painter, event.rect()))
            return;
    }
    surroundings_ = kept;
    surroundingsArea_ = area;
    caretWidth_ = cursorWidth();
}

// Draws the caret as the full paint does: with the same offset and clip, and inverting the pixels beneath,
// so that drawing it twice takes it away again. False where it cannot.
bool QuietPlainTextEdit::DrawCaret(QPainter& painter, const QRect& paintRect) const {
    if (!painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        return false;
    const QTextCursor cursor = textCursor();
    if (!cursor.block().isValid())
        return false;
    QPointF offset = contentOffset();
    QTextBlock block = firstVisibleBlock();
    while (block.isValid() && block != cursor.block() && offset.y() <= viewport()->height()) {
        offset.ry() += blockBoundingRect(block).height();
        block = block.next();
    }
    if (block != cursor.block() || !block.layout())
        return false;

    const qreal widest = std::max<qreal>(viewport()->width(), document()->documentLayout()->documentSize().width());
    QRect clip = paintRect;
    clip.setRight(std::min(
        clip.right(), static_cast<int>(contentOffset().x() + widest - document()->documentMargin() + cursorWidth())));
    painter.setClipRect(clip);
    painter.setPen(palette().text().color());
    block.layout()->drawCursor(&painter, offset, cursor.position() - block.position(), cursorWidth());
    return true;
}
