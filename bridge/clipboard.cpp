// SPDX-License-Identifier: MIT
#include "bridge/clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

namespace {

// The mark that password managers put on their copies, and that clipboard managers such as Klipper honour.
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

// The copies the program makes itself, told apart from any other.
class Copy : public QMimeData {};

} // namespace

QMimeData* PlainCopy(const QString& text, Copied kind) {
    auto* copy = new Copy;
    // The mark comes first: a compositor or clipboard manager that keeps just one format of each clipboard
    // (weston keeps the first) then keeps the mark rather than the plaintext.
    if (kind == Copied::Plaintext)
        copy->setData(kSecretHint, QByteArrayLiteral("secret"));
    copy->setText(text);
    return copy;
}

QString PastedText(const QMimeData& source) {
    const QString utf8 = QStringLiteral("text/plain;charset=utf-8");
    if (!source.hasFormat(utf8))
        return source.text();
    // Not the toolkit's text(): its conversion from UTF-8 (QString::fromUtf8) drops a leading byte order mark.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(source.data(utf8));
}

void MarkOtherCopies(QObject* context) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, context, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::FindBuffer ||
            !(mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()))
            return;
        const QMimeData* copy = clipboard->mimeData(mode);
        if (copy && copy->hasText() && !dynamic_cast<const Copy*>(copy))
            clipboard->setMimeData(PlainCopy(copy->text(), Copied::Plaintext), mode);
    });
}

void ForgetPlaintextCopies() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A Wayland compositor may keep a copy of its own of each new clipboard, and offer it again once the
    // clipboard is cleared or its owner has gone (weston does, and heeds no mark). There the copy is replaced
    // by an empty one instead: that leaves the compositor nothing to keep, and nothing when the program ends.
    const bool replace = QGuiApplication::platformName().startsWith(u"wayland");
    const auto forget = [clipboard, replace](QClipboard::Mode mode) {
        const QMimeData* copy = clipboard->mimeData(mode);
        if (!copy || !copy->hasFormat(kSecretHint))
            return;
        if (replace)
            clipboard->setMimeData(new Copy, mode);
        else
            clipboard->clear(mode);
    };
    // Only the program's own copies are looked at: asking another owner for its formats would wait on it.
    if (clipboard->ownsClipboard())
        forget(QClipboard::Clipboard);
    if (clipboard->ownsSelection())
        forget(QClipboard::Selection);
}
