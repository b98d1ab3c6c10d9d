// SPDX-License-Identifier: MIT
#pragma once

// The longest password the window takes, in UTF-16 units: far beyond any real password, far below what the
// line box can lay out. A longer one is refused whole, never cut.
inline constexpr int kPasswordMaxLength = 65536;

// The longest line the plaintext and ciphertext boxes take, in UTF-16 units. The toolkit lays out a line
// whole, in a width of at most 2^31 / 64 pixels: past it the line's width goes wrong, and a line long
// enough ends the program. This many characters stay within that width at up to 300 pixels each, far wider
// than any character of the boxes' fonts, and lay out in about a second at worst in the plaintext box; the
// ciphertext box, which wraps its lines, pays for a line's length squared, and takes half a second for a
// line of Base64 this long.
inline constexpr int kBoxLineMaxLength = 100'000;
