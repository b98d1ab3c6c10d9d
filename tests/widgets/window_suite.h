// SPDX-License-Identifier: MIT
#pragma once
// What the window suites share: settings files in a folder of their own, the window opened as the program
// opens it, and a button clicked with the mouse as a user clicks it, its message boxes answered.

#include "tests/widgets/active_window.h"
#include "tests/widgets/answerer.h"
#include "widgets/frmHushfold.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The settings files the program reads: the user's, and two system files that count in their order. They
// only ever come from a temporary folder, never from the user's own or the system's.
class SettingsFiles {
public:
    // Points the program at the folder; false where it cannot be made.
    bool Use() {
        if (!dir_.isValid() || !QDir().mkpath(QFileInfo(UserFile()).path()))
            return false;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(UserFolder()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Folder(1) + u':' + Folder(2)));
        return true;
    }

    // Where the program would write anything of its own among the user's settings.
    QString UserFolder() const { return dir_.filePath(QStringLiteral("user")); }
    QString UserFile() const { return UserFolder() + QStringLiteral("/Hushfold/Hushfold.conf"); }
    QString SystemFile(int i) const { return Folder(i) + QStringLiteral("/Hushfold/Hushfold.conf"); }
    // A name in the folder for whatever else a suite puts there.
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

    // Writes a settings file as a user would, or removes it (or whatever else has its name) for a null
    // content. Each write gets its own modification time in the past, so that a write by the program would
    // show.
    void Write(const QString& path, const QByteArray& content) {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        QFile::remove(path);
        if (content.isNull())
            return;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        QVERIFY(file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)).addSecs(++writes_),
                                 QFileDevice::FileModificationTime));
    }

    // Every settings file removed, as on a machine where nobody wrote one.
    void RemoveAll() {
        for (const QString& file : {UserFile(), SystemFile(1), SystemFile(2)})
            Write(file, QByteArray());
    }

private:
    QString Folder(int i) const { return dir_.filePath(QStringLiteral("system%1").arg(i)); }

    QTemporaryDir dir_;
    int writes_ = 0;
};

// A suite that drives the real window. Its slots come from the suite that derives from it.
class WindowSuite : public QObject {
protected:
    SettingsFiles settings_;
    std::unique_ptr<frmHushfold> window_;

    // Opens a new window, as the program does at its start, and waits until it holds the keyboard.
    void OpenWindow() {
        window_ = std::make_unique<frmHushfold>();
        window_->show();
        QVERIFY(WaitUntilActive(*window_));
    }

    // Clicks a button with the mouse and returns every message box that the click brought up, each with the
    // watched box's text while it was shown. Watching copies the box's text: leave it out where memory is
    // short on purpose.
    static QList<Shown> Click(QPushButton* button, const QPlainTextEdit* watched = nullptr) {
        Answerer answerer(watched);
        QTest::mouseClick(button, Qt::LeftButton);
        return answerer.shown;
    }
};
