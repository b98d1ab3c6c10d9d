// SPDX-License-Identifier: MIT
#pragma once
// The text that another X11 client offers on a selection as UTF8_STRING, read as the bytes it sends.
//
// The toolkit reads that target only as its text/plain: it chops a trailing NUL and decodes the rest with
// QString::fromUtf8, which drops a leading byte order mark. Here the bytes are read over a connection of the
// program's own to the display ($DISPLAY), in pieces (INCR) where the owner sends them so, waiting up to
// 5 seconds for each answer as the toolkit does.

#include "secret/locked_allocator.h"

#include <optional>
#include <vector>

// The bytes of a paste, which may be plaintext or a password: kept in secret memory, wiped when they go.
using SelectionBytes = std::vector<char, secret::LockedAllocator<char>>;

// The bytes offered as UTF8_STRING on the selection named (CLIPBOARD or PRIMARY); none where the display
// cannot be reached, no client owns the selection, the owner offers no UTF8_STRING, or it stops answering.
std::optional<SelectionBytes> ReadUtf8StringSelection(const char* selection);
