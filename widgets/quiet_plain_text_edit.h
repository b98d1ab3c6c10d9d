// SPDX-License-Identifier: MIT
#pragma once
// A plain-text box that stays idle while its caret blinks, however long its lines.

#include <QImage>
#include <QPlainTextEdit>
#include <QRect>

// A paint of a text line shapes and draws every glyph of the line, even where it covers only the caret, so a
// line of megabytes kept a core busy while the caret blinked. This box keeps the pixels around the caret from
// its last full paint there; while nothing but the caret's phase changes, a paint of the caret's
// surroundings puts those pixels back and draws the caret over them as the full paint does. The caret's
// block keeps its glyphs shaped, so that finding the caret's place in it is cheap too.
class QuietPlainTextEdit : public QPlainTextEdit {
public:
    explicit QuietPlainTextEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect CaretSurroundings() const;
    bool OnlyTheCaretChanged(const QPaintEvent& event, int cursorPosition) const;
    bool RepaintSurroundings(const QPaintEvent& event, bool caretWanted);
    void KeepSurroundings(const QPaintEvent& event, bool caretDrawn);
    void KeepCaretBlockShaped();
    bool DrawCaret(QPainter& painter, const QRect& paintRect) const;
    void Forget() { surroundings_ = QImage(); }

    // The caret's surroundings without the caret, as the last full paint left them on screen, and where.
    QImage surroundings_;
    QRect surroundingsArea_;
    int caretWidth_ = 0;
    // A position in the block whose layout keeps its glyphs, or -1.
    int shapedAt_ = -1;
};
