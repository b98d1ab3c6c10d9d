// SPDX-License-Identifier: MIT
// The window driven as a user drives it: real widgets, key presses and mouse clicks, message boxes answered.

#include "codec/basHushfold.h"
#include "codec/decrypt.h"
#include "codec/format.h"
#include "tests/support/crafted_message.h"
#include "tests/widgets/active_window.h"
#include "tests/widgets/answerer.h"
#include "tests/widgets/window_suite.h"
#include "widgets/frmHushfold.h"
#include "widgets/sample_text.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <limits>
#include <memory>
#include <string>

namespace {

// Checks what the window shows and does: layout, keyboard use, accessible names, warnings,
// encryption and decryption through its boxes, the clipboard and the settings. A test fills the
// boxes, presses a button, then compares boxes, focus and messages, in places against a direct
// call of the codec. A box keeps its breaks as LF or paragraph separators while the codec takes CR
// LF, so texts pass through Lf, CrLf, Raw and RawOf between the two. init() opens a fresh window
// over removed settings for each test and data row, and cleanup() destroys it; the codec's code
// page outlives a window.
const QString kSample = QString::fromUtf16(sample::plaintext.data(), static_cast<qsizetype>(sample::plaintext.size()));

// The lines that enclose an armour. kBegin is 24 characters long, so in a box's text the body
// starts at index 25, behind one line break; the tests that change one body character count from
// there.
const QString kBegin = QStringLiteral("-----BEGIN HUSHFOLD-----");
const QString kEnd = QStringLiteral("-----END HUSHFOLD-----");

// A failed decryption's warning for each class of failure that the pasted text shows, and for all that follow
// the key.
const QString kNoBlock = QStringLiteral("Decryption error.\nNo Hushfold block was found in the ciphertext box. A "
                                        "block begins with the line -----BEGIN HUSHFOLD----- and ends with the "
                                        "line -----END HUSHFOLD-----.");
const QString kCutOff =
    QStringLiteral("Decryption error.\nThe block was cut off: paste it down to its line -----END HUSHFOLD-----.");
const QString kDamaged =
    QStringLiteral("Decryption error.\nCharacters of the block were lost or changed: copy it again from the original.");
const QString kOtherVersion = QStringLiteral("Decryption error.\nThe block was made by another version of the "
                                             "Hushfold format, which this program cannot read.");
// Shared by the refusals wrongMarker, inflationFailed, checksumMismatch and cipherFailed, which
// this message must not tell apart.
const QString kWrongPasswordOrChanged =
    QStringLiteral("Decryption error.\nEither the password is wrong or the block was changed.");

std::u16string U16(const QString& text) { return text.toStdU16String(); }
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// How a user's text with CR LF breaks looks in a box.
QString Lf(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// Undoes Lf for text whose breaks are lone LFs. Text that already has CR LF would come out with CR
// CR LF, so pass it box text only.
QString CrLf(QString text) { return text.replace(u'\n', QStringLiteral("\r\n")); }

// A box's exact characters, paragraph breaks included, without the substitutions toPlainText() makes.
QString Raw(const QPlainTextEdit* box) { return box->document()->toRawText(); }
// What Raw() gives once the text sits in a box: a document keeps each break as one U+2029, so
// "a\r\nb" becomes three characters.
QString RawOf(const QString& crLfText) {
    QString text = crLfText;
    return text.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
}

// The armour of plaintext under password, as it would sit in a box.
QString ArmourInBox(const QString& plaintext, const QString& password) {
    // The plaintext goes in as it is, so a caller with line breaks passes CR LF; only the armour
    // that comes back is turned to LF.
    const std::u16string armour = basHushfold::EncryptText(U16(plaintext), U16(password));
    return Lf(Q(armour));
}

// A crafted message's armour as it would sit in a box.
QString InBox(const std::u16string& armour) { return Lf(Q(armour)); }

// The armour with one Base64 character of its encrypted block changed.
QString WithBlockCharacterChanged(QString armour) {
    // Index 24 + 1 + 40 = 65, the body's character 40. The header's 16 characters carry 12 bytes,
    // and character 40 opens a new group of four, so the change falls in byte 30 of the message,
    // 18 bytes into the encrypted block. The first body line needs at least 41 characters.
    const qsizetype at = kBegin.size() + 1 + 40; // behind the header's 16 characters
    // An A becomes B and anything else becomes A, so the character differs whatever it was and
    // stays within the Base64 alphabet.
    armour[at] = armour[at] == u'A' ? u'B' : u'A';
    return armour;
}

// Refusals are compared by name, so that a failed check prints words instead of numbers. A
// string_view need not end in a zero byte, hence the explicit size.
QString NameOf(basHushfold::format::Refusal refusal) {
    const std::string_view name = basHushfold::format::RefusalName(refusal);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// focusWidget() is null while no widget of the application has the focus, as with an inactive
// window; the text returned then fails the caller's comparison instead of a null pointer being
// followed.
QString FocusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// Where the focus lands once the window is active again after a message box. A window manager or compositor
// gives the activation back; the offscreen platform has none, so the test asks for it.
QString FocusAfterMessage(frmHushfold& window) {
    window.activateWindow();
    // Activation arrives as an event, so the focus can be read only after a wait. The text
    // returned on failure is no control's name and shows up in the caller's comparison.
    if (!WaitUntilActive(window))
        return QStringLiteral("(window not active)");
    return FocusName();
}

// QCOMPARE and QVERIFY return from the function they stand in: a mismatch here marks the test as
// failed, but the caller carries on with its next line.
void CheckWarning(const Shown& shown, const QString& text) {
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.icon, QMessageBox::Warning);
    QCOMPARE(shown.title, QStringLiteral("Hushfold"));
    QCOMPARE(shown.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(shown.modal);
}

} // namespace

// Qt Test runs each private slot as a test, except for initTestCase, init and cleanup, and for the
// _data slots, which supply the rows of the test they are named after. window_ and settings_ are
// inherited. Click() returns the messages shown during the click, so an empty list means that the
// handler finished without one.
class frmHushfoldTest : public WindowSuite {
    Q_OBJECT

private slots:
    // Runs once, before the first init(); if a check fails here, Qt Test runs none of the tests.
    // The length pins the sample text: an edit that changes its 354 UTF-16 units must change this
    // number too.
    void initTestCase() {
        QVERIFY(settings_.Use());
        QCOMPARE(kSample.size(), 354);
    }

    // The settings go first because a window reads them as it opens: a file left by
    // settingsAreReadAndNeverWritten would change the next window's password and code page.
    void init() {
        settings_.RemoveAll();
        OpenWindow();
    }

    // Runs after a failed test too, so neither its window nor its copied text reaches the next
    // one.
    void cleanup() {
        window_.reset();
        QApplication::clipboard()->clear();
    }

    // "lanterns" is the password a window starts with when the settings name no other. Several
    // tests below encrypt and decrypt under it without setting it.
    void startsWithSampleAndDemoPassword() {
        QCOMPARE(Raw(window_->txtPlain), RawOf(kSample));
        QCOMPARE(Raw(window_->txtCipher), QString());
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("lanterns"));
        QVERIFY(window_->windowTitle().contains(QStringLiteral("Hushfold")));
        QVERIFY(window_->windowTitle().contains(QStringLiteral("Demonstration")));
        QCOMPARE(FocusName(), QStringLiteral("txtPlain"));
    }

    // Covers the masked display and the accessible value, which is a separate route by which the
    // text could reach a screen reader.
    void passwordIsNeverShownInTheClear() {
        QCOMPARE(window_->txtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(!window_->txtPassword->displayText().contains(QStringLiteral("lanterns")));
        // The interface stays in Qt's own cache and must not be deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window_->txtPassword);
        QVERIFY(accessible);
        QVERIFY(!accessible->text(QAccessible::Value).contains(QStringLiteral("lanterns")));
    }

    void windowFrame() {
        // size() leaves out the frame that the system draws, so this is the area inside it.
        QCOMPARE(window_->size(), QSize(851, 408));
        const Qt::WindowFlags flags = window_->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowTitleHint);
        // A sizable frame: nothing pins the size.
        QVERIFY(window_->minimumSize() != window_->maximumSize());
    }

    // Positions are relative to the parent, and the ampersand marks the access key. An empty text
    // means that no caption is compared: the boxes have none, and Label4's notice is looked at in
    // noticeIsInTheHighlightColour.
    void controlsHaveTheirPlacesAndTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label2") << "Label2" << QRect(8, 8, 53, 13) << "&Plaintext:";
        QTest::newRow("txtPlain") << "txtPlain" << QRect(4, 28, 305, 301) << QString();
        QTest::newRow("Label3") << "Label3" << QRect(388, 8, 101, 13) << "Hushfold &Ciphertext:";
        QTest::newRow("txtCipher") << "txtCipher" << QRect(384, 28, 465, 301) << QString();
        QTest::newRow("Label1") << "Label1" << QRect(12, 352, 53, 17) << "Pass&word:";
        QTest::newRow("txtPassword") << "txtPassword" << QRect(68, 348, 769, 21) << QString();
        QTest::newRow("cmdEncrypt") << "cmdEncrypt" << QRect(316, 60, 61, 25) << "&Encrypt>>";
        QTest::newRow("cmdDecrypt") << "cmdDecrypt" << QRect(316, 96, 61, 25) << "<<&Decrypt";
        QTest::newRow("Label4") << "Label4" << QRect(12, 384, 657, 17) << QString();
        QTest::newRow("cmdClearAll") << "cmdClearAll" << QRect(316, 132, 61, 25) << "Clear &All";
    }
    void controlsHaveTheirPlacesAndTexts() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto* control = window_->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        // True only once the window itself has been shown, not merely built.
        QVERIFY(control->isVisible());
        QVERIFY(control->isEnabled());
        if (auto* label = qobject_cast<QLabel*>(control); label && !text.isEmpty())
            QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
            // With both flags off, Enter in another control cannot press one of these buttons, as
            // it would a dialog's default button.
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
    }

    // Ties the window's members to the object names, since the tests reach the same controls in
    // both ways: data rows by name, the rest through the members.
    void membersAreTheNamedControls() {
        const QList<QPair<QWidget*, QString>> members = {
            {window_->Label1, "Label1"},           {window_->Label2, "Label2"},
            {window_->Label3, "Label3"},           {window_->Label4, "Label4"},
            {window_->txtPlain, "txtPlain"},       {window_->txtCipher, "txtCipher"},
            {window_->txtPassword, "txtPassword"}, {window_->cmdEncrypt, "cmdEncrypt"},
            {window_->cmdDecrypt, "cmdDecrypt"},   {window_->cmdClearAll, "cmdClearAll"}};
        for (const auto& [widget, name] : members)
            QCOMPARE(window_->findChild<QWidget*>(name), widget);
        QCOMPARE(window_->objectName(), QStringLiteral("frmHushfold"));
    }

    void boxesTakeTextsOfAnyLengthAndEditing() {
        // QLineEdit stops at 32767 characters unless told otherwise, so 40000 would come back
        // shortened if that limit stood.
        const QString longPassword(40000, u'p');
        window_->txtPassword->setPassword(longPassword);
        QCOMPARE(QStringView(window_->txtPassword->password()), longPassword);
        for (QPlainTextEdit* box : {window_->txtPlain, window_->txtCipher})
            QVERIFY(!box->isReadOnly());
        QVERIFY(!window_->txtPassword->isReadOnly());
    }

    void ciphertextFontIsFixedPitchAtItsSize() {
        const QFont font = window_->txtCipher->font();
        QCOMPARE(font.pointSizeF(), 8.25);
        // QFontInfo describes the font the system really picked. Checking font() alone would pass
        // even where a proportional font had taken the place of the one asked for.
        const QFontInfo shown(font);
        QVERIFY2(shown.fixedPitch(), qPrintable(shown.family()));
        // The last candidate is the system's own fixed font, for machines that have neither of the
        // other two.
        const QStringList candidates = {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                                        QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
        QVERIFY2(candidates.contains(shown.family()), qPrintable(shown.family()));
        // Every other control keeps the window's font.
        for (QWidget* other : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != window_->txtCipher)
                QCOMPARE(other->font(), window_->font());
        }
        // Without this the loop would prove little: were both fonts equal, the ciphertext box
        // would be no exception.
        QVERIFY(window_->font() != font);
    }

    // Measures with the fonts in use at run time, so the result holds for the platform the test
    // runs on. TextShowMnemonic leaves the ampersand out of the width.
    void captionsFitTheirControls() {
        for (QLabel* label : {window_->Label1, window_->Label2, window_->Label3, window_->Label4}) {
            const QSize needed = QFontMetrics(label->font()).size(Qt::TextShowMnemonic, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->objectName()));
        }
        for (QPushButton* button : {window_->cmdEncrypt, window_->cmdDecrypt, window_->cmdClearAll}) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // A label may use its whole area, a button only what the style leaves inside its
            // frame, so the style is asked for that rectangle.
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QSize needed = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, button->text());
            QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                     qPrintable(button->objectName()));
        }
    }

    void armourLinesFitButLongCiphertextLinesWrap() {
        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        QTextDocument* document = window_->txtCipher->document();
        // BEGIN line, at least one body line, END line and the empty block behind the last break
        // make four. In an emptier box the loop would check next to nothing.
        QVERIFY(document->blockCount() > 3);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // Called for its effect, not its result: a plain text document lays out a block on
            // demand, and lineCount() is 0 until that has happened.
            document->documentLayout()->blockBoundingRect(block);
            QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
        }

        // More than three armour lines' worth of characters without a space, so the line has to
        // break inside a word; the hidden horizontal bar shows that it wraps instead of scrolling.
        window_->txtCipher->setPlainText(QString(200, u'A'));
        const QTextBlock line = document->begin();
        document->documentLayout()->blockBoundingRect(line);
        QVERIFY(line.layout()->lineCount() > 1);
        QVERIFY(!window_->txtCipher->horizontalScrollBar()->isVisible());
        QVERIFY(window_->txtCipher->verticalScrollBar()->isVisible());
    }

    void plaintextLinesDoNotWrap() {
        // One paragraph that must stay a single line and be reached by scrolling sideways, hence
        // the range above 0 below. The vertical bar is expected although one line leaves it
        // nothing to scroll.
        window_->txtPlain->setPlainText(QString(2000, u'x'));
        QTextDocument* document = window_->txtPlain->document();
        document->documentLayout()->blockBoundingRect(document->begin());
        QCOMPARE(document->begin().layout()->lineCount(), 1);
        QVERIFY(window_->txtPlain->horizontalScrollBar()->isVisible());
        QVERIFY(window_->txtPlain->verticalScrollBar()->isVisible());
        QVERIFY(window_->txtPlain->horizontalScrollBar()->maximum() > 0);
    }

    void noticeIsInTheHighlightColour() {
        const QPalette palette = window_->Label4->palette();
        // Compared with the window's own Highlight role and not with a fixed colour, so the check
        // follows the colour scheme in use.
        QCOMPARE(palette.color(QPalette::WindowText), window_->palette().color(QPalette::Highlight));
        QVERIFY(!window_->Label4->text().isEmpty());
        QVERIFY(!window_->Label4->wordWrap());
    }

    // Six steps lead from txtPlain through the other five controls and back. Each key goes to the
    // widget that has the focus at that moment. The last two checks show that Tab left the boxes
    // without typing a tab into them.
    void tabVisitsTheBoxesAndButtonsInOrder() {
        const QStringList order = {"txtCipher", "txtPassword", "cmdEncrypt", "cmdDecrypt", "cmdClearAll", "txtPlain"};
        QCOMPARE(FocusName(), QStringLiteral("txtPlain"));
        for (const QString& next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(FocusName(), next);
        }
        QCOMPARE(Raw(window_->txtPlain), RawOf(kSample));
        QCOMPARE(Raw(window_->txtCipher), QString());
    }

    void labelAccessKeysMoveTheFocusToTheirBoxes_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Alt+P") << Qt::Key_P << "txtPlain";
        QTest::newRow("Alt+C") << Qt::Key_C << "txtCipher";
        QTest::newRow("Alt+W") << Qt::Key_W << "txtPassword";
    }
    void labelAccessKeysMoveTheFocusToTheirBoxes() {
        QFETCH(Qt::Key, key);
        QFETCH(QString, focus);
        // Starts from a control that no row expects. txtPlain has the focus when the window opens,
        // so Alt+P would otherwise pass without doing anything.
        window_->cmdClearAll->setFocus();
        QCOMPARE(FocusName(), QStringLiteral("cmdClearAll"));
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QCOMPARE(FocusName(), focus);
    }

    void buttonAccessKeysPressTheirButtons_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("button");
        QTest::newRow("Alt+E") << Qt::Key_E << "cmdEncrypt";
        QTest::newRow("Alt+D") << Qt::Key_D << "cmdDecrypt";
        QTest::newRow("Alt+A") << Qt::Key_A << "cmdClearAll";
    }
    void buttonAccessKeysPressTheirButtons() {
        QFETCH(Qt::Key, key);
        QFETCH(QString, button);
        // This armour opens with the password the window starts with, so Decrypt succeeds; the
        // sample text and that password do the same for Encrypt. No row should therefore bring up
        // a message.
        window_->txtCipher->setPlainText(ArmourInBox(QStringLiteral("from the armour"), QStringLiteral("lanterns")));
        QSignalSpy encrypt(window_->cmdEncrypt, &QPushButton::clicked);
        QSignalSpy decrypt(window_->cmdDecrypt, &QPushButton::clicked);
        QSignalSpy clearAll(window_->cmdClearAll, &QPushButton::clicked);
        // Set up before the key is pressed: a modal message box runs its own event loop, and with
        // nobody to answer it the test would hang there.
        Answerer answerer(window_->txtPlain);
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        // An access key presses a button through animateClick(), whose clicked signal comes a
        // moment later, so the count is awaited. The three lines below then tell which button it
        // was.
        QTRY_COMPARE(encrypt.count() + decrypt.count() + clearAll.count(), 1);
        QCOMPARE(encrypt.count(), button == "cmdEncrypt" ? 1 : 0);
        QCOMPARE(decrypt.count(), button == "cmdDecrypt" ? 1 : 0);
        QCOMPARE(clearAll.count(), button == "cmdClearAll" ? 1 : 0);
        QVERIFY(answerer.shown.isEmpty());
        // The handler behind the button ran.
        if (button == "cmdEncrypt")
            QVERIFY(Raw(window_->txtCipher).startsWith(kBegin));
        if (button == "cmdDecrypt")
            QCOMPARE(Raw(window_->txtPlain), QStringLiteral("from the armour"));
        if (button == "cmdClearAll")
            QCOMPARE(QStringView(window_->txtPassword->password()), QString());
    }

    // Captions lose their ampersand, the Encrypt and Decrypt buttons their arrows as well, and
    // each box is named like its label without the colon.
    void controlsHaveAccessibleNames_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("Label2") << "Label2" << "Plaintext:";
        QTest::newRow("txtPlain") << "txtPlain" << "Plaintext";
        QTest::newRow("Label3") << "Label3" << "Hushfold Ciphertext:";
        QTest::newRow("txtCipher") << "txtCipher" << "Hushfold Ciphertext";
        QTest::newRow("Label1") << "Label1" << "Password:";
        QTest::newRow("txtPassword") << "txtPassword" << "Password";
        QTest::newRow("cmdEncrypt") << "cmdEncrypt" << "Encrypt";
        QTest::newRow("cmdDecrypt") << "cmdDecrypt" << "Decrypt";
        QTest::newRow("cmdClearAll") << "cmdClearAll" << "Clear All";
    }
    void controlsHaveAccessibleNames() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window_->findChild<QWidget*>(control));
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }

    void noticeHasAnAccessibleName() {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window_->Label4);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), window_->Label4->text());
    }

    // The rows are of three kinds. A missing password or text is refused: the boxes stay as they
    // were and the focus goes to the box to fill. A failed encryption empties the ciphertext box
    // and keeps the plaintext, a failed decryption does the reverse, and both leave the focus on
    // the button.
    void refusalsAndFailuresWarn_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("plainAfter");
        QTest::addColumn<QString>("cipherAfter");

        const QString armour = ArmourInBox(QStringLiteral("a secret"), QStringLiteral("right"));
        QString damaged = armour;
        // Index 34 is the body's character 9: inside the header's 16 characters, but behind its
        // first four bytes, which take up characters 0 to 5. Signature and version thus still read
        // correctly, and the damage gives the same warning as a wrong password.
        const qsizetype body = kBegin.size() + 10;
        damaged[body] = damaged[body] == u'A' ? u'B' : u'A';

        QTest::newRow("encrypt without password")
            << "cmdEncrypt" << "" << "text" << "old" << "Password is not set!" << "txtPassword" << "text" << "old";
        // With password and plaintext both missing, the password is asked for first.
        QTest::newRow("encrypt with nothing at all")
            << "cmdEncrypt" << "" << "" << "" << "Password is not set!" << "txtPassword" << "" << "";
        QTest::newRow("encrypt without plaintext")
            << "cmdEncrypt" << "pw" << "" << "old" << "Nothing to encrypt!" << "txtPlain" << "" << "old";
        // Common ending of the three code page warnings. It names the settings file in use, so it
        // has to be put together at run time.
        const QString advice = QStringLiteral("\nThe setting CodePage=UTF-8 in %1 carries every character, but only "
                                              "readers who set the same code page can read its messages.")
                                   .arg(settings_.UserFile());
        // The warning's wording depends on the character: U+03A9 is printed and numbered, U+2028
        // is only numbered, having no visible shape, and a character of the password is withheld
        // altogether.
        QTest::newRow("plaintext outside the code page")
            << "cmdEncrypt" << "pw" << "\u03a9 omega" << "old"
            << "Encryption error.\nThe plaintext box holds the character \u201c\u03a9\u201d (U+03A9), which the "
               "code page windows-1252 cannot represent." +
                   advice
            << "cmdEncrypt" << "\u03a9 omega" << "";
        QTest::newRow("line separator outside the code page")
            << "cmdEncrypt" << "pw" << "a\u2028b" << "old"
            << "Encryption error.\nThe plaintext box holds the character U+2028, which the code page windows-1252 "
               "cannot represent." +
                   advice
            << "cmdEncrypt" << "a\u2028b" << "";
        QTest::newRow("password outside the code page")
            << "cmdEncrypt" << "\u03a9" << "text" << "old"
            << "Encryption error.\nThe password box holds a character (not shown here), which the code page "
               "windows-1252 cannot represent." +
                   advice
            << "cmdEncrypt" << "text" << "";
        QTest::newRow("decrypt without password")
            << "cmdDecrypt" << "" << "keep" << "old" << "Password is not set!" << "txtPassword" << "keep" << "old";
        QTest::newRow("decrypt without ciphertext")
            << "cmdDecrypt" << "pw" << "keep" << "" << "Nothing to decrypt!" << "txtCipher" << "keep" << "";
        QTest::newRow("no armour") << "cmdDecrypt" << "pw" << "keep" << "no message here" << kNoBlock << "cmdDecrypt"
                                   << "" << "no message here";
        // One space is not an empty box, so it passes the check for nothing to decrypt and fails
        // in the codec instead.
        QTest::newRow("ciphertext of one space")
            << "cmdDecrypt" << "pw" << "keep" << " " << kNoBlock << "cmdDecrypt" << "" << " ";
        QTest::newRow("wrong password") << "cmdDecrypt" << "wrong" << "keep" << armour << kWrongPasswordOrChanged
                                        << "cmdDecrypt" << "" << armour;
        QTest::newRow("damaged armour") << "cmdDecrypt" << "right" << "keep" << damaged << kWrongPasswordOrChanged
                                        << "cmdDecrypt" << "" << damaged;
    }
    void refusalsAndFailuresWarn() {
        QFETCH(QString, button);
        QFETCH(QString, password);
        QFETCH(QString, plain);
        QFETCH(QString, cipher);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, plainAfter);
        QFETCH(QString, cipherAfter);
        window_->txtPassword->setPassword(password);
        window_->txtPlain->setPlainText(plain);
        window_->txtCipher->setPlainText(cipher);

        // The box given second is the one whose text is recorded while the message is up.
        const QList<Shown> shown = Click(window_->findChild<QPushButton*>(button), window_->txtPlain);

        QCOMPARE(shown.size(), 1);
        CheckWarning(shown[0], message);
        // The handler changed its boxes before the message and none after it.
        QCOMPARE(shown[0].watchedWhileShown, Raw(window_->txtPlain));
        // Compared raw because toPlainText() would turn the U+2028 of one row into a line feed and
        // hide its loss. The ciphertext box is read with toPlainText(), since the armour in the
        // rows has LF breaks.
        QCOMPARE(Raw(window_->txtPlain), plainAfter);
        QCOMPARE(window_->txtCipher->toPlainText(), cipherAfter);
        QCOMPARE(QStringView(window_->txtPassword->password()), password);
        QCOMPARE(FocusAfterMessage(*window_), focus);
    }

    // Each row names the refusal the codec must give and the warning the window must show for it.
    // Several refusals share a warning, so the message alone could not tell whether a crafted
    // message failed at the step it was made for.
    void decryptionFailuresSayWhatToDo_data() {
        using basHushfold::format::Refusal;
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, const QString& cipher, const QString& password, Refusal refusal,
                            const QString& message) {
            QTest::newRow(name) << cipher << password << static_cast<int>(refusal) << message;
        };
        // Long enough for an armour of several lines.
        const crafted::ByteVector text = crafted::Latin1(sample::plaintext);
        const QString armour = InBox(crafted::ArmouredMessage(text, u"right"));
        // Seals the same text under the right password with another header. Each header below
        // differs from the default in one field, so that field is what gets the message refused.
        const auto withHeader = [&text](const crafted::Header& header) {
            return InBox(crafted::Armour(crafted::Seal(crafted::BlockFor(text).Bytes(), u"right", header)));
        };
        crafted::Header otherSignature;
        otherSignature.signature1 = 'X';
        crafted::Header noZeroByte;
        noZeroByte.zero = 0x01;
        crafted::Header otherVersion;
        otherVersion.version = 0xFD;
        crafted::PlainBlock changedChecksum = crafted::BlockFor(text);
        // One bit is flipped before sealing, so decryption and inflation succeed and the
        // comparison of checksums is the step that fails.
        changedChecksum.crc ^= 0x000100;
        QStringList lines = armour.split(u'\n');
        lines.removeAt(2);
        const QString lineMissing = lines.join(u'\n');
        // The breaks on both sides tie the match to a whole line. The cut below keeps the first of
        // them, so the text ends right behind the last body line's break.
        const QString endLine = QStringLiteral("\n") + kEnd + u'\n';

        row("no armour", QStringLiteral("Dear Ann,\nsee you on Monday.\n"), "right", Refusal::noBeginLine, kNoBlock);
        row("an END line alone", QStringLiteral("Reply above this line\n") + kEnd, "right", Refusal::noBeginLine,
            kNoBlock);
        row("cut off before its END line", armour.left(armour.indexOf(endLine) + 1), "right", Refusal::noEndLine,
            kCutOff);
        // Ends after three of the five closing dashes, while the next row ends before the first.
        // The codec tells the two apart; the window gives one warning for both.
        row("cut off in its BEGIN line", QStringLiteral("Here it is:\n-----BEGIN HUSHFOLD---"), "right",
            Refusal::dashesReachEnd, kCutOff);
        row("cut off behind BEGIN HUSHFOLD", QStringLiteral("Here it is:\n-----BEGIN HUSHFOLD"), "right",
            Refusal::noDashBehindBegin, kCutOff);
        // A single Base64 character carries 6 bits, less than one byte, so nothing comes out of
        // the body.
        row("a body of one character", kBegin + QStringLiteral("\nS\n") + kEnd, "right", Refusal::bodyDecodesToNothing,
            kDamaged);
        // The bytes begin with H and U (0x48, 0x55), yet the refusal expected is for their length,
        // four bytes.
        row("a body shorter than any message", InBox(crafted::Armour(crafted::ByteVector{0x48, 0x55, 0xFC, 0x00})),
            "right", Refusal::messageTooShort, kDamaged);
        row("a header without HU", withHeader(otherSignature), "right", Refusal::badSignature, kDamaged);
        row("a header without its zero byte", withHeader(noZeroByte), "right", Refusal::nonZeroByte, kDamaged);
        row("another version", withHeader(otherVersion), "right", Refusal::wrongVersion, kOtherVersion);
        row("wrong password", armour, "wrong", Refusal::wrongMarker, kWrongPasswordOrChanged);
        row("changed body byte", WithBlockCharacterChanged(armour), "right", Refusal::inflationFailed,
            kWrongPasswordOrChanged);
        row("changed checksum", InBox(crafted::Armour(crafted::Seal(changedChecksum.Bytes(), u"right"))), "right",
            Refusal::checksumMismatch, kWrongPasswordOrChanged);
        row("a body line missing", lineMissing, "right", Refusal::cipherFailed, kWrongPasswordOrChanged);
    }
    void decryptionFailuresSayWhatToDo() {
        QFETCH(QString, cipher);
        QFETCH(QString, password);
        QFETCH(int, refusal);
        QFETCH(QString, message);
        // The row fails where it says it does.
        const basHushfold::Decryption read =
            basHushfold::DecryptMessage(U16(CrLf(cipher)), U16(password), std::numeric_limits<int32_t>::max());
        // A row whose message fails at some other step stops here, before the window comes into
        // play. The codec was given the text with CR LF breaks, the box below gets it with LF.
        QCOMPARE(NameOf(read.refusal), NameOf(static_cast<basHushfold::format::Refusal>(refusal)));
        window_->txtPassword->setPassword(password);
        window_->txtPlain->setPlainText(QStringLiteral("the last plaintext"));
        window_->txtCipher->setPlainText(cipher);

        const QList<Shown> shown = Click(window_->cmdDecrypt, window_->txtPlain);

        QCOMPARE(shown.size(), 1);
        CheckWarning(shown[0], message);
        // The old plaintext is gone while the message is still up, not just after it, so it cannot
        // be taken for the result of this decryption.
        QCOMPARE(shown[0].watchedWhileShown, QString());
        QCOMPARE(Raw(window_->txtPlain), QString());
        QCOMPARE(window_->txtCipher->toPlainText(), cipher);
    }

    // Past the key, a wrong password and a changed block give one warning, whatever the password: it tells
    // nobody which of the two it was.
    void failuresAfterTheKeyShareOneWarning() {
        const crafted::ByteVector text = crafted::Latin1(u"a secret");
        const QString armour = InBox(crafted::ArmouredMessage(text, u"right"));
        const QString changedByte = WithBlockCharacterChanged(armour);
        crafted::PlainBlock block = crafted::BlockFor(text);
        block.crc ^= 0x000001;
        const QString changedChecksum = InBox(crafted::Armour(crafted::Seal(block.Bytes(), u"right")));
        // "Right" and "right " show that a password is neither folded in case nor trimmed. The
        // changed block is tried under the right password and under a wrong one, and must read the
        // same in both cases.
        const QList<std::pair<QString, QString>> failures = {
            {armour, "wrong"},      {armour, "Right"},      {armour, "right "},
            {changedByte, "right"}, {changedByte, "wrong"}, {changedChecksum, "right"},
        };

        QStringList warnings;
        for (const auto& [cipher, password] : failures) {
            window_->txtPassword->setPassword(password);
            window_->txtCipher->setPlainText(cipher);
            const QList<Shown> shown = Click(window_->cmdDecrypt);
            QCOMPARE(shown.size(), 1);
            warnings << shown[0].text;
        }
        // Counts how often the first warning occurs, which equals the length of the list only if
        // all of them are the same.
        QCOMPARE(warnings.count(warnings[0]), warnings.size());
        // One break means the heading and one line of explanation, with nothing added behind it.
        QCOMPARE(warnings[0].count(u'\n'), 1);
    }

    void encryptThenDecryptGivesTheTextBack_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("plaintext");
        QTest::newRow("sample") << "lanterns" << kSample;
        // A space is a full password and a full text; if either were trimmed, the click would be
        // refused as missing input.
        QTest::newRow("single spaces") << " " << " ";
        QTest::newRow("line breaks only") << "pw" << "\r\n\r\n";
        QTest::newRow("ends with a line break") << "pw" << "first\r\nsecond\r\n";
        QTest::newRow("tabs and spaces") << "pw" << "\ta  b \t";
        // All of these exist in windows-1252. toPlainText() would turn the plaintext's no-break
        // space into an ordinary one, so this row fails if the window reads its box that way.
        QTest::newRow("code page letters") << "p\u00e4ss\u00a0w\u00f6rd"
                                           << "Caf\u00e9\u00a0\u20ac 5\u00bd \u201cquoted\u201d \u00ff";
        QString lines;
        for (int i = 0; i < 2000; ++i)
            lines += QStringLiteral("line %1 of a longer text\r\n").arg(i);
        QTest::newRow("many lines") << "a longer password than most" << lines;
    }
    void encryptThenDecryptGivesTheTextBack() {
        QFETCH(QString, password);
        QFETCH(QString, plaintext);
        window_->txtPassword->setPassword(password);
        window_->txtPlain->setPlainText(Lf(plaintext));

        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        const QString armour = CrLf(window_->txtCipher->toPlainText());
        // The armour ends with a break, so the last piece is empty: BEGIN, body lines, END,
        // nothing. One body line makes 4 pieces; the loop then runs from 1 to below 4 - 3 = 1,
        // checking none, and piece 1, as the last body line, needs only 1 to 60 characters.
        const QStringList lines = armour.split(QStringLiteral("\r\n"));
        QVERIFY(lines.size() >= 4);
        QCOMPARE(lines.first(), kBegin);
        QCOMPARE(lines[lines.size() - 2], kEnd);
        QCOMPARE(lines.last(), QString());
        for (qsizetype i = 1; i < lines.size() - 3; ++i)
            QCOMPARE(lines[i].size(), 60);
        QVERIFY(lines[lines.size() - 3].size() >= 1 && lines[lines.size() - 3].size() <= 60);
        // What went to the codec was the text exactly, CR LF breaks and all.
        QCOMPARE(Q(basHushfold::DecryptText(U16(armour), U16(password))), plaintext);
        QCOMPARE(Raw(window_->txtPlain), RawOf(plaintext));
        QCOMPARE(QStringView(window_->txtPassword->password()), password);

        // Overwritten so that the text found after the click must have come out of the decryption.
        window_->txtPlain->setPlainText(QStringLiteral("edited away"));
        QVERIFY(Click(window_->cmdDecrypt).isEmpty());
        QCOMPARE(Raw(window_->txtPlain), RawOf(plaintext));
        QCOMPARE(CrLf(window_->txtCipher->toPlainText()), armour);
        QCOMPARE(QStringView(window_->txtPassword->password()), password);

        // And the decrypted box encrypts to the same text again.
        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        const QString again = CrLf(window_->txtCipher->toPlainText());
        QCOMPARE(Q(basHushfold::DecryptText(U16(again), U16(password))), plaintext);
    }

    // Nothing touches the boxes between the clicks, so Decrypt has to accept the armour just as
    // Encrypt left it. Success leaves the focus on the button pressed.
    void decryptRightAfterEncryptRestoresTheSample() {
        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        QVERIFY(Click(window_->cmdDecrypt).isEmpty());
        QCOMPARE(Raw(window_->txtPlain), RawOf(kSample));
        QCOMPARE(FocusName(), QStringLiteral("cmdDecrypt"));
    }

    // Text and password are the same both times, so the difference must come from the encryption
    // itself, and neither message may depend on the other to be read.
    void twoEncryptionsDifferAndBothDecrypt() {
        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        const QString first = window_->txtCipher->toPlainText();
        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        const QString second = window_->txtCipher->toPlainText();
        QVERIFY(first != second);
        for (const QString& armour : {first, second}) {
            window_->txtCipher->setPlainText(armour);
            window_->txtPlain->setPlainText(QString());
            QVERIFY(Click(window_->cmdDecrypt).isEmpty());
            QCOMPARE(Raw(window_->txtPlain), RawOf(kSample));
        }
    }

    void clearAllEmptiesEveryBoxThenEncryptWantsAPassword() {
        // Fills the ciphertext box, which starts empty, so that all three boxes have something to
        // lose and must signal a change.
        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        // Takes down each textChanged signal. The list compared below allows one per box in this
        // order, so a box left alone, or changed twice, fails the test.
        QStringList emptied;
        connect(window_->txtPlain, &QPlainTextEdit::textChanged, this, [&] { emptied << "txtPlain"; });
        connect(window_->txtCipher, &QPlainTextEdit::textChanged, this, [&] { emptied << "txtCipher"; });
        connect(window_->txtPassword, &QLineEdit::textChanged, this, [&] { emptied << "txtPassword"; });

        QVERIFY(Click(window_->cmdClearAll).isEmpty());
        QCOMPARE(emptied, QStringList({"txtPlain", "txtCipher", "txtPassword"}));
        QCOMPARE(Raw(window_->txtPlain), QString());
        QCOMPARE(Raw(window_->txtCipher), QString());
        QCOMPARE(QStringView(window_->txtPassword->password()), QString());

        const QList<Shown> shown = Click(window_->cmdEncrypt);
        QCOMPARE(shown.size(), 1);
        CheckWarning(shown[0], QStringLiteral("Password is not set!"));
        QCOMPARE(FocusAfterMessage(*window_), QStringLiteral("txtPassword"));
    }

    void copiesOfThePlaintextAreMarkedSecret_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("secret");
        QTest::newRow("plaintext") << "txtPlain" << true;
        QTest::newRow("ciphertext") << "txtCipher" << false;
    }
    void copiesOfThePlaintextAreMarkedSecret() {
        QFETCH(QString, box);
        QFETCH(bool, secret);
        // Without this the ciphertext box would be empty and there would be nothing to copy from
        // it.
        QVERIFY(Click(window_->cmdEncrypt).isEmpty());
        auto* edit = window_->findChild<QPlainTextEdit*>(box);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        // The data remains the clipboard's property and lasts only until the clipboard changes, so
        // it is neither deleted nor kept.
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // The formats first, as a clipboard manager asks for them before anything has read the copy: plain
        // text alone, its UTF-8 bytes under their own name after it, and the mark on a copy of the plaintext,
        // ahead of the text for those that keep one format.
        const QString hint = QStringLiteral("x-kde-passwordManagerHint");
        const QString utf8 = QStringLiteral("text/plain;charset=utf-8");
        QStringList formats{QStringLiteral("text/plain"), utf8};
        if (secret)
            formats.prepend(hint);
        QCOMPARE(copied->formats(), formats);
        QCOMPARE(copied->data(utf8), edit->toPlainText().toUtf8());
        QCOMPARE(copied->text(), edit->toPlainText());
        if (secret)
            QCOMPARE(copied->data(hint), QByteArray("secret"));
    }

    void thePasswordCannotBeCopied() {
        // A text already in place tells a refused copy from one that put an empty or masked text
        // on the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("was here before"));
        window_->txtPassword->setFocus();
        QTest::keyClick(window_->txtPassword, Qt::Key_A, Qt::ControlModifier);
        // Selecting must work, or the copies below would fail merely for want of a selection.
        QVERIFY(window_->txtPassword->hasSelectedText());
        QTest::keyClick(window_->txtPassword, Qt::Key_C, Qt::ControlModifier);
        // A second attempt that calls copy() directly, without going through the key handling.
        window_->txtPassword->copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("was here before"));
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("lanterns"));
    }

    // cyrillic tells whether the window must end up with windows-1251. The other rows expect
    // windows-1252, including those whose code page is unknown or empty.
    void settingsAreReadAndNeverWritten_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("cyrillic");
        // QByteArray() is null while QByteArray("") is empty but not null. The two compare equal,
        // so only isNull() can keep this row apart from the next.
        QTest::newRow("no file") << QByteArray() << "lanterns" << false;
        QTest::newRow("empty file") << QByteArray("") << "lanterns" << false;
        QTest::newRow("demonstration password")
            << QByteArray("[General]\nDemoPassword=correct horse battery\n") << "correct horse battery" << false;
        QTest::newRow("code page") << QByteArray("[General]\nCodePage=windows-1251\n") << "lanterns" << true;
        // The file holds the password in UTF-8: its first two bytes, D0 BF, are U+043F, the first
        // letter expected below.
        QTest::newRow("both") << QByteArray("[General]\nDemoPassword=\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\n"
                                            "CodePage=windows-1251\n")
                              << "\u043f\u0430\u0440\u043e\u043b\u044c" << true;
        QTest::newRow("unknown code page")
            << QByteArray("[General]\nCodePage=no-such-code-page\n") << "lanterns" << false;
        QTest::newRow("empty code page") << QByteArray("[General]\nCodePage=\n") << "lanterns" << false;
    }
    void settingsAreReadAndNeverWritten() {
        QFETCH(QByteArray, file);
        QFETCH(QString, password);
        QFETCH(bool, cyrillic);
        // Closes the window that init() opened, which has already read its settings; the file must
        // be in place before the next one opens.
        window_.reset();
        settings_.Write(settings_.UserFile(), file);
        const QFileInfo before(settings_.UserFile());
        // Start from the other code page, so that the window must set its own.
        QVERIFY(basHushfold::SetCodePage(cyrillic ? "windows-1252" : "windows-1251"));

        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), password);
        QCOMPARE(basHushfold::CodePage(), std::string(cyrillic ? "windows-1251" : "windows-1252"));
        // Six Cyrillic letters that windows-1251 has and windows-1252 lacks. Encrypting them shows
        // which code page is really at work: it succeeds without a message under the first and
        // warns under the second.
        window_->txtPlain->setPlainText(QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"));
        const QList<Shown> shown = Click(window_->cmdEncrypt);
        QCOMPARE(shown.isEmpty(), cyrillic);
        window_.reset();

        const QFileInfo after(settings_.UserFile());
        QCOMPARE(after.exists(), before.exists());
        if (before.exists()) {
            QCOMPARE(after.lastModified(), before.lastModified());
            QFile reread(settings_.UserFile());
            QVERIFY(reread.open(QIODevice::ReadOnly));
            // Compared byte for byte, so rewriting the same values in another order or spacing
            // would show as well.
            QCOMPARE(reread.readAll(), file);
        }
        // Holds for every row: a second entry beside the Hushfold one, such as a file under
        // another name, would fail here.
        QVERIFY(QDir(settings_.UserFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) ==
                QStringList{QStringLiteral("Hushfold")});
    }
};

// Supplies main() with a QApplication. The moc file is included behind it because the class with
// Q_OBJECT is defined in a .cpp and not in a header.
QTEST_MAIN(frmHushfoldTest)
#include "frmHushfold_test.moc"
