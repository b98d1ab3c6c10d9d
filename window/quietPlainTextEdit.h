// SPDX-License-Identifier: MIT
#pragma once
// A plain-text box that stays idle while its caret blinks, however long its lines.

#include <QImage>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QRect>

// By default a block's layout throws its shaped glyphs away once its lines are laid out, so that every
// paint shapes the whole block again. Kept, they cost no more memory than laying the block out takes anyway.
class ShapedPlainTextLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // Every block passes through here before it is painted, and before it is first laid out for a paint.
    QRectF blockBoundingRect(const QTextBlock& block) const override;
};

// A paint of a text line draws every glyph of the line, even where it covers only the caret, so a line of
// megabytes kept a core busy while the caret blinked. This box keeps the glyphs shaped, and keeps the pixels
// around the caret from its last full paint there; while nothing but the caret's phase changes, a paint of
// the caret's surroundings puts those pixels back and draws the caret over them as the full paint does.
class QuietPlainTextEdit : public QPlainTextEdit {
public:
    explicit QuietPlainTextEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect CaretSurroundings() const;
    bool Unchanged(const QPaintEvent& event, int cursorPosition) const;
    void KeepSurroundings(const QPaintEvent& event, bool caretDrawn);
    bool DrawCaret(QPainter& painter, const QRect& paintRect) const;
    void Forget() { surroundings_ = QImage(); }

    // The caret's surroundings without the caret, as the last full paint left them on screen, and where.
    QImage surroundings_;
    QRect surroundingsArea_;
    int caretWidth_ = 0;
};
