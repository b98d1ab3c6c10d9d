// SPDX-License-Identifier: MIT
#pragma once
// The window's way with the secret texts that the toolkit hands over, or is handed, as a QString.

#include "secret/secret_text.h"

#include <QString>

// Overwrites the text's characters and empties it, where the text owns them alone. A copy that still shares
// its storage with a box (or the clipboard) owns no characters of its own: zeroing it would only make a copy
// first, as large as the text, at the very moment memory may be short, and leave the box's intact.
void WipeOwn(QString& text);

// The text in secret memory; the QString's own characters are overwritten at once.
SecretText Taken(QString&& text);
