// SPDX-License-Identifier: MIT
#pragma once
// How large a text the plaintext box may be given: a decrypted text that would not fit is refused before the
// window builds anything of its size.

#include <cstdint>
#include <string_view>

// What QPlainTextEdit (Qt 6.4, lines not wrapped) takes in resident memory at its peak, per character of a
// text given to setPlainText, shown and scrolled through (bench/window/box_memory_bench.cpp, VmHWM): about 9
// bytes in lines of 60, 44 on a single long line, and 92 to 108 when the script or tabs change at every
// character. A line break (see MeasureLines) costs up to 446 bytes: each starts a block with a layout of its
// own, and with scroll bars shown as needed every block is laid out (112 with them always shown). A line
// separator (U+2028) breaks no line but ends one of its line's layout, which costs about half as much; it is
// charged as a line break. The figures below round those up and also cover the window's working copies (7
// bytes a character).
inline constexpr int64_t kBoxBytesPerCharacter = 128;
inline constexpr int64_t kBoxBytesPerLineBreak = 448;

// The memory a shown text may take: a quarter of the machine's physical memory, which leaves the rest of
// the desktop room to work.
int64_t BoxBudget();

// The longest text, in characters, that could fit the budget; since a text has no more characters than
// bytes, it also bounds the byte count that the codec may inflate.
int32_t LongestBoxText();

// What the budget charges for the codec's text, with its CR LF pairs, as the box would hold it.
int64_t BoxBytes(std::u16string_view codecText);

// Whether the codec's text fits the budget, and its longest line the plaintext box.
bool FitsTheBox(std::u16string_view codecText);
