// SPDX-License-Identifier: MIT
// The program itself, on a virtual X display, read from outside: every page of it that holds the password, in
// any form, is locked into memory, while the password sits in its box and after an encryption. Under a
// RLIMIT_MEMLOCK too small for any lock, the same program works unlocked and says nothing: it starts, encrypts,
// and ends with status 0 when its window is closed. Reading another process's memory and the kernel's page
// flags takes root: without them the test is skipped.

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
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

QString Random(int length) {
    const QString letters = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString text;
    for (int i = 0; i < length; ++i)
        text += letters[QRandomGenerator::global()->bounded(static_cast<int>(letters.size()))];
    return text;
}

// The pages that hold the text as UTF-16 or as bytes (an ASCII text is the same in UTF-8 and the code page).
std::vector<uintptr_t> PagesHolding(const std::vector<memory::Region>& regions, const QString& text) {
    const std::vector<uint16_t> wide(text.utf16(), text.utf16() + text.size());
    const QByteArray narrow = text.toLatin1();
    const std::vector<uint16_t> bytes(narrow.begin(), narrow.end());
    std::vector<uintptr_t> pages = memory::PagesHolding(regions, wide, {2, 2}, 8);
    const std::vector<uintptr_t> more = memory::PagesHolding(regions, bytes, {1, 1}, 8);
    pages.insert(pages.end(), more.begin(), more.end());
    return pages;
}

bool HoldsUtf16(const std::vector<memory::Region>& regions, const QString& text) {
    std::vector<std::string> memory;
    memory.reserve(regions.size());
    for (const memory::Region& region : regions)
        memory.push_back(region.bytes);
    const std::vector<uint16_t> units(text.utf16(), text.utf16() + text.size());
    return memory::FindCopies(memory, units, {2, 2}, units.size()).whole > 0;
}

} // namespace

class LockedMemoryTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir settings_;
    QProcess program_;
    QString display_;
    QString window_;
    const QString demoPassword_ = Random(20);
    const QString typedPassword_ = Random(16);

    QString Client(const QString& client, const QStringList& arguments) {
        return RunClient(display_, client, arguments);
    }
    void Keys(const QString& keys) {
        Client(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys.split(u' '));
    }
    void Type(const QString& text) {
        Client(QStringLiteral("xdotool"),
               {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), QStringLiteral("--"), text});
    }

    // Starts the program, under the given RLIMIT_MEMLOCK when one is given, and waits for its window.
    void Start(std::optional<rlim_t> lockLimit) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings_.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), settings_.path());
        program_.setProcessEnvironment(env);
        program_.setChildProcessModifier([lockLimit] {
            if (lockLimit) {
                const rlimit limit{*lockLimit, *lockLimit};
                setrlimit(RLIMIT_MEMLOCK, &limit);
            }
        });
        program_.start(qEnvironmentVariable("HUSHFOLD_PROGRAM"), {});
        QVERIFY(program_.waitForStarted());
        window_ = Client(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), QStringLiteral("Hushfold")})
                      .split(u'\n')
                      .first();
        QVERIFY2(!window_.isEmpty(), "the window did not appear");
        Client(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
        QThread::msleep(300);
    }

    // Closes the window as a window manager does: the program ends with status 0, having written nothing.
    void Close() {
        Client(qEnvironmentVariable("HUSHFOLD_CLOSE_WINDOW"), {window_});
        QVERIFY(program_.waitForFinished(10000));
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program_.exitCode(), 0);
        QCOMPARE(program_.readAllStandardOutput(), QByteArray());
        QCOMPARE(program_.readAllStandardError(), QByteArray());
    }

    struct Scan {
        std::vector<memory::Region> regions;
        std::vector<uintptr_t> pages; // holding the text
        size_t locked = 0;            // of those
    };

    // Scans the stopped program until it holds the text (and `also`, when given) as UTF-16, for some seconds at
    // the most; the pages that hold the text, and how many of them are locked.
    Scan ScanFor(const QString& text, const QString& also = QString()) {
        const auto pid = static_cast<pid_t>(program_.processId());
        QElapsedTimer clock;
        clock.start();
        Scan scan;
        for (;;) {
            kill(pid, SIGSTOP);
            scan.regions = memory::AnonymousRegions(pid);
            scan.pages = PagesHolding(scan.regions, text);
            scan.locked = static_cast<size_t>(std::count_if(
                scan.pages.begin(), scan.pages.end(), [&](uintptr_t page) { return memory::PageLocked(pid, page); }));
            kill(pid, SIGCONT);
            const bool held = HoldsUtf16(scan.regions, text) && (also.isEmpty() || HoldsUtf16(scan.regions, also));
            if (held || clock.elapsed() > 15000)
                return scan;
            QThread::msleep(300);
        }
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("HUSHFOLD_PROGRAM")), "HUSHFOLD_PROGRAM names no program");
        QVERIFY2(QFile::exists(qEnvironmentVariable("HUSHFOLD_CLOSE_WINDOW")),
                 "HUSHFOLD_CLOSE_WINDOW names no program");
        if (access("/proc/kpageflags", R_OK) != 0)
            QSKIP("the kernel's page flags cannot be read (/proc/kpageflags): that takes root");

        display_ = qEnvironmentVariable("DISPLAY");
        QVERIFY2(!display_.isEmpty(), "no X display: tests/support/on_xvfb.sh runs the test on one of its own");

        QVERIFY(settings_.isValid());
        QDir(settings_.path()).mkpath(QStringLiteral("Hushfold"));
        QFile conf(settings_.filePath(QStringLiteral("Hushfold/Hushfold.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("DemoPassword=" + demoPassword_.toUtf8() + '\n');
        conf.close();
    }

    void cleanupTestCase() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
    }

    // The demonstration password from the settings, in its box.
    void thePasswordInItsBoxIsLocked() {
        Start(std::nullopt);
        const Scan scan = ScanFor(demoPassword_);
        QVERIFY2(HoldsUtf16(scan.regions, demoPassword_), "the password is not in the password box");
        qInfo("%zu of %zu pages holding the password locked", scan.locked, scan.pages.size());
        QVERIFY(!scan.pages.empty());
        QCOMPARE(scan.locked, scan.pages.size());
    }

    // A password typed over it, and an encryption under it: still every page that holds it is locked.
    void thePasswordIsLockedAfterAnEncryption() {
        QVERIFY(program_.state() == QProcess::Running);
        Keys(QStringLiteral("alt+w ctrl+a"));
        Type(typedPassword_);
        Keys(QStringLiteral("alt+e"));
        const Scan scan = ScanFor(typedPassword_, QStringLiteral("-----BEGIN HUSHFOLD-----"));
        QVERIFY2(HoldsUtf16(scan.regions, QStringLiteral("-----BEGIN HUSHFOLD-----")), "no ciphertext appeared");
        qInfo("%zu of %zu pages holding the password locked", scan.locked, scan.pages.size());
        QVERIFY(!scan.pages.empty());
        QCOMPARE(scan.locked, scan.pages.size());
        Close();
    }

    // With no room to lock anything, the password's pages are ordinary ones, and the program works all the same.
    void tooSmallALockLimitLeavesItWorkingUnlocked() {
        Start(rlim_t{0});
        const Scan atStart = ScanFor(demoPassword_);
        QVERIFY2(HoldsUtf16(atStart.regions, demoPassword_), "the password is not in the password box");
        qInfo("%zu of %zu pages holding the password locked", atStart.locked, atStart.pages.size());
        QVERIFY(!atStart.pages.empty());
        QCOMPARE(atStart.locked, size_t{0});
        Keys(QStringLiteral("alt+w ctrl+a"));
        Type(typedPassword_);
        Keys(QStringLiteral("alt+e"));
        const Scan encrypted = ScanFor(typedPassword_, QStringLiteral("-----BEGIN HUSHFOLD-----"));
        QVERIFY2(HoldsUtf16(encrypted.regions, QStringLiteral("-----BEGIN HUSHFOLD-----")), "no ciphertext appeared");
        QCOMPARE(encrypted.locked, size_t{0});
        Close();
    }
};

QTEST_GUILESS_MAIN(LockedMemoryTest)
#include "locked_memory_test.moc"
