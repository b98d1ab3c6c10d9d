// SPDX-License-Identifier: MIT
#include "window/frmHushfold.h"

#include "codec/basHushfold.h"
#include "window/captionFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStringList>

#include <climits>
#include <string.h>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Builds a window of fixed controls and carries text between its boxes and the codec. Encrypting
// takes the plaintext box's raw text, turns its line breaks into CR LF pairs, runs the codec and
// puts the result, with single line feeds again, in the ciphertext box; decrypting goes the other
// way. The handlers keep passwords and plaintexts in holders that zero their storage on leaving
// scope, early returns included. The constructor must create every control before it calls
// Form_Load, which sets the codec's code page and fills the boxes.
constexpr std::u16string_view kSamplePlaintext =
    u"KING RICHARD. A horse! a horse! my kingdom for a horse!\r\n"
    u"CATESBY. Withdraw, my lord! I'll help you to a horse.\r\n"
    u"KING RICHARD. Slave, I have set my life upon a cast\r\n"
    u"And I Will stand the hazard of the die.\r\n"
    u"I think there be six Richmonds in the field;\r\n"
    u"Five have I slain to-day instead of him.\r\n"
    u"A horse! a horse! my kingdom for a horse!             Exeunt";

const QString kDefaultPassword = QStringLiteral("lanterns");
// Used when the settings name no code page, and again when the codec does not accept the one they
// name.
const QString kDefaultCodePage = QStringLiteral("windows-1252");

void Wipe(std::u16string& text) {
    // The whole capacity is zeroed, not just the size, since a string that was shortened or moved
    // from can still hold characters past its end. explicit_bzero is used because a plain memset
    // on storage about to be freed may be optimised away.
    explicit_bzero(text.data(), text.capacity() * sizeof(char16_t));
    text.clear();
}

// On a copy that still shares the box's storage, fill() detaches first, so only our own copy is zeroed.
void Wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

// A working copy of a secret text, overwritten with zeros when the handler leaves its scope. The text it is
// made from is wiped too: a short string moved out of still holds its characters in its inline buffer.
template <typename Text> class Wiped {
public:
    explicit Wiped(Text&& text) : text_(std::move(text)) { Wipe(text); }
    ~Wiped() { Wipe(text_); }
    // A copy would be one more place holding the secret, so a holder can be neither copied nor
    // assigned.
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

    // Access is read-only: a text that grew through it could move to new storage and leave the old
    // characters behind unwiped. The reference is good only as long as the holder lives.
    const Text& operator*() const { return text_; }
    const Text* operator->() const { return &text_; }

private:
    Text text_;
};

// A document's raw text parts its blocks with U+2029 and may hold U+2028 within one; all three
// kinds count as one break each.
bool IsBoxLineBreak(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n';
}

// A box's raw text as the codec takes it: every line break a CR LF pair. The buffer is sized up front so
// that no unwiped smaller copy is left behind by growing.
std::u16string CodecText(const QString& boxText) {
    // Each break grows from one unit to two, so the final length is the size plus the number of
    // breaks: "a", break, "b" has 3 units and needs 4.
    qsizetype breaks = 0;
    for (QChar c : boxText)
        breaks += IsBoxLineBreak(c) ? 1 : 0;
    std::u16string text;
    text.reserve(static_cast<size_t>(boxText.size() + breaks));
    for (QChar c : boxText) {
        if (IsBoxLineBreak(c)) {
            text += u'\r';
            text += u'\n';
        } else {
            text += static_cast<char16_t>(c.unicode());
        }
    }
    return text;
}

// The codec's text as a box holds it: each CR LF pair becomes a single LF.
QString BoxText(std::u16string_view codecText) {
    QString text;
    // Dropping units can only shorten the text, so the codec's length is always enough and the
    // string does not grow on the way.
    text.reserve(static_cast<qsizetype>(codecText.size()));
    for (size_t i = 0; i < codecText.size(); ++i) {
        // Only a CR with an LF right after it is dropped, and that LF is copied on the next turn.
        // A lone CR, or one at the very end, is kept.
        if (codecText[i] == u'\r' && i + 1 < codecText.size() && codecText[i + 1] == u'\n')
            continue;
        text += QChar(codecText[i]);
    }
    return text;
}

// The password box never holds line breaks, so its text passes over unchanged.
std::u16string CodecPassword(const QString& password) {
    // The length is passed along, so a zero character inside the password does not cut it short.
    return {reinterpret_cast<const char16_t*>(password.utf16()), static_cast<size_t>(password.size())};
}

// The first of the families that is installed, at the given size; else the system's font of that kind.
QFont FirstInstalled(const QStringList& families, QFontDatabase::SystemFont fallback, qreal pointSize) {
    QFont font = QFontDatabase::systemFont(fallback);
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family)) {
            font = QFont(family);
            break;
        }
    }
    // The size is set last so that it applies to the system's fallback font as well.
    font.setPointSizeF(pointSize);
    return font;
}

// The parent owns the widget and deletes it with the window, so the pointers need no freeing.
// Positions are relative to the parent, and no layout moves them later.
template <typename Widget> Widget* Make(QWidget* parent, const char* name, int x, int y, int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width, int height) {
    auto* label = Make<QLabel>(parent, name, x, y, width, height);
    label->setText(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* button = Make<QPushButton>(parent, name, x, y, 61, 25);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Copying, dragging and the mouse selection all take their data from here, so each of them carries
// the mark that asks clipboard managers not to keep the text. The caller owns the returned object.
QMimeData* SecretPlainTextEdit::createMimeDataFromSelection() const {
    QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    return data;
}

// CustomizeWindowHint turns off the default title bar buttons, so the window gets the ones listed
// here and no maximize button.
frmHushfold::frmHushfold(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmHushfold"));
    setWindowTitle(QStringLiteral("Hushfold Demonstration"));
    // The frame stays sizable; the controls simply keep their places.
    resize(851, 408);
    // The design size; the captions below may make it smaller.
    setFont(FirstInstalled({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")},
                           QFontDatabase::GeneralFont, 8));

    Label2 = MakeLabel(this, "Label2", QStringLiteral("&Plaintext:"), 8, 8, 53, 13);

    txtPlain = Make<SecretPlainTextEdit>(this, "txtPlain", 4, 28, 305, 301);
    txtPlain->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtPlain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPlain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of entering a tab character, so the box can be left
    // by keyboard.
    txtPlain->setTabChangesFocus(true);
    txtPlain->setAccessibleName(QStringLiteral("Plaintext"));

    Label3 = MakeLabel(this, "Label3", QStringLiteral("Hushfold &Ciphertext:"), 388, 8, 101, 13);

    txtCipher = Make<QuietPlainTextEdit>(this, "txtCipher", 384, 28, 465, 301);
    txtCipher->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtCipher->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtCipher->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCipher->setTabChangesFocus(true);
    // A font set on the box itself outranks the window's, so the later setFont() for the captions
    // leaves its family and size alone.
    txtCipher->setFont(FirstInstalled({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
                                      QFontDatabase::FixedFont, 8.25));
    txtCipher->setAccessibleName(QStringLiteral("Hushfold Ciphertext"));

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Pass&word:"), 12, 352, 53, 17);

    txtPassword = Make<QLineEdit>(this, "txtPassword", 68, 348, 769, 21);
    txtPassword->setEchoMode(QLineEdit::Password);
    // A QLineEdit otherwise stops at 32767 characters and would cut a longer password without a
    // word.
    txtPassword->setMaxLength(INT_MAX);
    txtPassword->setAccessibleName(QStringLiteral("Password"));

    cmdEncrypt = MakeButton(this, "cmdEncrypt", QStringLiteral("&Encrypt>>"), 316, 60);
    cmdEncrypt->setAccessibleName(QStringLiteral("Encrypt"));
    cmdDecrypt = MakeButton(this, "cmdDecrypt", QStringLiteral("<<&Decrypt"), 316, 96);
    cmdDecrypt->setAccessibleName(QStringLiteral("Decrypt"));

    Label4 = MakeLabel(this, "Label4",
                       QStringLiteral("A demonstration: the texts live only in these boxes, and nothing is saved "
                                      "when the window closes."),
                       12, 384, 657, 17);
    QPalette notice = Label4->palette();
    // Taking the colour from the palette makes the notice follow the desktop's theme.
    notice.setColor(QPalette::WindowText, notice.color(QPalette::Highlight));
    Label4->setPalette(notice);

    cmdClearAll = MakeButton(this, "cmdClearAll", QStringLiteral("Clear &All"), 316, 132);
    cmdClearAll->setAccessibleName(QStringLiteral("Clear All"));

    // A screen reader should not speak the shortcut mark: "Pass&word:" is told as "Password:".
    // text() returns a copy, so the label itself keeps its shortcut.
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        label->setAccessibleName(label->text().remove(u'&'));
    // A wider face than the design's would cut captions in their fixed rectangles.
    setFont(CaptionFont(font(), {Label1, Label2, Label3, Label4}, {cmdEncrypt, cmdDecrypt, cmdClearAll}));

    // The buddy is where a label's shortcut leads: Alt+P puts the focus in the plaintext box.
    Label2->setBuddy(txtPlain);
    Label3->setBuddy(txtCipher);
    Label1->setBuddy(txtPassword);
    // Each call links one control behind the one before, so the calls have to follow the order of
    // the chain.
    setTabOrder(txtPlain, txtCipher);
    setTabOrder(txtCipher, txtPassword);
    setTabOrder(txtPassword, cmdEncrypt);
    setTabOrder(cmdEncrypt, cmdDecrypt);
    setTabOrder(cmdDecrypt, cmdClearAll);

    connect(cmdEncrypt, &QPushButton::clicked, this, &frmHushfold::cmdEncrypt_Click);
    connect(cmdDecrypt, &QPushButton::clicked, this, &frmHushfold::cmdDecrypt_Click);
    connect(cmdClearAll, &QPushButton::clicked, this, &frmHushfold::cmdClearAll_Click);

    Form_Load();
    txtPlain->setFocus();
}

void frmHushfold::Form_Load() {
    // Read only: the program never writes its settings.
    const QSettings settings(QStringLiteral("Hushfold"), QStringLiteral("Hushfold"));
    const QString codePage = settings.value(QStringLiteral("CodePage"), kDefaultCodePage).toString();
    // The code page is set before the window can encrypt or decrypt anything.
    if (!basHushfold::SetCodePage(codePage.toStdString()))
        basHushfold::SetCodePage(kDefaultCodePage.toStdString());

    txtPlain->setPlainText(BoxText(kSamplePlaintext));
    txtPassword->setText(settings.value(QStringLiteral("DemoPassword"), kDefaultPassword).toString());
}

void frmHushfold::cmdEncrypt_Click() {
    const Wiped<QString> password(txtPassword->text());
    // toRawText() rather than toPlainText(), which would turn no-break spaces into ordinary ones
    // and so change what is encrypted.
    const Wiped<QString> plaintext(txtPlain->document()->toRawText());
    if (password->isEmpty()) {
        Warn(QStringLiteral("Password is not set!"));
        txtPassword->setFocus();
        return;
    }
    if (plaintext->isEmpty()) {
        Warn(QStringLiteral("Nothing to encrypt!"));
        txtPlain->setFocus();
        return;
    }

    // The codec's copies live only inside this lambda, so they are wiped as soon as the encryption
    // returns, before the ciphertext box is filled.
    const std::u16string ciphertext = [&] {
        const Wiped<std::u16string> codecPassword(CodecPassword(*password));
        const Wiped<std::u16string> codecPlaintext(CodecText(*plaintext));
        return basHushfold::EncryptText(*codecPlaintext, *codecPassword);
    }();
    txtCipher->setPlainText(BoxText(ciphertext));
    // An empty result stands for failure. The box has been set by then, so an old ciphertext does
    // not stay beside the warning.
    if (ciphertext.empty())
        Warn(QStringLiteral("Encryption error."));
}

void frmHushfold::cmdDecrypt_Click() {
    const Wiped<QString> password(txtPassword->text());
    // The ciphertext is no secret, so it is held in a plain string that is not wiped.
    const QString ciphertext = txtCipher->document()->toRawText();
    if (password->isEmpty()) {
        Warn(QStringLiteral("Password is not set!"));
        txtPassword->setFocus();
        return;
    }
    if (ciphertext.isEmpty()) {
        Warn(QStringLiteral("Nothing to decrypt!"));
        txtCipher->setFocus();
        return;
    }

    const Wiped<std::u16string> codecPassword(CodecPassword(*password));
    // The codec's result goes straight into a holder, and so does its form for the box below, so
    // neither working copy of the plaintext outlives the handler unwiped.
    const Wiped<std::u16string> plaintext(basHushfold::DecryptText(CodecText(ciphertext), *codecPassword));
    const Wiped<QString> boxText(BoxText(*plaintext));
    txtPlain->setPlainText(*boxText);
    // As in encrypting, the box is filled first: a failed decryption empties the plaintext box and
    // then warns.
    if (plaintext->empty())
        Warn(QStringLiteral("Decryption error."));
}

// Only the three boxes are emptied; the codec keeps its code page, so the next encryption needs no
// new setup.
void frmHushfold::cmdClearAll_Click() {
    txtPlain->setPlainText(QString());
    txtCipher->setPlainText(QString());
    txtPassword->setText(QString());
}

void frmHushfold::Warn(const QString& message) {
    QMessageBox box(QMessageBox::Warning, AppTitle, message, QMessageBox::Ok, this);
    // Without this Qt would guess the format, and a message that looks like markup would be
    // rendered instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    // Blocks until the user closes the message, so a handler that moves the focus after a warning
    // does so once the dialog is gone.
    box.exec();
}
