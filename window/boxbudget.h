// SPDX-License-Identifier: MIT
#pragma once
// How large a text the plaintext box may be given: a decrypted text that would not fit is refused before the
// window builds anything of its size.

#include <cstdint>
#include <string_view>

// What QPlainTextEdit (Qt 6.4, lines not wrapped) takes in resident memory at its peak once a text is shown
// and scrolled through, measured with setPlainText and VmHWM: per character about 12 bytes in lines of 60,
// 45 on a single long line, and up to 97 when the script or tabs change at every character; a line break
// (LF, CR, U+2028 or U+2029) costs about 446 bytes, as each starts a block and a layout of its own. The
// figures below round those up and also cover the window's working copies (some 7 bytes a character).
inline constexpr int64_t kBoxBytesPerCharacter = 100;
inline constexpr int64_t kBoxBytesPerLineBreak = 448;

// The memory a shown text may take: a quarter of the machine's physical memory, which leaves the rest of
// the desktop room to work.
int64_t BoxBudget();

// The longest text, in characters, that could fit the budget; since a text has no more characters than
// bytes, it also bounds the byte count that the codec may inflate.
int32_t LongestBoxText();

// Whether the codec's text, with its CR LF pairs, fits the budget.
bool FitsTheBox(std::u16string_view codecText);

// The number of line breaks the box would hold for the codec's text; a CR LF pair counts once.
int64_t LineBreaks(std::u16string_view codecText);
