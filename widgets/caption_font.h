// SPDX-License-Identifier: MIT
#pragma once
// The size of the controls' font at which every caption fits its fixed rectangle.

#include <QFont>
#include <QList>

class QLabel;
class QPushButton;

// The caption, its access key's underline included, fits within the label.
bool CaptionFits(const QFont& font, const QLabel& label);

// The caption fits within the button's frame with the style's margin to spare, so that it touches no edge.
bool CaptionFits(const QFont& font, const QPushButton& button);

// The font at the largest size, from its own size down in steps of a quarter point, at which every caption
// fits; at half its own size the search stops, since a smaller caption is no longer worth reading.
QFont CaptionFont(QFont font, const QList<const QLabel*>& labels, const QList<const QPushButton*>& buttons);
