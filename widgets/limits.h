// SPDX-License-Identifier: MIT
#pragma once

// The longest password the window takes, in UTF-16 units: far beyond any real password, far below what the
// line box can lay out. A longer one is refused whole, never cut.
inline constexpr int kPasswordMaxLength = 65536;

// The longest line the plaintext and ciphertext boxes take, in UTF-16 units. The toolkit lays out a line
// whole, in a width of at most 2^31 / 64 pixels: past it the plaintext box's line gets a wrong width and
// cannot be scrolled to its end (at about 6.6 million Latin characters), and past about 134 million
// characters either box ends the program. This many characters stay within that width at up to 335 pixels
// each, far wider than any character of the boxes' fonts. At this length a key still answers in a fraction of
// a second: in the plaintext box, and in the ciphertext box, which wraps, in Base64 and in a line with no place
// to break at all, whose wrapping costs its length squared (bench/window/window_bench: KeyInLongestLine).
inline constexpr int kBoxLineMaxLength = 100'000;
