// SPDX-License-Identifier: MIT
#pragma once

// The longest password the window takes, in UTF-16 units: far beyond any real password, far below what the
// line box can lay out. A longer one is refused whole, never cut.
inline constexpr int kPasswordMaxLength = 65536;
