// SPDX-License-Identifier: MIT
#include "widgets/box_text.h"

#include "widgets/taken_text.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// How toRawText gives a line break.
bool IsBoxLineBreak(QChar c) { return c == QChar::ParagraphSeparator || c == u'\n'; }

// What a text put into a box breaks its line at (a CR LF pair once).
bool StartsABoxLine(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2029' || c == u'\uFDD0' || c == u'\uFDD1';
}

} // namespace

// Sized up front: one pass to count the breaks costs less than growing a text of megabytes.
SecretText CodecText(QString&& boxText) {
    const auto wipe = qScopeGuard([&boxText] { WipeOwn(boxText); });
    qsizetype breaks = 0;
    for (QChar c : std::as_const(boxText))
        breaks += IsBoxLineBreak(c) ? 1 : 0;
    SecretText text;
    text.Reserve(static_cast<size_t>(boxText.size() + breaks));
    for (QChar c : std::as_const(boxText)) {
        if (IsBoxLineBreak(c)) {
            text.Append(u'\r');
            text.Append(u'\n');
        } else {
            text.Append(c.unicode());
        }
    }
    return text;
}

QString BoxText(std::u16string_view codecText) {
    QString text;
    text.reserve(static_cast<qsizetype>(codecText.size()));
    for (size_t i = 0; i < codecText.size(); ++i) {
        if (codecText[i] == u'\r' && i + 1 < codecText.size() && codecText[i + 1] == u'\n')
            continue;
        text += QChar(codecText[i]);
    }
    return text;
}

LineLengths MeasureLines(std::u16string_view text) {
    LineLengths lengths;
    qsizetype line = 0;
    bool first = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!StartsABoxLine(text[i])) {
            ++line;
            continue;
        }
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (first)
            lengths.first = line;
        first = false;
        ++lengths.count;
        lengths.longest = std::max(lengths.longest, line);
        line = 0;
    }
    if (first)
        lengths.first = line;
    lengths.longest = std::max(lengths.longest, line);
    lengths.last = line;
    return lengths;
}
