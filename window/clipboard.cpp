// SPDX-License-Identifier: MIT
#include "window/clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

// The mark that password managers put on their copies, and that clipboard managers such as Klipper honour.
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

} // namespace

QMimeData* PlainCopy(const QString& text, Copied kind) {
    auto* copy = new QMimeData;
    copy->setText(text);
    if (kind == Copied::Plaintext)
        copy->setData(kSecretHint, QByteArrayLiteral("secret"));
    return copy;
}

void ForgetPlaintextCopies() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto forget = [clipboard](QClipboard::Mode mode) {
        const QMimeData* copy = clipboard->mimeData(mode);
        if (copy && copy->hasFormat(kSecretHint))
            clipboard->clear(mode);
    };
    // Only the program's own copies are looked at: asking another owner for its formats would wait on it.
    if (clipboard->ownsClipboard())
        forget(QClipboard::Clipboard);
    if (clipboard->ownsSelection())
        forget(QClipboard::Selection);
}

QMimeData* CopyingTextEdit::createMimeDataFromSelection() const {
    return PlainCopy(textCursor().selection().toPlainText(), kind_);
}
