// SPDX-License-Identifier: MIT
#include "bridge/clipboard.h"

#include "bridge/x11_selection.h"
#include "secret/wipe.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

namespace {

// The mark that password managers put on their copies, and that clipboard managers such as Klipper honour.
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

// The names under which programs offer text in UTF-8.
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString kUtf8String = QStringLiteral("UTF8_STRING");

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
    // The UTF-8 bytes under their own name too, which another program (this one too) reads as they are: the
    // toolkit reads its text/plain only through its conversions, which drop a leading byte order mark. After
    // text/plain, which a compositor that keeps one format then keeps for a copy of the ciphertext.
    copy->setData(kUtf8Text, text.toUtf8());
    return copy;
}

namespace {

// A leading byte order mark is a character of the text, as every other: no encoding is left to tell.
QString FromUtf8(QByteArrayView bytes) {
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(bytes);
}

// The bytes of a paste that belong to no other: the toolkit's own, or those shared with a copy, stay.
void WipeOwn(QByteArray& bytes) {
    if (bytes.isDetached())
        secret::Wipe(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

// The X11 selection that the source stands for where it is another client's: CLIPBOARD or PRIMARY.
const char* OtherX11Selection(const QMimeData& source) {
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (&source == clipboard->mimeData(QClipboard::Clipboard))
        return clipboard->ownsClipboard() ? nullptr : "CLIPBOARD";
    if (&source == clipboard->mimeData(QClipboard::Selection))
        return clipboard->ownsSelection() ? nullptr : "PRIMARY";
    return nullptr;
}

} // namespace

QString PastedText(const QMimeData& source) {
    // Asked for by name, not looked up in formats(): Qt 6.8's Wayland clipboard lists text/plain;charset=utf-8
    // as text/plain, while it hands over the bytes offered under either name.
    for (const QString& format : {kUtf8Text, kUtf8String}) {
        QByteArray bytes = source.data(format);
        if (!bytes.isEmpty()) {
            QString text = FromUtf8(bytes);
            WipeOwn(bytes);
            return text;
        }
    }
    // The toolkit's X11 clipboard hands UTF8_STRING over only through its conversions.
    if (const char* selection = OtherX11Selection(source);
        selection && source.hasFormat(QStringLiteral("text/plain"))) {
        if (const std::optional<SelectionBytes> bytes = ReadUtf8StringSelection(selection); bytes && !bytes->empty())
            return FromUtf8(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
    }
    // Text in no declared encoding: text/plain as UTF-8 with a leading byte order mark taken for the mark of
    // that encoding, X11's STRING as Latin-1 without the NUL that some clients end it with.
    return source.text();
}

bool OffersText(const QMimeData& source) {
    return source.hasText() || source.hasFormat(kUtf8Text) || source.hasFormat(kUtf8String);
}

QString PastedText(QClipboard::Mode mode) {
    const QMimeData* source = QGuiApplication::clipboard()->mimeData(mode);
    return source ? PastedText(*source) : QString();
}

void MarkOtherCopies(QObject* context) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, context, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::FindBuffer ||
            !(mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()))
            return;
        const QMimeData* copy = clipboard->mimeData(mode);
        if (copy && OffersText(*copy) && !dynamic_cast<const Copy*>(copy))
            clipboard->setMimeData(PlainCopy(PastedText(*copy), Copied::Plaintext), mode);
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
