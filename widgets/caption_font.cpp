// SPDX-License-Identifier: MIT
#include "widgets/caption_font.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

// Finds one font size for a set of captions by trying sizes downwards and measuring each caption
// against its widget's current rectangle, so texts and geometry must be set before CaptionFont is
// called.
bool CaptionFits(const QFont& font, const QLabel& label) {
    const QSize needed = QFontMetrics(font).size(Qt::TextShowMnemonic, label.text());
    const QSize room = label.contentsRect().size();
    return needed.width() <= room.width() && needed.height() <= room.height();
}

bool CaptionFits(const QFont& font, const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    // Taken from the width only; a caption may fill the whole height.
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    const QSize needed = QFontMetrics(font).size(Qt::TextShowMnemonic, button.text());
    return needed.width() + margin <= room.width() && needed.height() <= room.height();
}

QFont CaptionFont(QFont font, const QList<const QLabel*>& labels, const QList<const QPushButton*>& buttons) {
    const qreal designSize = font.pointSizeF();
    // From 8 points this tries 8, 7.75 and so on down to 4 itself. A font sized in pixels reports
    // -1, skips the loop and comes back unchanged.
    for (qreal size = designSize; size >= designSize / 2; size -= 0.25) {
        font.setPointSizeF(size);
        const bool fits =
            std::all_of(labels.begin(), labels.end(), [&](const QLabel* label) { return CaptionFits(font, *label); }) &&
            std::all_of(buttons.begin(), buttons.end(),
                        [&](const QPushButton* button) { return CaptionFits(font, *button); });
        if (fits)
            return font;
    }
    // When no size fitted, the font keeps the last one tried.
    return font;
}
