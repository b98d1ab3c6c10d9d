// SPDX-License-Identifier: MIT
#include "widgets/frmHushfold.h"

#include "bridge/clipboard.h"
#include "bridge/clipboard_handover.h"
#include "bridge/display_connection.h"
#include "bridge/settings.h"
#include "codec/basHushfold.h"
#include "codec/decrypt.h"
#include "widgets/box_budget.h"
#include "widgets/box_text.h"
#include "widgets/caption_font.h"
#include "widgets/decryption_advice.h"
#include "widgets/limits.h"
#include "widgets/return_push_button.h"
#include "widgets/sample_text.h"
#include "widgets/taken_text.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStringList>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

const QString kDefaultPassword = QStringLiteral("lanterns");
const QString kDefaultCodePage = QStringLiteral("windows-1252");

// The first of the families that is installed, at the given size; else the system's font of that kind. The
// installed families are looked up by name: QFontDatabase::hasFamily would first run fontconfig's substitution
// rules over each name, a third of a millisecond a name at the start.
QFont FirstInstalled(const QStringList& families, QFontDatabase::SystemFont fallback, qreal pointSize) {
    QFont font = QFontDatabase::systemFont(fallback);
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            font = QFont(family);
            break;
        }
    }
    font.setPointSizeF(pointSize);
    return font;
}

// A character's number, as U+XXXX.
QString Number(char32_t c) { return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper(); }

// A character by its number, and shown too when it prints as itself.
QString Named(char32_t c) {
    // Control and format characters would not show, and line and paragraph separators would break the message.
    const QChar::Category category = QChar::category(c);
    if (!QChar::isPrint(c) || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
        return Number(c);
    return QStringLiteral("\u201C%1\u201D (%2)").arg(QString::fromUcs4(&c, 1), Number(c));
}

// Where the first half of a character pair stands alone in a text whose lines end in CR LF, counted as the user
// counts: lines from 1, and characters from 1 within the line, a whole pair being one.
QString PlaceOfHalfPair(std::u16string_view text) {
    qint64 line = 1;
    qint64 character = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (QChar::isHighSurrogate(text[i]) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1]))
            ++i;
        else if (QChar::isSurrogate(text[i]))
            break;
        if (text[i] == u'\n') {
            ++line;
            character = 1;
        } else if (text[i] != u'\r') {
            ++character;
        }
    }
    return QStringLiteral("line %1, character %2").arg(QLocale().toString(line), QLocale().toString(character));
}

// Why a call failed when one of its texts holds a character that the code page in force cannot represent,
// and the way out; empty when neither does. The plaintext is looked at first. A character of the password is
// not shown, since the password box hides its characters. Half of a character pair, which a deletion or a
// typing over half a pair leaves, is no fault of the code page: no code page represents it.
QString Unrepresentable(std::u16string_view plaintext, std::u16string_view password) {
    std::optional<char32_t> c = basHushfold::FirstUnrepresentable(plaintext);
    const bool inPlaintext = c.has_value();
    if (!inPlaintext)
        c = basHushfold::FirstUnrepresentable(password);
    if (!c)
        return QString();
    if (QChar::isSurrogate(*c)) {
        if (inPlaintext)
            return QStringLiteral("\nThe plaintext box holds half of a character pair (%1) at %2. No code page "
                                  "can represent half a pair: delete it, or enter the whole character again.")
                .arg(Number(*c), PlaceOfHalfPair(plaintext));
        return QStringLiteral("\nThe password box holds half of a character pair (not shown here). No code page "
                              "can represent half a pair: clear the password box and enter the password again.");
    }
    const QString holds = inPlaintext ? QStringLiteral("The plaintext box holds the character %1").arg(Named(*c))
                                      : QStringLiteral("The password box holds a character (not shown here)");
    return QStringLiteral("\n%1, which the code page %2 cannot represent.\nThe setting CodePage=UTF-8 in %3 "
                          "carries every character, but only readers who set the same code page can read its "
                          "messages.")
        .arg(holds, QString::fromStdString(basHushfold::CodePage()), UserSettingsFile());
}

template <typename Widget, typename... Settings>
Widget* Make(QWidget* parent, const char* name, int x, int y, int width, int height, Settings... settings) {
    auto* widget = new Widget(settings..., parent);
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
    auto* button = Make<ReturnPushButton>(parent, name, x, y, 61, 25);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

} // namespace

frmHushfold::frmHushfold(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmHushfold"));
    setWindowTitle(QStringLiteral("Hushfold Demonstration"));
    // The frame stays sizable; the controls simply keep their places.
    resize(851, 408);
    // The design size; the captions below may make it smaller.
    setFont(
        FirstInstalled({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}, QFontDatabase::GeneralFont, 8));

    Label2 = MakeLabel(this, "Label2", QStringLiteral("&Plaintext:"), 8, 8, 53, 13);

    txtPlain = Make<TextBox>(this, "txtPlain", 4, 28, 305, 301, Copied::Plaintext);
    txtPlain->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtPlain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPlain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPlain->setTabChangesFocus(true);
    txtPlain->setAccessibleName(QStringLiteral("Plaintext"));
    txtPlain->setLineLimit(kBoxLineMaxLength);

    Label3 = MakeLabel(this, "Label3", QStringLiteral("Hushfold &Ciphertext:"), 388, 8, 101, 13);

    txtCipher = Make<TextBox>(this, "txtCipher", 384, 28, 465, 301, Copied::Ciphertext);
    txtCipher->setLineLimit(kBoxLineMaxLength);
    txtCipher->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtCipher->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtCipher->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCipher->setTabChangesFocus(true);
    txtCipher->setFont(FirstInstalled({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
                                      QFontDatabase::FixedFont, 8.25));
    txtCipher->setAccessibleName(QStringLiteral("Hushfold Ciphertext"));

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Pass&word:"), 12, 352, 53, 17);

    txtPassword = Make<PasswordBox>(this, "txtPassword", 68, 348, 769, 21);
    txtPassword->setAccessibleName(QStringLiteral("Password"));
    // A password is never cut to fit: one too long is refused whole, and the box left empty.
    connect(txtPassword, &PasswordBox::tooLong, this, [this](qsizetype length) {
        Warn(QStringLiteral("That password would be %1 characters long; the password box takes at most %2.\n"
                            "The box is now empty: enter a shorter password.")
                 .arg(QLocale().toString(static_cast<qint64>(length)), QLocale().toString(kPasswordMaxLength)));
    });

    cmdEncrypt = MakeButton(this, "cmdEncrypt", QStringLiteral("&Encrypt>>"), 316, 60);
    cmdEncrypt->setAccessibleName(QStringLiteral("Encrypt"));
    cmdDecrypt = MakeButton(this, "cmdDecrypt", QStringLiteral("<<&Decrypt"), 316, 96);
    cmdDecrypt->setAccessibleName(QStringLiteral("Decrypt"));

    Label4 = MakeLabel(this, "Label4",
                       QStringLiteral("A demonstration: the texts live only in these boxes, and nothing is saved "
                                      "when the window closes."),
                       12, 384, 657, 17);
    QPalette notice = Label4->palette();
    notice.setColor(QPalette::WindowText, notice.color(QPalette::Highlight));
    Label4->setPalette(notice);

    cmdClearAll = MakeButton(this, "cmdClearAll", QStringLiteral("Clear &All"), 316, 132);
    cmdClearAll->setAccessibleName(QStringLiteral("Clear All"));

    for (QLabel* label : {Label1, Label2, Label3, Label4})
        label->setAccessibleName(label->text().remove(u'&'));
    // A wider face than the design's would cut captions in their fixed rectangles.
    setFont(CaptionFont(font(), {Label1, Label2, Label3, Label4}, {cmdEncrypt, cmdDecrypt, cmdClearAll}));

    Label2->setBuddy(txtPlain);
    Label3->setBuddy(txtCipher);
    Label1->setBuddy(txtPassword);
    setTabOrder(txtPlain, txtCipher);
    setTabOrder(txtCipher, txtPassword);
    setTabOrder(txtPassword, cmdEncrypt);
    setTabOrder(cmdEncrypt, cmdDecrypt);
    setTabOrder(cmdDecrypt, cmdClearAll);

    connect(cmdEncrypt, &QPushButton::clicked, this, &frmHushfold::cmdEncrypt_Click);
    connect(cmdDecrypt, &QPushButton::clicked, this, &frmHushfold::cmdDecrypt_Click);
    connect(cmdClearAll, &QPushButton::clicked, this, &frmHushfold::cmdClearAll_Click);
    for (TextBox* box : {txtPlain, txtCipher})
        connect(box, &TextBox::lineTooLong, this, [this, box](qsizetype length) { RefuseLine(box, length); });

    Form_Load();
    txtPlain->setFocus();
}

void frmHushfold::Form_Load() {
    Settings settings = ReadSettings();
    const QString codePage = settings.codePage.value_or(kDefaultCodePage);
    if (!basHushfold::SetCodePage(codePage.toStdString()))
        basHushfold::SetCodePage(kDefaultCodePage.toStdString());

    txtPlain->setPlainText(BoxText(sample::plaintext));
    // A password longer than the box takes is ignored whole, never cut to what the box would hold.
    const bool fits = settings.demoPassword && settings.demoPassword->size() <= kPasswordMaxLength;
    txtPassword->setPassword(fits ? QStringView(settings.demoPassword->view()) : QStringView(kDefaultPassword));
}

// Every handler ends in a message when memory runs out, never in the end of the program: the codec itself
// reports no allocation failure, but the window's copies and the toolkit's conversions can throw.
void frmHushfold::cmdEncrypt_Click() {
    try {
        Encrypt();
    } catch (const std::bad_alloc&) {
        txtCipher->setPlainText(QString());
        Warn(QStringLiteral("Encryption error.\nThere is not enough memory to encrypt this text."));
    }
}

void frmHushfold::cmdDecrypt_Click() {
    try {
        Decrypt();
    } catch (const std::bad_alloc&) {
        txtPlain->setPlainText(QString());
        Warn(QStringLiteral("Decryption error.\nThere is not enough memory to decrypt this text."));
    }
}

void frmHushfold::Encrypt() {
    const SecretText password(txtPassword->password());
    const SecretText plaintext = CodecText(txtPlain->document()->toRawText());
    if (password.empty()) {
        Warn(QStringLiteral("Password is not set!"));
        txtPassword->setFocus();
        return;
    }
    if (plaintext.empty()) {
        Warn(QStringLiteral("Nothing to encrypt!"));
        txtPlain->setFocus();
        return;
    }

    const std::u16string ciphertext = basHushfold::EncryptText(plaintext.view(), password.view());
    txtCipher->setPlainText(BoxText(ciphertext));
    if (ciphertext.empty())
        Warn(QStringLiteral("Encryption error.") + Unrepresentable(plaintext.view(), password.view()));
}

void frmHushfold::Decrypt() {
    const SecretText password(txtPassword->password());
    QString ciphertext = txtCipher->document()->toRawText();
    if (password.empty()) {
        Warn(QStringLiteral("Password is not set!"));
        txtPassword->setFocus();
        return;
    }
    if (ciphertext.isEmpty()) {
        Warn(QStringLiteral("Nothing to decrypt!"));
        txtCipher->setFocus();
        return;
    }

    int32_t statedBytes = 0;
    basHushfold::Decryption read = basHushfold::DecryptMessage(CodecText(std::move(ciphertext)).view(), password.view(),
                                                               LongestBoxText(), &statedBytes);
    const SecretText plaintext(std::move(read.text));
    // A failed decryption empties the plaintext box before its message.
    const auto refuse = [this](const QString& message) {
        txtPlain->setPlainText(QString());
        Warn(message);
    };
    if (statedBytes > 0)
        return refuse(QStringLiteral("Decryption error.\nThe text is %1 bytes long: too large to show.")
                          .arg(QLocale().toString(statedBytes)));
    if (plaintext.empty()) {
        const QString advice = DecryptionAdvice(read.refusal);
        return refuse(QStringLiteral("Decryption error.") +
                      (advice.isEmpty() ? Unrepresentable(std::u16string_view(), password.view()) : u'\n' + advice));
    }
    const LineLengths lines = MeasureLines(plaintext.view());
    if (lines.longest > kBoxLineMaxLength)
        return refuse(QStringLiteral("Decryption error.\nThe text has a line of %1 characters: too long to show.")
                          .arg(QLocale().toString(static_cast<qint64>(lines.longest))));
    if (!FitsTheBox(plaintext.view()))
        return refuse(
            QStringLiteral("Decryption error.\nThe text is %1 characters long, in %2 lines: too large to show.")
                .arg(QLocale().toString(static_cast<qint64>(plaintext.size())),
                     QLocale().toString(static_cast<qint64>(lines.count))));
    QString boxText = BoxText(plaintext.view());
    const auto wipe = qScopeGuard([&boxText] { WipeOwn(boxText); });
    txtPlain->setPlainText(boxText);
}

void frmHushfold::cmdClearAll_Click() {
    txtPlain->setPlainText(QString());
    txtCipher->setPlainText(QString());
    txtPassword->setPassword(QString());
    ForgetPlaintextCopies();
    OverwriteDisplayConnectionBuffers();
}

void frmHushfold::closeEvent(QCloseEvent* event) {
    ForgetPlaintextCopies();
    // Qt 6.4 hands a large copy to the clipboard manager at exit in one request, which the X server refuses.
    if (HandOverLargeClipboardCopy() == Handover::Failed)
        Warn(QStringLiteral("The copied ciphertext will be lost!\nIt is too large to stay on the clipboard once "
                            "this window closes, and no clipboard manager took it. Paste it where it is needed "
                            "now, before you press OK."));
    QWidget::closeEvent(event);
}

void frmHushfold::RefuseLine(const TextBox* box, qsizetype length) {
    Warn(QStringLiteral("Line too long!\nThat would make a line of %1 characters; this box holds lines of up to %2.")
             .arg(QLocale().toString(length), QLocale().toString(box->lineLimit())));
}

void frmHushfold::Warn(const QString& message) {
    QMessageBox box(QMessageBox::Warning, AppTitle, message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
