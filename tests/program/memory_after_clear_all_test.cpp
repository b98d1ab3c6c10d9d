// SPDX-License-Identifier: MIT
// The program itself, run on a virtual X display and typed into as a user types, then read from outside: after
// Clear All its heap and anonymous mappings hold no copy of the password or the plaintext, in any of the forms a
// program or its toolkit keeps text in; nor, while it runs, of a password that was replaced or edited away, nor of
// the password beyond the box's own copy after an encryption and a decryption. Reading the memory of a process
// that forbids debuggers takes ptrace rights over it (root, or CAP_SYS_PTRACE): without them the test is skipped.

#include "tests/support/process_memory.h"
#include "tests/support/virtual_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

// A text no program holds by chance: random letters and digits, with a few letters outside ASCII. Those are
// Latin-1 letters that windows-1252 gives the same bytes, and keys of the German keyboard.
QString Random(int length, bool withAccents) {
    const QString letters = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    const QString accents = QStringLiteral("\u00e4\u00f6\u00fc\u00df");
    QString text;
    for (int i = 0; i < length; ++i) {
        const bool accent = withAccents && QRandomGenerator::global()->bounded(6) == 0;
        const QString& from = accent ? accents : letters;
        text += from[QRandomGenerator::global()->bounded(static_cast<int>(from.size()))];
    }
    return text;
}

std::vector<uint16_t> Units(const QString& text) { return {text.utf16(), text.utf16() + text.size()}; }
std::vector<uint16_t> Units(const QByteArray& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()),
            reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
}

// The forms a text may take in memory.
struct Form {
    const char* name;
    std::function<std::vector<uint16_t>(const QString&)> units;
    memory::Layout layout;
    size_t shortest;
};

const std::vector<Form>& Forms() {
    static const std::vector<Form> forms = {
        {"UTF-16", [](const QString& t) { return Units(t); }, {2, 2}, 8},
        {"UTF-8", [](const QString& t) { return Units(t.toUtf8()); }, {1, 1}, 8},
        {"code page", [](const QString& t) { return Units(t.toLatin1()); }, {1, 1}, 8},
        // An edit history keeps one character a 16-byte record, removals last character first.
        {"16-byte records", [](const QString& t) { return Units(t); }, {2, 16}, 6},
        {"16-byte records, last first",
         [](const QString& t) {
             std::vector<uint16_t> units = Units(t);
             std::reverse(units.begin(), units.end());
             return units;
         },
         {2, 16},
         6},
    };
    return forms;
}

// Copies of each of the text's lines, added up.
memory::Copies Find(const std::vector<std::string>& image, const QString& text, const Form& form) {
    memory::Copies sum;
    for (const QString& line : text.split(u'\n')) {
        const memory::Copies copies = memory::FindCopies(image, form.units(line), form.layout, form.shortest);
        sum.whole += copies.whole;
        sum.parts += copies.parts;
    }
    return sum;
}

size_t Total(const memory::Copies& c) { return c.whole + c.parts; }

} // namespace

class MemoryAfterClearAllTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir settings_;
    QProcess program_;
    QString display_;
    QString selectionReader_;
    QString selectionOwner_;
    const QString demoPassword_ = Random(20, false);
    const QString passwordStart_ = Random(12, false);
    const QString removedEnd_ = Random(10, false);
    const QString passwordEnd_ = Random(10, false);
    const QString plaintext_ = Random(40, true) + u'\n' + Random(40, true) + u'\n' + Random(40, true);
    const QString pasted_ = Random(40, true) + u'\n' + Random(40, true) + u'\n' + Random(40, true);
    std::vector<std::string> afterEditing_;
    std::vector<std::string> afterClearAll_;

    static constexpr int kDoublings = 5; // of the plaintext, in its box, before it is copied
    QString Password() const { return passwordStart_ + passwordEnd_; }

    // Runs an X client on the display; its standard output.
    QString Client(const QString& client, const QStringList& arguments) {
        return RunClient(display_, client, arguments);
    }
    void XDoTool(const QStringList& arguments) { Client(QStringLiteral("xdotool"), arguments); }
    void Keys(const QString& keys) {
        XDoTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys.split(u' '));
    }
    // Letters outside ASCII go by their key names: xdotool's typing of them can remap a key, which may reach
    // the program too late and lose the letter. A line break is the Return key, which xdotool's typing leaves out.
    void Type(const QString& text) {
        static const std::map<QChar, QString> keys = {{u'\u00e4', QStringLiteral("adiaeresis")},
                                                      {u'\u00f6', QStringLiteral("odiaeresis")},
                                                      {u'\u00fc', QStringLiteral("udiaeresis")},
                                                      {u'\u00df', QStringLiteral("ssharp")},
                                                      {u'\n', QStringLiteral("Return")}};
        QString run;
        const auto typeRun = [&] {
            if (!run.isEmpty())
                XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("--"),
                         run});
            run.clear();
        };
        for (QChar c : text) {
            const auto key = keys.find(c);
            if (key == keys.end()) {
                run += c;
                continue;
            }
            typeRun();
            Keys(key->second);
        }
        typeRun();
    }

    std::vector<std::string> Scan() {
        // A stopped process holds still while it is read.
        kill(static_cast<pid_t>(program_.processId()), SIGSTOP);
        std::vector<std::string> image = memory::AnonymousMemory(static_cast<pid_t>(program_.processId()));
        kill(static_cast<pid_t>(program_.processId()), SIGCONT);
        return image;
    }

    // Scans until the condition holds for the memory, for some seconds at the most; the last scan.
    std::vector<std::string> ScanUntil(const std::function<bool(const std::vector<std::string>&)>& condition) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::string> image = Scan();
        while (!condition(image) && clock.elapsed() < 15000) {
            QThread::msleep(300);
            image = Scan();
        }
        return image;
    }

    // Whether every line of the text is there whole, as a box holds it.
    static bool HoldsUtf16(const std::vector<std::string>& image, const QString& text) {
        for (const QString& line : text.split(u'\n'))
            if (memory::FindCopies(image, Units(line), Forms()[0].layout, line.size()).whole == 0)
                return false;
        return true;
    }

    // The counts are told, so that a run against another build of the program measures it.
    static void CheckCopies(const std::vector<std::string>& image, const QString& text, int form, size_t held) {
        const memory::Copies copies = Find(image, text, Forms()[static_cast<size_t>(form)]);
        qInfo("%zu whole, %zu in part", copies.whole, copies.parts);
        QCOMPARE(copies.whole, held);
        QCOMPARE(copies.parts, size_t{0});
    }

private slots:
    void initTestCase() {
        const QString program = qEnvironmentVariable("HUSHFOLD_PROGRAM");
        QVERIFY2(QFile::exists(program), "HUSHFOLD_PROGRAM names no program");
        selectionReader_ = qEnvironmentVariable("HUSHFOLD_SELECTION_READER");
        QVERIFY2(QFile::exists(selectionReader_), "HUSHFOLD_SELECTION_READER names no program");
        selectionOwner_ = qEnvironmentVariable("HUSHFOLD_SELECTION_OWNER");
        QVERIFY2(QFile::exists(selectionOwner_), "HUSHFOLD_SELECTION_OWNER names no program");

        display_ = qEnvironmentVariable("DISPLAY");
        QVERIFY2(!display_.isEmpty(), "no X display: tests/support/on_xvfb.sh runs the test on one of its own");

        Client(QStringLiteral("setxkbmap"), {QStringLiteral("de")});

        QVERIFY(settings_.isValid());
        QDir(settings_.path()).mkpath(QStringLiteral("Hushfold"));
        QFile conf(settings_.filePath(QStringLiteral("Hushfold/Hushfold.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("DemoPassword=" + demoPassword_.toUtf8() + '\n');
        conf.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings_.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), settings_.path());
        // An allocator that a packager or a user may preload, for the program alone.
        if (const QString preload = qEnvironmentVariable("HUSHFOLD_PROGRAM_PRELOAD"); !preload.isEmpty())
            env.insert(QStringLiteral("LD_PRELOAD"), preload);
        program_.setProcessEnvironment(env);
        program_.start(program, {});
        QVERIFY(program_.waitForStarted());

        const QString window = Client(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                                  QStringLiteral("--onlyvisible"),
                                                                  QStringLiteral("--name"), QStringLiteral("Hushfold")})
                                   .split(u'\n')
                                   .first();
        QVERIFY2(!window.isEmpty(), "the window did not appear");
        XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        QThread::msleep(500);

        // Only here is it known whether the memory can be read: the program has made itself non-dumpable.
        const std::vector<std::string> image = Scan();
        if (std::all_of(image.begin(), image.end(), [](const std::string& m) { return m.empty(); }))
            QSKIP(qPrintable(QStringLiteral("the program's memory cannot be read (/proc/%1/mem): that takes ptrace "
                                            "rights over a non-dumpable process, as root or with CAP_SYS_PTRACE")
                                 .arg(program_.processId())));
    }

    void cleanupTestCase() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
    }

    // The scan sees what the boxes hold: the demonstration password is found in the password box.
    void theScanFindsTheDemonstrationPassword() {
        const std::vector<std::string> image =
            ScanUntil([this](const auto& m) { return HoldsUtf16(m, demoPassword_); });
        QVERIFY(HoldsUtf16(image, demoPassword_));
    }

    // A user types a plaintext, replaces the demonstration password, encrypts, edits the password's end,
    // encrypts and decrypts again, makes the plaintext longer by pasting it after itself, and copies it, which
    // another program pastes; last, a text copied in another program is pasted over the ciphertext, the last
    // text to come in through the X connection: the boxes hold the texts.
    void theBoxesHoldWhatWasTyped() {
        Keys(QStringLiteral("alt+p ctrl+a"));
        Type(plaintext_);
        Keys(QStringLiteral("alt+w ctrl+a"));
        Type(passwordStart_ + removedEnd_);
        Keys(QStringLiteral("alt+e alt+w End") + QStringLiteral(" BackSpace").repeated(removedEnd_.size()));
        Type(passwordEnd_);
        Keys(QStringLiteral("alt+e alt+d"));
        // Some kilobytes, as a letter is: a copy of that size goes out whole through the X connection's buffer.
        Keys(QStringLiteral("alt+p") + QStringLiteral(" ctrl+a ctrl+c End ctrl+v").repeated(kDoublings) +
             QStringLiteral(" ctrl+a ctrl+c"));
        QThread::msleep(300);
        QCOMPARE(Client(selectionReader_, {QStringLiteral("CLIPBOARD"), QStringLiteral("UTF8_STRING")}),
                 plaintext_.repeated(1 << kDoublings));
        {
            QProcess owner;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), display_);
            owner.setProcessEnvironment(env);
            owner.start(selectionOwner_, {QStringLiteral("CLIPBOARD")});
            owner.write(pasted_.toUtf8());
            owner.closeWriteChannel();
            QVERIFY(owner.waitForReadyRead(10000));
            QCOMPARE(owner.readLine(), QByteArray("ready\n"));
            Keys(QStringLiteral("alt+c ctrl+a ctrl+v"));
            const std::vector<std::string> image = ScanUntil([this](const auto& m) { return HoldsUtf16(m, pasted_); });
            QVERIFY2(HoldsUtf16(image, pasted_), "the text pasted in is not in the ciphertext box");
            owner.kill();
            owner.waitForFinished();
        }

        afterEditing_ =
            ScanUntil([this](const auto& m) { return HoldsUtf16(m, Password()) && HoldsUtf16(m, plaintext_); });
        QVERIFY2(HoldsUtf16(afterEditing_, Password()), "the password typed is not in the password box");
        QVERIFY2(HoldsUtf16(afterEditing_, plaintext_), "the plaintext typed is not in the plaintext box");
    }

    // Then nothing holds what was replaced or removed, and the password is held once, by the box, as it
    // holds it: the encryption and the decryption kept no copy of it in any form.
    void editingLeavesNoCopy_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("held"); // whole copies that the boxes hold
        for (int f = 0; f < static_cast<int>(Forms().size()); ++f) {
            const QByteArray name = Forms()[static_cast<size_t>(f)].name;
            QTest::newRow("password, " + name) << Password() << f << (f == 0 ? 1 : 0);
            QTest::newRow("demonstration password, " + name) << demoPassword_ << f << 0;
            QTest::newRow("password's removed end, " + name) << removedEnd_ << f << 0;
        }
    }
    void editingLeavesNoCopy() {
        QFETCH(QString, text);
        QFETCH(int, form);
        QFETCH(int, held);
        QVERIFY(!afterEditing_.empty());
        CheckCopies(afterEditing_, text, form, static_cast<size_t>(held));
    }

    void clearAllLeavesNoCopy_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("form");
        if (afterClearAll_.empty()) {
            Keys(QStringLiteral("alt+a"));
            afterClearAll_ = ScanUntil([this](const auto& m) {
                for (const Form& form : Forms())
                    if (Total(Find(m, Password(), form)) + Total(Find(m, plaintext_, form)) +
                            Total(Find(m, pasted_, form)) >
                        0)
                        return false;
                return true;
            });
        }
        for (int f = 0; f < static_cast<int>(Forms().size()); ++f) {
            const QByteArray name = Forms()[static_cast<size_t>(f)].name;
            QTest::newRow("password, " + name) << Password() << f;
            QTest::newRow("plaintext, " + name) << plaintext_ << f;
            QTest::newRow("text pasted in, " + name) << pasted_ << f;
            QTest::newRow("demonstration password, " + name) << demoPassword_ << f;
        }
    }
    void clearAllLeavesNoCopy() {
        QFETCH(QString, text);
        QFETCH(int, form);
        QVERIFY(!afterClearAll_.empty());
        CheckCopies(afterClearAll_, text, form, 0);
    }
};

QTEST_GUILESS_MAIN(MemoryAfterClearAllTest)
#include "memory_after_clear_all_test.moc"
