// SPDX-License-Identifier: MIT
#pragma once
// Texts between the window's boxes and the codec. The codec takes and gives every line break as a CR LF
// pair; a box holds a line break as a single character. A line separator (U+2028) is a character like any
// other: the box shows it as a break within its line, and the codec takes it as it is.

#include "secret/secret_text.h"

#include <QString>

#include <string>
#include <string_view>

// A box's raw text (QTextDocument::toRawText) as the codec takes it, in secret memory; the box text's own
// characters are overwritten (widgets/taken_text.h).
SecretText CodecText(QString&& boxText);

// The codec's text as a box holds it: each CR LF pair becomes a single LF.
QString BoxText(std::u16string_view codecText);

// The lengths of a text's first, last and longest line, and the number of its lines, as a box holds them: as
// the blocks of the toolkit's document, each laid out whole. The document starts a new block at each LF, CR,
// CR LF pair and U+2029, and at U+FDD0 and U+FDD1, which it takes for marks of its own. A line separator
// (U+2028) stays a character of its line: the box shows a break there, within the line's layout.
struct LineLengths {
    qsizetype count = 1;
    qsizetype first = 0;
    qsizetype longest = 0;
    qsizetype last = 0;
};
LineLengths MeasureLines(std::u16string_view text);
