// SPDX-License-Identifier: MIT
#include "widgets/taken_text.h"

#include "secret/wipe.h"

#include <QScopeGuard>

#include <string_view>

// Copies a QString into a SecretText, then empties it, overwriting the characters it alone owns.
void WipeOwn(QString& text) {
    if (text.isDetached())
        secret::Wipe(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

SecretText Taken(QString&& text) {
    // Runs once the SecretText is built, or if building it throws.
    const auto wipe = qScopeGuard([&text] { WipeOwn(text); });
    const QStringView units(text);
    return SecretText(std::u16string_view(units.utf16(), static_cast<size_t>(units.size())));
}
