// SPDX-License-Identifier: MIT
// The window at its edges, driven as a user drives it: settings files as people write them, refusals that
// say why, passwords and lines longer than the boxes take, messages too large to show, memory that runs out,
// and the keyboard on buttons and boxes.

#include "bridge/settings.h"
#include "codec/basHushfold.h"
#include "tests/support/crafted_message.h"
#include "tests/support/process_status.h"
#include "tests/widgets/active_window.h"
#include "tests/widgets/answerer.h"
#include "tests/widgets/window_suite.h"
#include "widgets/box_budget.h"
#include "widgets/frmHushfold.h"
#include "widgets/limits.h"
#include "widgets/password_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString LineTooLong(qsizetype length) {
    return QStringLiteral("Line too long!\nThat would make a line of %1 characters; this box holds lines of up to %2.")
        .arg(QLocale().toString(length), QLocale().toString(kBoxLineMaxLength));
}

// The way out of a code page that lacks a character, naming the user's settings file.
QString Advice(const QString& file) {
    return QStringLiteral("\nThe setting CodePage=UTF-8 in %1 carries every character, but only readers who set "
                          "the same code page can read its messages.")
        .arg(file);
}

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
QString Raw(const QPlainTextEdit* box) { return box->document()->toRawText(); }

// The armour as it sits in a box, with LF line breaks.
QString InBox(const std::u16string& armour) { return Q(armour).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// A call of assistive technology through a box's accessible interface; what it answers, for a question.
using AccessibleCall = std::function<QString(QAccessibleInterface&)>;

// The toolkit's own interfaces warn of every place outside the text that the stock boxes are given.
QtMessageHandler testHandler = nullptr;
void QuietOffsetWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    for (const char* quiet : {"QTextCursor::setPosition: Position", "QLineEdit::setSelection: Invalid start",
                              "QWidgetLineControl::setSelection: Invalid start"})
        if (message.startsWith(QLatin1String(quiet)))
            return;
    testHandler(type, context, message);
}

} // namespace

Q_DECLARE_METATYPE(AccessibleCall)

namespace {

// While it lives, the process may take only `headroom` more bytes of address space than it holds now, so
// that any larger allocation fails for real, as on a machine whose memory has run out.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(rlim_t headroom) {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit cap = saved_;
        cap.rlim_cur = static_cast<rlim_t>(StatusKiB("VmSize")) * 1024 + headroom;
        ok_ = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved_); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

// A text of the given length in lines of 1000 characters, cheap for a box to hold.
QString LongText(qsizetype length) {
    QString text(length, u'x');
    for (qsizetype i = 999; i < length; i += 1000)
        text[i] = u'\n';
    return text;
}

// Zero bytes in lines of 1000, as the plaintext box takes them.
crafted::ByteVector ZeroLines(size_t length) {
    crafted::ByteVector bytes(length, 0);
    for (size_t i = 999; i < length; i += 1000)
        bytes[i] = '\n';
    return bytes;
}

constexpr rlim_t MiB = rlim_t{1} << 20;

// While it lives, the calling thread reads files as any user does: a root's power to read every file is set
// aside, so that a file without read permission cannot be read here either.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        ok_ = syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        ok_ = ok_ && syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutReadOverride() { syscall(SYS_capset, &header_, saved_); }
    WithoutReadOverride(const WithoutReadOverride&) = delete;
    WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

// How a password comes into its box.
enum class Entry { Paste, Type, Drop, InputMethod };

// What stands at a settings file's name in place of a settings file.
enum class Odd { Fifo, LinkToZero, LinkToRandom, Sparse1G, Sparse2G, PastTheSize, Folder, NoReadPermission, ReadFails };

} // namespace

class frmHushfoldEdgesTest : public WindowSuite {
    Q_OBJECT

private:
    // After a refusal the program goes on: a small message still decrypts.
    void CheckStillDecrypts() {
        window_->txtPassword->setPassword(QStringLiteral("lanterns"));
        window_->txtCipher->setPlainText(InBox(basHushfold::EncryptText(u"still here", u"lanterns")));
        QVERIFY(Click(window_->cmdDecrypt).isEmpty());
        QCOMPARE(Raw(window_->txtPlain), QStringLiteral("still here"));
    }

private slots:
    void initTestCase() { QVERIFY(settings_.Use()); }

    void init() {
        settings_.RemoveAll();
        OpenWindow();
    }

    void cleanup() { window_.reset(); }

    // --- Settings --------------------------------------------------------------------------------------

    void settingsReachTheProgramAsWritten_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("codePage");
        QTest::newRow("comma") << QByteArray("DemoPassword=pass,word\n") << "pass,word" << "windows-1252";
        QTest::newRow("semicolon and hash") << QByteArray("DemoPassword=pa;ss#word\n") << "pa;ss#word"
                                            << "windows-1252";
        QTest::newRow("hash first") << QByteArray("DemoPassword=#1 fan\n") << "#1 fan" << "windows-1252";
        QTest::newRow("backslashes") << QByteArray("DemoPassword=C:\\new\\\\tab\\\n") << "C:\\new\\\\tab\\"
                                     << "windows-1252";
        QTest::newRow("equals signs") << QByteArray("DemoPassword==a=b==\n") << "=a=b==" << "windows-1252";
        QTest::newRow("quotes inside") << QByteArray("DemoPassword=say \"hi\" 'there'\n") << "say \"hi\" 'there'"
                                       << "windows-1252";
        QTest::newRow("inner spaces") << QByteArray("DemoPassword=correct  horse battery\n") << "correct  horse battery"
                                      << "windows-1252";
        QTest::newRow("blanks around name and value go")
            << QByteArray(" DemoPassword \t=  \tsecret word \t\n") << "secret word" << "windows-1252";
        QTest::newRow("double quotes keep outer spaces")
            << QByteArray("DemoPassword=\"  padded \"\n") << "  padded " << "windows-1252";
        QTest::newRow("only the outer pair of quotes goes")
            << QByteArray("DemoPassword=\"\"quoted\"\"\n") << "\"quoted\"" << "windows-1252";
        QTest::newRow("a lone quote stays") << QByteArray("DemoPassword=\"\n") << "\"" << "windows-1252";
        QTest::newRow("UTF-8") << QByteArray("DemoPassword=p\xc3\xa4ss w\xc3\xb6rd \xe2\x82\xac\n")
                               << "p\u00e4ss w\u00f6rd \u20ac" << "windows-1252";
        QTest::newRow("UTF-8 and its code page")
            << QByteArray("CodePage=windows-1251\nDemoPassword=\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\n")
            << "\u043f\u0430\u0440\u043e\u043b\u044c" << "windows-1251";
        QTest::newRow("empty value") << QByteArray("DemoPassword=\n") << "" << "windows-1252";
        QTest::newRow("comments, sections, blank lines and lines without =")
            << QByteArray("# DemoPassword=no\n  ; DemoPassword=no\n[General]\n\n   \nnot a setting\n"
                          "DemoPassword=yes\n[Other]\nCodePage=windows-1251\n")
            << "yes" << "windows-1251";
        QTest::newRow("CR LF, a byte order mark, no last line end")
            << QByteArray("\xef\xbb\xbf"
                          "DemoPassword=crlf\r\nCodePage=windows-1251")
            << "crlf" << "windows-1251";
        QTest::newRow("the later line counts")
            << QByteArray("DemoPassword=first\nDemoPassword=second\n") << "second" << "windows-1252";
        QTest::newRow("names are written as shown")
            << QByteArray("demopassword=lower\ncodepage=windows-1251\n") << "lanterns" << "windows-1252";
        QTest::newRow("code page quoted and spaced") << QByteArray("CodePage = \"windows-1251\" \n") << "lanterns"
                                                     << "windows-1251";
        QTest::newRow("a comment after a value is part of it")
            << QByteArray("CodePage=windows-1251 # Cyrillic\n") << "lanterns" << "windows-1252";
        QTest::newRow("code page that does not keep ASCII") << QByteArray("CodePage=UTF-16\n") << "lanterns"
                                                            << "windows-1252";
        QTest::newRow("UTF-8 code page") << QByteArray("CodePage=UTF-8\n") << "lanterns" << "UTF-8";
    }
    void settingsReachTheProgramAsWritten() {
        QFETCH(QByteArray, file);
        QFETCH(QString, password);
        QFETCH(QString, codePage);
        window_.reset();
        settings_.Write(settings_.UserFile(), file);
        // Start from another code page, so that the window must set its own.
        QVERIFY(basHushfold::SetCodePage("iso-8859-15"));

        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), password);
        QCOMPARE(QString::fromStdString(basHushfold::CodePage()), codePage);
        QFile reread(settings_.UserFile());
        QVERIFY(reread.open(QIODevice::ReadOnly));
        QCOMPARE(reread.readAll(), file);
    }

    void theUserFileCountsOverTheSystemFilesInTheirOrder() {
        window_.reset();
        settings_.Write(settings_.SystemFile(1), "DemoPassword=first system\nCodePage=windows-1251\n");
        settings_.Write(settings_.SystemFile(2), "DemoPassword=second system\nCodePage=iso-8859-15\n");
        settings_.Write(settings_.UserFile(), "DemoPassword=user\n");
        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("user"));
        QCOMPARE(basHushfold::CodePage(), std::string("windows-1251"));

        window_.reset();
        settings_.Write(settings_.UserFile(), QByteArray());
        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("first system"));

        window_.reset();
        settings_.Write(settings_.SystemFile(1), QByteArray());
        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("second system"));
        QCOMPARE(basHushfold::CodePage(), std::string("iso-8859-15"));
    }

    // A relative folder in either variable is ignored: a relative $XDG_CONFIG_HOME counts as unset, and the
    // relative entries of $XDG_CONFIG_DIRS are passed over. Each relative folder, taken from the current
    // folder, holds a settings file of its own that must not count.
    void relativeFoldersAreIgnored_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QByteArray>("configDirs");
        QTest::addColumn<QString>("password");
        const QByteArray system2 = QFile::encodeName(settings_.SystemFile(2).section(u'/', 0, -3));
        QTest::newRow("relative $XDG_CONFIG_HOME: ~/.config") << QByteArray("relative") << system2 << "home";
        QTest::newRow("relative entries of $XDG_CONFIG_DIRS")
            << QFile::encodeName(settings_.FilePath(QStringLiteral("none"))) << "relative:" + system2 + ":relative"
            << "second system";
    }
    void relativeFoldersAreIgnored() {
        QFETCH(QByteArray, configHome);
        QFETCH(QByteArray, configDirs);
        QFETCH(QString, password);
        window_.reset();
        const QByteArray home = qgetenv("HOME");
        const QByteArray configHomeBefore = qgetenv("XDG_CONFIG_HOME");
        const QByteArray configDirsBefore = qgetenv("XDG_CONFIG_DIRS");
        const QString folderBefore = QDir::currentPath();
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_CONFIG_HOME", configHomeBefore);
            qputenv("XDG_CONFIG_DIRS", configDirsBefore);
            QDir::setCurrent(folderBefore);
        });
        qputenv("HOME", QFile::encodeName(settings_.FilePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", configHome);
        qputenv("XDG_CONFIG_DIRS", configDirs);
        QVERIFY(QDir::setCurrent(settings_.FilePath(QString())));
        settings_.Write(settings_.FilePath(QStringLiteral("home/.config/Hushfold/Hushfold.conf")),
                        "DemoPassword=home\n");
        settings_.Write(settings_.FilePath(QStringLiteral("relative/Hushfold/Hushfold.conf")),
                        "DemoPassword=relative\n");
        settings_.Write(settings_.SystemFile(2), "DemoPassword=second system\n");
        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), password);
    }

    // Each odd name stands where the first system file belongs, with settings before and after it in the order.
    void aNameThatIsNoReadableSettingsFileCountsAsAbsent_data() {
        QTest::addColumn<Odd>("odd");
        QTest::newRow("a FIFO") << Odd::Fifo;
        QTest::newRow("a link to /dev/zero") << Odd::LinkToZero;
        QTest::newRow("a link to /dev/urandom") << Odd::LinkToRandom;
        QTest::newRow("a sparse file of 1 GB") << Odd::Sparse1G;
        QTest::newRow("a sparse file of 2 GB") << Odd::Sparse2G;
        QTest::newRow("a file one byte past the size") << Odd::PastTheSize;
        QTest::newRow("a folder") << Odd::Folder;
        QTest::newRow("a file without read permission") << Odd::NoReadPermission;
        QTest::newRow("a file whose reading fails") << Odd::ReadFails;
    }
    void aNameThatIsNoReadableSettingsFileCountsAsAbsent() {
        QFETCH(Odd, odd);
        window_.reset();
        settings_.Write(settings_.UserFile(), "CodePage=windows-1251\n");
        settings_.Write(settings_.SystemFile(2), "DemoPassword=second system\nCodePage=iso-8859-15\n");
        const QString path = settings_.SystemFile(1);
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Were the odd file read, this first line would set the password.
        const QByteArray oddLine = "DemoPassword=odd\n";
        switch (odd) {
        case Odd::Fifo: QCOMPARE(mkfifo(name.constData(), 0600), 0); break;
        case Odd::LinkToZero: QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path)); break;
        case Odd::LinkToRandom: QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), path)); break;
        case Odd::Sparse1G:
        case Odd::Sparse2G: {
            settings_.Write(path, oddLine);
            QVERIFY(QFile::resize(path, (odd == Odd::Sparse1G ? 1 : 2) * (qint64{1} << 30)));
            break;
        }
        case Odd::PastTheSize:
            settings_.Write(path, oddLine + QByteArray(kSettingsMaxBytes + 1 - oddLine.size(), '#'));
            break;
        case Odd::Folder: QVERIFY(QDir().mkpath(path)); break;
        case Odd::NoReadPermission:
            settings_.Write(path, oddLine);
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            break;
        case Odd::ReadFails:
            // A regular file whose first bytes cannot be read: the process's memory at address 0.
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
            break;
        }

        {
            // Any reading of the whole name would run into the cap and abort the test.
            const AddressSpaceCap cap(1024 * MiB);
            QVERIFY(cap.ok());
            const WithoutReadOverride asAnyUser;
            QVERIFY(asAnyUser.ok());
            OpenWindow();
        }
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("second system"));
        QCOMPARE(basHushfold::CodePage(), std::string("windows-1251"));
        settings_.Write(path, QByteArray());
        QVERIFY(!QFileInfo::exists(path));
    }

    void aFileOfTheLargestSizeIsRead() {
        window_.reset();
        const QByteArray line = "DemoPassword=whole\n";
        settings_.Write(settings_.UserFile(),
                        QByteArray(kSettingsMaxBytes - line.size(), '#') + '\n' + line.chopped(1));
        QCOMPARE(QFileInfo(settings_.UserFile()).size(), kSettingsMaxBytes);
        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("whole"));
    }

    void aDemoPasswordLongerThanTheBoxTakesIsIgnored_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("taken");
        QTest::newRow("as long as the box takes") << kPasswordMaxLength << true;
        QTest::newRow("one character more") << kPasswordMaxLength + 1 << false;
    }
    void aDemoPasswordLongerThanTheBoxTakesIsIgnored() {
        QFETCH(int, length);
        QFETCH(bool, taken);
        window_.reset();
        QString password(length, u'p');
        password[length - 1] = u'!'; // a password cut short would lose this end
        settings_.Write(settings_.UserFile(), "DemoPassword=" + password.toUtf8() + '\n');
        settings_.Write(settings_.SystemFile(1), "CodePage=windows-1251\n");
        OpenWindow();
        QCOMPARE(QStringView(window_->txtPassword->password()), taken ? password : QStringLiteral("lanterns"));
        QCOMPARE(basHushfold::CodePage(), std::string("windows-1251"));
    }

    // --- Passwords too long for the box ----------------------------------------------------------------

    void aPasswordPastTheLimitIsRefusedWholeAndNothingRunsWithIt_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<int>("held");
        QTest::addColumn<qsizetype>("entered");
        QTest::newRow("paste filling the box") << Entry::Paste << 0 << qsizetype{kPasswordMaxLength};
        QTest::newRow("paste one past") << Entry::Paste << 0 << qsizetype{kPasswordMaxLength + 1};
        QTest::newRow("paste that what the box holds takes past")
            << Entry::Paste << 10 << qsizetype{kPasswordMaxLength - 9};
        QTest::newRow("paste of 150,000,000 characters") << Entry::Paste << 0 << qsizetype{150'000'000};
        QTest::newRow("typing the last character") << Entry::Type << kPasswordMaxLength - 1 << qsizetype{1};
        QTest::newRow("typing one past") << Entry::Type << kPasswordMaxLength << qsizetype{1};
        QTest::newRow("drop one past") << Entry::Drop << 0 << qsizetype{kPasswordMaxLength + 1};
        QTest::newRow("an input method's text one past")
            << Entry::InputMethod << kPasswordMaxLength - 1 << qsizetype{2};
    }
    void aPasswordPastTheLimitIsRefusedWholeAndNothingRunsWithIt() {
        QFETCH(Entry, entry);
        QFETCH(int, held);
        QFETCH(qsizetype, entered);
        const QString armour = InBox(basHushfold::EncryptText(u"under the old password", u"lanterns"));
        window_->txtCipher->setPlainText(armour);
        PasswordBox* box = window_->txtPassword;
        QVERIFY(box->setPassword(QString(held, u'h')));
        box->setFocus();
        box->end(false);
        // The last character tells a password cut short from the whole one.
        QString text(entered, u'p');
        text.back() = u'!';

        QList<Shown> shown;
        {
            Answerer answerer;
            switch (entry) {
            case Entry::Paste:
                QApplication::clipboard()->setText(text);
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                QApplication::clipboard()->clear();
                break;
            case Entry::Type: QTest::keyClicks(box, text); break;
            case Entry::Drop: {
                QMimeData data;
                data.setText(text);
                const QPoint at = box->rect().center();
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(box, &enter);
                QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(box, &dropped);
                break;
            }
            case Entry::InputMethod: {
                QInputMethodEvent commit;
                commit.setCommitString(text);
                QApplication::sendEvent(box, &commit);
                break;
            }
            }
            shown = answerer.shown;
        }
        const qsizetype length = held + entered;
        if (length <= kPasswordMaxLength) {
            QVERIFY(shown.isEmpty());
            QCOMPARE(QStringView(box->password()), QString(held, u'h') + text);
            return;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("That password would be %1 characters long; the password box takes at "
                                               "most %2.\nThe box is now empty: enter a shorter password.")
                                    .arg(QLocale().toString(length), QLocale().toString(kPasswordMaxLength)));
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        QCOMPARE(QStringView(box->password()), QString());
        QCOMPARE(box->displayText(), QString());

        // Neither button runs with what the box could not hold, nor with any part of it.
        const QString plain = window_->txtPlain->toPlainText();
        for (QPushButton* button : {window_->cmdEncrypt, window_->cmdDecrypt}) {
            const QList<Shown> refused = Click(button);
            QCOMPARE(refused.size(), 1);
            QCOMPARE(refused[0].text, QStringLiteral("Password is not set!"));
        }
        QCOMPARE(window_->txtPlain->toPlainText(), plain);
        QCOMPARE(window_->txtCipher->toPlainText(), armour);
    }

    // --- Characters outside the code page -------------------------------------------------------------

    void refusalsNameTheCharacterTheBoxAndTheCodePage_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QString armour = InBox(basHushfold::EncryptText(u"a secret", u"right"));
        const QString kAdvice = Advice(settings_.UserFile());
        QTest::newRow("emoji in the plaintext")
            << QByteArray() << "cmdEncrypt" << "smile \U0001F600" << "pw"
            << "Encryption error.\nThe plaintext box holds the character \u201c\U0001F600\u201d (U+1F600), which "
               "the code page windows-1252 cannot represent." +
                   kAdvice;
        QTest::newRow("CJK after letters the code page has")
            << QByteArray() << "cmdEncrypt" << "Caf\u00e9 \u20ac \u4e2d\u6587" << "pw"
            << "Encryption error.\nThe plaintext box holds the character \u201c\u4e2d\u201d (U+4E2D), which the "
               "code page windows-1252 cannot represent." +
                   kAdvice;
        QTest::newRow("the plaintext is named before the password")
            << QByteArray() << "cmdEncrypt" << "line one\n\u03b1" << "\u03a9"
            << "Encryption error.\nThe plaintext box holds the character \u201c\u03b1\u201d (U+03B1), which the "
               "code page windows-1252 cannot represent." +
                   kAdvice;
        QTest::newRow("a character that does not print is named by its number")
            << QByteArray() << "cmdEncrypt" << "zero\u200bwidth" << "pw"
            << "Encryption error.\nThe plaintext box holds the character U+200B, which the code page windows-1252 "
               "cannot represent." +
                   kAdvice;
        QTest::newRow("the code page in force is named")
            << QByteArray("CodePage=windows-1251\n") << "cmdEncrypt" << "\u041f\u0440\u0438 \u03a9" << "pw"
            << "Encryption error.\nThe plaintext box holds the character \u201c\u03a9\u201d (U+03A9), which the "
               "code page windows-1251 cannot represent." +
                   kAdvice;
        QTest::newRow("a password character is not shown")
            << QByteArray() << "cmdEncrypt" << "text" << "pass\u03a9"
            << "Encryption error.\nThe password box holds a character (not shown here), which the code page "
               "windows-1252 cannot represent." +
                   kAdvice;
        QTest::newRow("decryption with such a password")
            << QByteArray() << "cmdDecrypt" << armour << "\u4e2d"
            << "Decryption error.\nThe password box holds a character (not shown here), which the code page "
               "windows-1252 cannot represent." +
                   kAdvice;
        // Half a pair is left by a deletion or a typing over half of one; no code page is at fault.
        const QString halfPair = QStringLiteral(". No code page can represent half a pair: ");
        QTest::newRow("half a pair in the plaintext, and where")
            << QByteArray("CodePage=UTF-8\n") << "cmdEncrypt" << QStringLiteral("ab") + QChar(0xD800) << "pw"
            << "Encryption error.\nThe plaintext box holds half of a character pair (U+D800) at line 1, character 3" +
                   halfPair + "delete it, or enter the whole character again.";
        QTest::newRow("half a pair after whole pairs, on a later line")
            << QByteArray("CodePage=UTF-8\n") << "cmdEncrypt"
            << QStringLiteral("line one\n\U0001F600\U0001F600x") + QChar(0xDC00) + QStringLiteral("\U0001F600") << "pw"
            << "Encryption error.\nThe plaintext box holds half of a character pair (U+DC00) at line 2, character 4" +
                   halfPair + "delete it, or enter the whole character again.";
        QTest::newRow("half a pair under a single-byte code page")
            << QByteArray() << "cmdEncrypt" << QStringLiteral("a") + QChar(0xDC00) << "pw"
            << "Encryption error.\nThe plaintext box holds half of a character pair (U+DC00) at line 1, character 2" +
                   halfPair + "delete it, or enter the whole character again.";
        QTest::newRow("half a pair in the password")
            << QByteArray("CodePage=UTF-8\n") << "cmdEncrypt" << "text" << QStringLiteral("pw") + QChar(0xD83D)
            << "Encryption error.\nThe password box holds half of a character pair (not shown here)" + halfPair +
                   "clear the password box and enter the password again.";
        QTest::newRow("decryption with half a pair in the password")
            << QByteArray("CodePage=UTF-8\n") << "cmdDecrypt" << armour << QStringLiteral("r") + QChar(0xDE00)
            << "Decryption error.\nThe password box holds half of a character pair (not shown here)" + halfPair +
                   "clear the password box and enter the password again.";
    }
    void refusalsNameTheCharacterTheBoxAndTheCodePage() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, button);
        QFETCH(QString, plain);
        QFETCH(QString, password);
        QFETCH(QString, message);
        window_.reset();
        settings_.Write(settings_.UserFile(), settings);
        OpenWindow();
        window_->txtPassword->setPassword(password);
        (button == "cmdEncrypt" ? window_->txtPlain : window_->txtCipher)->setPlainText(plain);

        const QList<Shown> shown = Click(window_->findChild<QPushButton*>(button));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        QCOMPARE(shown[0].format, Qt::PlainText);
        QVERIFY(!shown[0].text.contains(password));
        QCOMPARE(Raw(button == "cmdEncrypt" ? window_->txtCipher : window_->txtPlain), QString());
    }

    // The advice names the user's own settings file where the reader looks for it.
    void theAdviceNamesTheUsersSettingsFile_data() {
        QTest::addColumn<QByteArray>("configHome"); // $XDG_CONFIG_HOME; null for unset
        QTest::addColumn<QString>("file");
        const QString home = settings_.FilePath(QStringLiteral("home"));
        QTest::newRow("$XDG_CONFIG_HOME") << QFile::encodeName(settings_.FilePath(QStringLiteral("elsewhere")))
                                          << settings_.FilePath(QStringLiteral("elsewhere/Hushfold/Hushfold.conf"));
        QTest::newRow("unset: ~/.config") << QByteArray() << home + QStringLiteral("/.config/Hushfold/Hushfold.conf");
        QTest::newRow("empty: ~/.config") << QByteArray("") << home + QStringLiteral("/.config/Hushfold/Hushfold.conf");
        QTest::newRow("relative, ignored: ~/.config")
            << QByteArray("relative/config") << home + QStringLiteral("/.config/Hushfold/Hushfold.conf");
    }
    void theAdviceNamesTheUsersSettingsFile() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, file);
        const QByteArray home = qgetenv("HOME");
        const QByteArray configHomeBefore = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_CONFIG_HOME", configHomeBefore);
        });
        qputenv("HOME", QFile::encodeName(settings_.FilePath(QStringLiteral("home"))));
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        window_->txtPassword->setPassword(QStringLiteral("pw"));
        window_->txtPlain->setPlainText(QStringLiteral("\u03a9"));
        const QList<Shown> shown = Click(window_->cmdEncrypt);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, "Encryption error.\nThe plaintext box holds the character \u201c\u03a9\u201d (U+03A9), "
                                "which the code page windows-1252 cannot represent." +
                                    Advice(file));
    }

    // --- Messages too large to show --------------------------------------------------------------------

    void aStatedLengthPastTheBudgetIsRefusedBeforeAnythingIsBuilt() {
        if (LongestBoxText() == INT32_MAX)
            QSKIP("this machine's budget holds the longest text a message can state");
        // The most a 32-bit length can state, within what its data could inflate to; the data is never
        // inflated, so it need not be a real zlib stream.
        crafted::PlainBlock block;
        block.data.assign(static_cast<size_t>(INT32_MAX / 1032 + 1), 0x5C);
        block.c = static_cast<int32_t>(block.data.size());
        block.n = INT32_MAX;
        block.padding = crafted::PaddingFor(block.c, 0);
        const QString armour = InBox(crafted::Armour(crafted::Seal(block.Bytes(), u"lanterns")));
        QVERIFY(armour.size() > 2'800'000);
        window_->txtCipher->setPlainText(armour);

        const QList<Shown> shown = Click(window_->cmdDecrypt);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Decryption error.\nThe text is %1 bytes long: too large to show.")
                                    .arg(QLocale().toString(INT32_MAX)));
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        QCOMPARE(Raw(window_->txtPlain), QString());
        QCOMPARE(Raw(window_->txtCipher).size(), armour.size());
        CheckStillDecrypts();
    }

    // A text of as many line breaks as the budget takes, and one more; each would cost the box a block and a
    // layout of its own. The lines counted are the box's: a line separator (U+2028) breaks none, though it is
    // charged as a line break, and U+FDD0, which the box's document takes for a mark of its own, breaks one as
    // a line feed does.
    void aTextOfTooManyLinesIsRefusedBeforeTheBoxBuildsIt_data() {
        QTest::addColumn<QByteArray>("unit"); // in UTF-8
        QTest::addColumn<int>("characters");  // of the unit
        QTest::addColumn<int>("breaks");      // of the unit
        QTest::addColumn<int>("charged");     // as line breaks
        QTest::newRow("line feeds") << QByteArray("\n") << 1 << 1 << 1;
        QTest::newRow("U+FDD0") << QByteArray("\xef\xb7\x90") << 1 << 1 << 1;
        QTest::newRow("line feeds after U+2028") << QByteArray("\xe2\x80\xa8\n") << 2 << 1 << 2;
    }
    void aTextOfTooManyLinesIsRefusedBeforeTheBoxBuildsIt() {
        QFETCH(QByteArray, unit);
        QFETCH(int, characters);
        QFETCH(int, breaks);
        QFETCH(int, charged);
        QVERIFY(basHushfold::SetCodePage("UTF-8"));
        const int64_t units = BoxBudget() / (charged * kBoxBytesPerLineBreak) + 1;
        QVERIFY(units * unit.size() < LongestBoxText());
        crafted::ByteVector text;
        text.reserve(static_cast<size_t>(units * unit.size()));
        for (int64_t i = 0; i < units; ++i)
            text.insert(text.end(), unit.begin(), unit.end());
        window_->txtCipher->setPlainText(InBox(crafted::ArmouredMessage(text, u"lanterns")));

        const QList<Shown> shown = Click(window_->cmdDecrypt);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
                 QStringLiteral("Decryption error.\nThe text is %1 characters long, in %2 lines: too large to show.")
                     .arg(QLocale().toString(units * characters), QLocale().toString(units * breaks + 1)));
        QCOMPARE(Raw(window_->txtPlain), QString());
        CheckStillDecrypts();
    }

    // Short lines around the long one: only its length counts, in the box's own lines.
    void aDecryptedLineLongerThanTheBoxTakesIsRefused_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qsizetype>("longest");
        QTest::addColumn<int>("lines"); // in the box, where it is shown
        const QString most(kBoxLineMaxLength, u'x');
        QTest::newRow("as long as the box takes") << most << qsizetype{kBoxLineMaxLength} << 3;
        QTest::newRow("one character more") << most + u'x' << qsizetype{kBoxLineMaxLength + 1} << 0;
        QTest::newRow("ten times as long") << most.repeated(10) << qsizetype{10 * kBoxLineMaxLength} << 0;
        QTest::newRow("as long as the box takes, in line separators")
            << QString(kBoxLineMaxLength, u'\u2028') << qsizetype{kBoxLineMaxLength} << 3;
        QTest::newRow("one line separator more") << most + u'\u2028' << qsizetype{kBoxLineMaxLength + 1} << 0;
        QTest::newRow("twice as long, broken by U+FDD0")
            << most + u'\uFDD0' + most << qsizetype{kBoxLineMaxLength} << 4;
    }
    void aDecryptedLineLongerThanTheBoxTakesIsRefused() {
        QFETCH(QString, line);
        QFETCH(qsizetype, longest);
        QFETCH(int, lines);
        QVERIFY(basHushfold::SetCodePage("UTF-8"));
        const std::u16string text = u"before\r\n" + line.toStdU16String() + u"\r\nafter";
        window_->txtCipher->setPlainText(InBox(basHushfold::EncryptText(text, u"lanterns")));

        const QList<Shown> messages = Click(window_->cmdDecrypt);
        if (lines > 0) {
            QVERIFY(messages.isEmpty());
            // Each of the box's line breaks is a block break of its document, which holds U+2028 as it is.
            QCOMPARE(window_->txtPlain->document()->blockCount(), lines);
            QCOMPARE(Raw(window_->txtPlain), InBox(text)
                                                 .replace(u'\n', QChar::ParagraphSeparator)
                                                 .replace(QChar(0xFDD0), QChar::ParagraphSeparator));
            return;
        }
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Decryption error.\nThe text has a line of %1 characters: too long "
                                                  "to show.")
                                       .arg(QLocale().toString(longest)));
        QCOMPARE(messages[0].icon, QMessageBox::Warning);
        QCOMPARE(Raw(window_->txtPlain), QString());
        CheckStillDecrypts();
    }

    // --- Lines too long for a box ----------------------------------------------------------------------

    void aPasteOrDropThatWouldMakeALineTooLongIsRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<qsizetype>("length");
        for (const QString box : {"txtPlain", "txtCipher"}) {
            for (const bool drop : {false, true}) {
                const QByteArray name = (box + (drop ? ", drop" : ", paste")).toLatin1();
                QTest::addRow("%s, as long as it takes", name.constData())
                    << box << drop << qsizetype{kBoxLineMaxLength};
                QTest::addRow("%s, one character more", name.constData())
                    << box << drop << qsizetype{kBoxLineMaxLength + 1};
            }
        }
        QTest::newRow("txtPlain, paste, a line of 150,000,000 characters")
            << "txtPlain" << false << qsizetype{150'000'000};
    }
    // A paste takes the place of the whole text; a drop goes in at its start, before "kept".
    void aPasteOrDropThatWouldMakeALineTooLongIsRefused() {
        QFETCH(QString, box);
        QFETCH(bool, drop);
        QFETCH(qsizetype, length);
        auto* edit = window_->findChild<QPlainTextEdit*>(box);
        const QString before = QStringLiteral("kept\nas it was");
        edit->setPlainText(before);
        const QString text = QString(length, u'x') + QStringLiteral("\nshort");
        edit->setFocus();

        QList<Shown> shown;
        {
            Answerer answerer;
            if (drop) {
                QMimeData data;
                data.setText(text);
                const QPoint at = edit->cursorRect(QTextCursor(edit->document())).center();
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(edit->viewport(), &enter);
                QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(edit->viewport(), &move);
                QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(edit->viewport(), &dropped);
            } else {
                QApplication::clipboard()->setText(text);
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                QApplication::clipboard()->clear();
            }
            shown = answerer.shown;
        }
        if (length <= kBoxLineMaxLength) {
            QVERIFY(shown.isEmpty());
            QCOMPARE(edit->toPlainText(), drop ? text + before : text);
            return;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, LineTooLong(length));
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        QCOMPARE(shown[0].title, frmHushfold::AppTitle);
        QCOMPARE(edit->toPlainText(), before);
    }

    void aKeyThatWouldMakeALineTooLongIsRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::newRow("plaintext") << "txtPlain";
        QTest::newRow("ciphertext") << "txtCipher";
    }
    void aKeyThatWouldMakeALineTooLongIsRefused() {
        QFETCH(QString, box);
        auto* edit = window_->findChild<QPlainTextEdit*>(box);
        const QString full(kBoxLineMaxLength, u'x');
        edit->setPlainText(full + u'\n' + QStringLiteral("next"));
        edit->setFocus();
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(kBoxLineMaxLength);
        edit->setTextCursor(cursor);

        QList<Shown> shown;
        {
            Answerer answerer;
            QTest::keyClick(edit, Qt::Key_Z);                           // one character more
            QCOMPARE(edit->textCursor().position(), kBoxLineMaxLength); // the caret stays where it was
            QTest::keyClick(edit, Qt::Key_Delete);                      // the next line joined
            shown = answerer.shown;
        }
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].text, LineTooLong(kBoxLineMaxLength + 1));
        QCOMPARE(shown[1].text, LineTooLong(kBoxLineMaxLength + 4));
        QCOMPARE(edit->toPlainText(), full + u'\n' + QStringLiteral("next"));
    }

    // --- Memory that runs out --------------------------------------------------------------------------

    void anAllocationFailureEndsInTheWarning_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<qsizetype>("plainLength");
        QTest::addColumn<qsizetype>("cipherLength");
        QTest::addColumn<int32_t>("zeros");
        QTest::addColumn<rlim_t>("headroom");
        QTest::addColumn<QString>("message");
        const QString encrypt = QStringLiteral("Encryption error.\nThere is not enough memory to encrypt this text.");
        const QString decrypt = QStringLiteral("Decryption error.\nThere is not enough memory to decrypt this text.");
        // Each headroom lets the steps before the one named succeed and makes that one fail.
        QTest::newRow("the toolkit's copy of the plaintext box")
            << "cmdEncrypt" << qsizetype{32'000'000} << qsizetype{0} << 0 << 32 * MiB << encrypt;
        QTest::newRow("the window's codec copy of the plaintext")
            << "cmdEncrypt" << qsizetype{32'000'000} << qsizetype{0} << 0 << 96 * MiB << encrypt;
        QTest::newRow("the toolkit's copy of the ciphertext box")
            << "cmdDecrypt" << qsizetype{0} << qsizetype{32'000'000} << 0 << 32 * MiB << decrypt;
        QTest::newRow("the window's codec copy of the ciphertext")
            << "cmdDecrypt" << qsizetype{0} << qsizetype{32'000'000} << 0 << 96 * MiB << decrypt;
        // The codec inflates 40 MB and makes its 80 MB text; the box's copy of that text is what fails.
        QTest::newRow("the window's box copy of the decrypted text")
            << "cmdDecrypt" << qsizetype{0} << qsizetype{0} << 40'000'000 << 140 * MiB << decrypt;
    }
    void anAllocationFailureEndsInTheWarning() {
#ifdef __SANITIZE_ADDRESS__
        // Where operator new would throw std::bad_alloc, AddressSanitizer ends the process; under the cap its
        // own allocator runs out as well.
        QSKIP("AddressSanitizer ends the process on a failed allocation");
#endif
        QFETCH(QString, button);
        QFETCH(qsizetype, plainLength);
        QFETCH(qsizetype, cipherLength);
        QFETCH(int32_t, zeros);
        QFETCH(rlim_t, headroom);
        QFETCH(QString, message);
        window_->txtPlain->setPlainText(plainLength ? LongText(plainLength) : QStringLiteral("keep"));
        if (zeros)
            window_->txtCipher->setPlainText(
                InBox(crafted::ArmouredMessage(ZeroLines(static_cast<size_t>(zeros)), u"lanterns")));
        else
            window_->txtCipher->setPlainText(cipherLength ? LongText(cipherLength) : QStringLiteral("keep"));
        const qsizetype cipherBefore = Raw(window_->txtCipher).size();
        QApplication::processEvents();

        QList<Shown> shown;
        {
            const AddressSpaceCap cap(headroom);
            QVERIFY(cap.ok());
            shown = Click(window_->findChild<QPushButton*>(button));
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        // The target box is empty, the source box as it was.
        if (button == "cmdEncrypt") {
            QCOMPARE(Raw(window_->txtCipher), QString());
            QCOMPARE(Raw(window_->txtPlain).size(), plainLength);
        } else {
            QCOMPARE(Raw(window_->txtPlain), QString());
            QCOMPARE(Raw(window_->txtCipher).size(), cipherBefore);
        }
        window_->txtPlain->setPlainText(QString());
        window_->txtCipher->setPlainText(QString());
        CheckStillDecrypts();
    }

    // --- The keyboard ------------------------------------------------------------------------------------

    void returnEnterOrSpaceOnAFocusedButtonPressesIt_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("button");
        for (const QString button : {"cmdEncrypt", "cmdDecrypt", "cmdClearAll"}) {
            const QByteArray name = button.toLatin1();
            QTest::addRow("Return %s", name.constData()) << Qt::Key_Return << Qt::KeyboardModifiers() << button;
            QTest::addRow("Enter %s", name.constData())
                << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << button;
            QTest::addRow("Space %s", name.constData()) << Qt::Key_Space << Qt::KeyboardModifiers() << button;
        }
    }
    void returnEnterOrSpaceOnAFocusedButtonPressesIt() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, button);
        window_->txtCipher->setPlainText(InBox(basHushfold::EncryptText(u"from the armour", u"lanterns")));
        auto* target = window_->findChild<QPushButton*>(button);
        target->setFocus();
        const QList<QPushButton*> buttons = {window_->cmdEncrypt, window_->cmdDecrypt, window_->cmdClearAll};
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QPushButton* b : buttons)
            spies.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
        Answerer answerer;

        QTest::keyClick(target, key, modifiers);

        for (qsizetype i = 0; i < buttons.size(); ++i)
            QCOMPARE(spies[i]->count(), buttons[i] == target ? 1 : 0);
        QVERIFY(answerer.shown.isEmpty());
        if (button == "cmdEncrypt")
            QVERIFY(Raw(window_->txtCipher).startsWith(QStringLiteral("-----BEGIN HUSHFOLD-----")));
        if (button == "cmdDecrypt")
            QCOMPARE(Raw(window_->txtPlain), QStringLiteral("from the armour"));
        if (button == "cmdClearAll")
            QCOMPARE(QStringView(window_->txtPassword->password()), QString());
    }

    void aHeldReturnPressesOnce() {
        window_->cmdClearAll->setFocus();
        QSignalSpy clicked(window_->cmdClearAll, &QPushButton::clicked);
        for (bool repeat : {false, true, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
            QApplication::sendEvent(window_->cmdClearAll, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(window_->cmdClearAll, &release);
        QCOMPARE(clicked.count(), 1);
    }

    void returnInATextBoxPressesNothing_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("after");
        const QString twoBreaks = QStringLiteral("ab") + QChar::ParagraphSeparator + QChar::ParagraphSeparator + u'c';
        QTest::newRow("plaintext") << "txtPlain" << twoBreaks;
        QTest::newRow("ciphertext") << "txtCipher" << twoBreaks;
        QTest::newRow("password") << "txtPassword" << "abc";
    }
    void returnInATextBoxPressesNothing() {
        QFETCH(QString, box);
        QFETCH(QString, after);
        window_->txtPassword->setPassword(QStringLiteral("abc"));
        window_->txtPlain->setPlainText(QStringLiteral("abc"));
        window_->txtCipher->setPlainText(QStringLiteral("abc"));
        auto* widget = window_->findChild<QWidget*>(box);
        widget->setFocus();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(2);
            edit->setTextCursor(cursor);
        }
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QPushButton* b : {window_->cmdEncrypt, window_->cmdDecrypt, window_->cmdClearAll}) {
            QVERIFY(!b->isDefault());
            spies.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
        }
        Answerer answerer;

        QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::qWait(20);

        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 0);
        QVERIFY(answerer.shown.isEmpty());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            QCOMPARE(Raw(edit), after);
        QCOMPARE(QStringView(window_->txtPassword->password()), QStringLiteral("abc"));
        for (QPlainTextEdit* other : {window_->txtPlain, window_->txtCipher}) {
            if (other != widget)
                QCOMPARE(Raw(other), QStringLiteral("abc"));
        }
    }

    // --- Assistive technology at its wildest --------------------------------------------------------------

    // Whatever offsets an accessibility call carries (the ends of int, reversed, negative, far past the
    // text), each box and a stock box beside it get the same call, then a key and a paste: the box still
    // runs, its caret and selection stay within its text, and it answers and ends as the stock box does.
    // Where the toolkit's own line edit interface would overflow int (its own arithmetic, undefined), the
    // stock password box is given the call as the box takes it: a selection's end held to the text, and a
    // far insertion refused whole as past the password's length.
    void noAccessibilityCallTakesABoxOutsideItsText_data() {
        QTest::addColumn<AccessibleCall>("call");
        QTest::addColumn<AccessibleCall>("stockPasswordCall");
        const auto row = [](const char* name, const AccessibleCall& call, const AccessibleCall& stock = {}) {
            QTest::newRow(name) << call << (stock ? stock : call);
        };
        const auto select = [](int start, int end) {
            return AccessibleCall([=](QAccessibleInterface& i) {
                i.textInterface()->setSelection(0, start, end);
                return QString();
            });
        };
        const auto caret = [](int at) {
            return AccessibleCall([=](QAccessibleInterface& i) {
                i.textInterface()->setCursorPosition(at);
                return QString();
            });
        };
        const auto remove = [](int from, int to) {
            return AccessibleCall([=](QAccessibleInterface& i) {
                i.editableTextInterface()->deleteText(from, to);
                return QString();
            });
        };
        const auto insert = [](int at) {
            return AccessibleCall([=](QAccessibleInterface& i) {
                i.editableTextInterface()->insertText(at, QStringLiteral("Z"));
                return QString();
            });
        };
        const auto replace = [](int from, int to) {
            return AccessibleCall([=](QAccessibleInterface& i) {
                i.editableTextInterface()->replaceText(from, to, QStringLiteral("Z"));
                return QString();
            });
        };
        const auto boundary = [](int at, QAccessible::TextBoundaryType type) {
            return AccessibleCall([=](QAccessibleInterface& i) {
                int start = 0, end = 0, before = 0, beforeEnd = 0, after = 0, afterEnd = 0;
                const QString answer = i.textInterface()->textAtOffset(at, type, &start, &end) + u'|' +
                                       i.textInterface()->textBeforeOffset(at, type, &before, &beforeEnd) + u'|' +
                                       i.textInterface()->textAfterOffset(at, type, &after, &afterEnd);
                return answer + QStringLiteral("|%1 %2 %3 %4 %5 %6")
                                    .arg(start)
                                    .arg(end)
                                    .arg(before)
                                    .arg(beforeEnd)
                                    .arg(after)
                                    .arg(afterEnd);
            });
        };
        const AccessibleCall empty = [](QAccessibleInterface& i) {
            i.setText(QAccessible::Value, QString());
            return QString();
        };
        row("setSelection(0, 3, INT_MIN)", select(3, INT_MIN), select(3, 0));
        row("setSelection(0, INT_MIN, 3)", select(INT_MIN, 3), select(-1, 3));
        row("setSelection(0, INT_MAX, INT_MIN)", select(INT_MAX, INT_MIN), select(99, 0));
        row("setSelection(0, INT_MIN, INT_MAX)", select(INT_MIN, INT_MAX), select(-1, 99));
        row("setSelection(0, 2, INT_MAX)", select(2, INT_MAX));
        row("setSelection, reversed", select(5, 2));
        row("setSelection, negative", select(-5, -2));
        row(
            "addSelection(INT_MAX, INT_MIN)",
            [](QAccessibleInterface& i) {
                i.textInterface()->addSelection(INT_MAX, INT_MIN);
                return QString();
            },
            select(99, 0));
        row("setCursorPosition(INT_MIN)", caret(INT_MIN));
        row("setCursorPosition(INT_MAX)", caret(INT_MAX));
        row("setCursorPosition(-1)", caret(-1));
        row("scrollToSubstring(INT_MIN, INT_MAX)", [](QAccessibleInterface& i) {
            i.textInterface()->scrollToSubstring(INT_MIN, INT_MAX);
            return QString();
        });
        row("text(INT_MIN, INT_MAX)",
            [](QAccessibleInterface& i) { return i.textInterface()->text(INT_MIN, INT_MAX); });
        row("characterRect(INT_MAX) and (INT_MIN)", [](QAccessibleInterface& i) {
            return QStringLiteral("%1 %2")
                .arg(i.textInterface()->characterRect(INT_MAX).isValid())
                .arg(i.textInterface()->characterRect(INT_MIN).isValid());
        });
        row("attributes(INT_MAX)", [](QAccessibleInterface& i) {
            int start = 0, end = 0;
            const QString attributes = i.textInterface()->attributes(INT_MAX, &start, &end);
            return attributes + QStringLiteral("|%1 %2").arg(start).arg(end);
        });
        row("lines at INT_MIN", boundary(INT_MIN, QAccessible::LineBoundary));
        row("words at INT_MAX", boundary(INT_MAX, QAccessible::WordBoundary));
        row("deleteText(INT_MIN, INT_MAX)", remove(INT_MIN, INT_MAX), remove(99, 100));
        row("deleteText(INT_MAX, INT_MIN)", remove(INT_MAX, INT_MIN), remove(99, 100));
        row("deleteText, negative", remove(-3, 2));
        row("deleteText, reversed", remove(5, 2));
        row("insertText(INT_MAX)", insert(INT_MAX), empty);
        row("insertText(INT_MIN)", insert(INT_MIN));
        row("insertText far past the end", insert(1000));
        row("replaceText(INT_MIN, INT_MAX)", replace(INT_MIN, INT_MAX), replace(-1, 2));
        row("replaceText(INT_MAX, INT_MIN)", replace(INT_MAX, INT_MIN), replace(99, 100));
    }
    void noAccessibilityCallTakesABoxOutsideItsText() {
        QFETCH(AccessibleCall, call);
        QFETCH(AccessibleCall, stockPasswordCall);
        const QString text = QStringLiteral("one two\nthree");
        const QString pasted = QStringLiteral("PQ");
        testHandler = qInstallMessageHandler(QuietOffsetWarnings);
        const auto restore = qScopeGuard([] { qInstallMessageHandler(testHandler); });
        // Calls the box and the stock box, types a key into each and pastes into each, comparing as it goes.
        const auto run = [&](QWidget* box, QWidget* stock, const AccessibleCall& stockCall, const auto& check) {
            QCOMPARE(call(*QAccessible::queryAccessibleInterface(box)),
                     stockCall(*QAccessible::queryAccessibleInterface(stock)));
            check();
            for (QWidget* widget : {box, stock})
                QTest::keyClick(widget, Qt::Key_K);
            check();
            QApplication::clipboard()->setText(pasted);
            for (QWidget* widget : {box, stock})
                QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
            check();
        };
        const QString typed = QStringLiteral("k") + pasted;

        for (TextBox* box : {window_->txtPlain, window_->txtCipher}) {
            QPlainTextEdit stock;
            stock.setFont(box->font());
            stock.setLineWrapMode(box->lineWrapMode());
            stock.resize(box->size());
            for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(box), &stock}) {
                edit->setPlainText(text);
                QTextCursor selected = edit->textCursor();
                selected.setPosition(2);
                selected.setPosition(5, QTextCursor::KeepAnchor);
                edit->setTextCursor(selected);
            }
            stock.show();
            QVERIFY(QTest::qWaitForWindowExposed(&stock));
            run(box, &stock, call, [&] {
                const int end = box->document()->characterCount() - 1;
                QVERIFY(box->textCursor().anchor() >= 0 && box->textCursor().anchor() <= end);
                QVERIFY(box->textCursor().position() >= 0 && box->textCursor().position() <= end);
                QCOMPARE(Raw(box), Raw(&stock));
                QCOMPARE(box->textCursor().anchor(), stock.textCursor().anchor());
                QCOMPARE(box->textCursor().position(), stock.textCursor().position());
            });
            QVERIFY(Raw(box).contains(typed));
        }

        PasswordBox* const box = window_->txtPassword;
        QLineEdit stock;
        stock.setEchoMode(QLineEdit::Password);
        stock.setMaxLength(kPasswordMaxLength);
        stock.resize(box->size());
        box->setPassword(QStringLiteral("abcdef"));
        stock.setText(QStringLiteral("abcdef"));
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box), &stock})
            edit->setSelection(1, 2);
        stock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stock));
        run(box, &stock, stockPasswordCall, [&] {
            const int end = static_cast<int>(box->password().size());
            QVERIFY(box->cursorPosition() >= 0 && box->cursorPosition() <= end);
            QVERIFY(box->selectionStart() >= -1 && box->selectionEnd() <= end);
            QCOMPARE(QStringView(box->password()), stock.text());
            QCOMPARE(box->cursorPosition(), stock.cursorPosition());
            QCOMPARE(box->selectionStart(), stock.selectionStart());
            QCOMPARE(box->selectionLength(), stock.selectionLength());
        });
        QVERIFY(QStringView(box->password()).contains(typed));
    }
};

QTEST_MAIN(frmHushfoldEdgesTest)
#include "frmHushfold_edges_test.moc"
