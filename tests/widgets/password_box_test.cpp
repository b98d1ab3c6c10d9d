// SPDX-License-Identifier: MIT
// The password box against the toolkit's own line edit in password mode: the same keys, pastes, drops, input
// method commits and accessibility edits give the same password and caret, the box reads to assistive
// technology as the toolkit's does, while the line edit underneath holds stand-ins
// only; a password past the length limit is refused whole, and in the window no Encrypt or Decrypt runs on it.

#include "tests/widgets/active_window.h"
#include "tests/widgets/answerer.h"
#include "widgets/frmHushfold.h"
#include "widgets/limits.h"
#include "widgets/password_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Positions, lengths and selections in these tests count UTF-16 units, so this one character adds
// 2 to size(): "a" + kPair + "b" is 4 units long.
const QString kPair = QStringLiteral("\U0001F511"); // a key, one character in two UTF-16 units

// Types the text one character a key press, as a keyboard does for characters outside ASCII too.
void Type(QWidget* widget, const QString& text) {
    // A pair must arrive as the text of one key event, since half a surrogate is no character. For
    // "1" + kPair, i = 0 sends "1", then i = 1 finds a high surrogate with a unit after it, sends
    // both units and moves i to 2, so that the loop's own step ends at 3. A high surrogate that
    // ends the text is sent by itself.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// What the line edit underneath holds, past the names the password box puts in front of it.
QString LineEditText(const QLineEdit& box) { return box.QLineEdit::text(); }

using LineEditChange = std::function<void(QLineEdit&)>;

} // namespace

// Lets a data table hold a function as a column and QFETCH take it out again. The macro
// specialises a Qt template, so it stands at global scope and not in the namespace above.
Q_DECLARE_METATYPE(LineEditChange)

class PasswordBoxTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the directory serves the whole run and is removed at
    // its end.
    QTemporaryDir configDir_;
    // Owns both line edits through Qt's parent and child tree. The two raw pointers below are good
    // between init() and cleanup() only, and nothing here deletes them on its own.
    std::unique_ptr<QWidget> window_;
    PasswordBox* box_ = nullptr;
    QLineEdit* stock_ = nullptr;

    // Gives both boxes the same starting point. The toolkit's setText leaves the caret at the end
    // with nothing selected, and the key sequences in the tables count from there.
    void Start(const QString& text) {
        box_->setPassword(text);
        stock_->setText(text);
    }
    // The stock box is the expected value, so the tables need no results written out. A failing
    // QCOMPARE marks the test as failed but returns from this helper alone, and the caller's next
    // check still runs.
    void CheckSame() {
        QCOMPARE(QStringView(box_->password()), stock_->text());
        QCOMPARE(box_->cursorPosition(), stock_->cursorPosition());
        // With no selection the toolkit gives -1 here, so this also catches a selection left over
        // in just one of the boxes.
        QCOMPARE(box_->selectionStart(), stock_->selectionStart());
        QCOMPARE(box_->displayText(), stock_->displayText());
    }
    // No character of the password is in what the line edit underneath holds or tells.
    void CheckOnlyStandIns() {
        // Makes a plain copy of the password, so that its characters can be looked up one by one
        // in what the box gives out.
        const QString password = QStringView(box_->password()).toString();
        // Joins what can be read from the box by four ways, the base class's text, the selected
        // text and two input method queries, so that one search covers them all.
        const QString held = LineEditText(*box_) + box_->selectedText() +
                             box_->inputMethodQuery(Qt::ImSurroundingText).toString() +
                             box_->inputMethodQuery(Qt::ImCurrentSelection).toString();
        // An x and surrogate units may stand in the held text without failing the test, so a
        // lower-case x in a test password is not checked. Test texts should lean on other
        // characters.
        for (QChar c : password)
            if (c != u'x' && !c.isSurrogate())
                QVERIFY2(!held.contains(c),
                         qPrintable(QStringLiteral("the line edit holds U+%1").arg(c.unicode(), 4, 16, QChar(u'0'))));
        QCOMPARE(LineEditText(*box_).size(), password.size());
    }

private slots:
    // Qt Test runs this once, before the first test function, which puts the settings below in
    // place before a window of the program is made.
    void initTestCase() {
        QVERIFY(configDir_.isValid());
        // On Linux, Qt finds configuration files through these two variables. Pointing both at the
        // temporary directory keeps the user's and the system's configuration out of the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir_.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(configDir_.path()));
    }

    // Runs before each test function and again before each row of a data table, so every row
    // starts with new boxes: no undo history, selection or half-composed text carries over. The
    // clipboard is shared by the whole run and does carry over.
    void init() {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        box_ = new PasswordBox(window_.get());
        stock_ = new QLineEdit(window_.get());
        // The stock box is a fair reference only while it has the same echo mode and length limit
        // as the password box. A setting that changes how the box edits has to be made here too.
        stock_->setEchoMode(QLineEdit::Password);
        stock_->setMaxLength(kPasswordMaxLength);
        layout->addWidget(box_);
        layout->addWidget(stock_);
        window_->show();
        // Key presses and focus depend on an active window. If the wait fails, Qt Test does not go
        // on to the test function.
        QVERIFY(WaitUntilActive(*window_));
    }
    // Runs after a failed test as well. Destroying the window destroys both boxes, and box_ and
    // stock_ point at nothing valid until the next init().
    void cleanup() { window_.reset(); }

    void isAMaskedLineBox() {
        QCOMPARE(box_->echoMode(), QLineEdit::Password);
        QCOMPARE(box_->maxLength(), kPasswordMaxLength);
        Start(QStringLiteral("secret"));
        // Equal display texts alone would not prove a mask, so the box's own is first checked for
        // the password itself.
        QVERIFY(!box_->displayText().contains(QStringLiteral("secret")));
        CheckSame();
        CheckOnlyStandIns();
    }

    // Each row gives a start text, a clipboard, the keys to replay and a text to type afterwards.
    // There is no column for the result: the test plays the row on both boxes and compares them,
    // so a new row needs only its input.
    void editsAsTheToolkitsLineEdit_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QTestEventList>("events");
        QTest::addColumn<QString>("typed"); // after the events
        // The list names no widget, so one list can be replayed on both boxes.
        const auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
            QTestEventList events;
            for (const auto& [key, modifiers] : list)
                events.addKeyClick(key, modifiers);
            return events;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("typing") << QString() << QString() << QTestEventList() << "p\u00e4ssw\u00f6rd 1" + kPair;
        QTest::newRow("typing inside") << "abcd" << QString()
                                       << keys({{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}})
                                       << "X\u00dd";
        QTest::newRow("select all, type over")
            << "lanterns" << QString() << keys({{Qt::Key_A, Qt::ControlModifier}}) << "new";
        QTest::newRow("Backspace") << "abcd" << QString()
                                   << keys({{Qt::Key_Backspace, none}, {Qt::Key_Backspace, none}}) << QString();
        QTest::newRow("Home, Delete") << "abcd" << QString() << keys({{Qt::Key_Home, none}, {Qt::Key_Delete, none}})
                                      << QString();
        // Two steps left put the caret at 4, so the first Backspace takes d and leaves "abcef".
        // End moves behind f, and the second Backspace leaves "abce".
        QTest::newRow("arrows, End, Backspace") << "abcdef" << QString()
                                                << keys({{Qt::Key_Left, none},
                                                         {Qt::Key_Left, none},
                                                         {Qt::Key_Backspace, none},
                                                         {Qt::Key_End, none},
                                                         {Qt::Key_Backspace, none}})
                                                << QString();
        // The caret goes from 6 to 5, then the two shifted steps select units 3 to 5, "de". Delete
        // takes the selection and leaves "abcf".
        QTest::newRow("selection deleted") << "abcdef" << QString()
                                           << keys({{Qt::Key_Left, none},
                                                    {Qt::Key_Left, Qt::ShiftModifier},
                                                    {Qt::Key_Left, Qt::ShiftModifier},
                                                    {Qt::Key_Delete, none}})
                                           << QString();
        QTest::newRow("select all, Backspace")
            << "abc" << QString() << keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Backspace, none}}) << QString();
        // What counts as a word in a masked text is the toolkit's decision. The box has to follow
        // it, so as not to tell by its behaviour where the words of the password end.
        QTest::newRow("word deleted back")
            << "two words" << QString() << keys({{Qt::Key_Backspace, Qt::ControlModifier}}) << QString();
        QTest::newRow("word deleted forward")
            << "two words" << QString() << keys({{Qt::Key_Home, none}, {Qt::Key_Delete, Qt::ControlModifier}})
            << QString();
        // Key bindings such as Ctrl+K differ between platforms. Both boxes get the same key, so
        // the row holds whether or not the platform binds it.
        QTest::newRow("to the end deleted")
            << "abcdef" << QString()
            << keys({{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_K, Qt::ControlModifier}}) << QString();
        QTest::newRow("cut") << "abcdef" << QString()
                             << keys({{Qt::Key_Home, Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier}})
                             << QString();
        // Built by hand because the helper above takes single keys, while this row types a whole
        // word before Ctrl+Z. What undo does in password mode is read off the stock box.
        QTestEventList undo;
        undo.addKeyClicks(QStringLiteral("typed"));
        undo.addKeyClick(Qt::Key_Z, Qt::ControlModifier);
        QTest::newRow("undo") << "old" << QString() << undo << QString();
        QTest::newRow("redo") << "abc" << QString()
                              << keys({{Qt::Key_Backspace, none},
                                       {Qt::Key_Z, Qt::ControlModifier},
                                       {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}})
                              << QString();
        // The start is 1 + 2 + 2 = 5 units. Where one step left stops, and how many units one
        // Backspace takes, is the stock box's to say; the box must drop the same units from the
        // password.
        QTest::newRow("a pair, Backspace")
            << "a" + kPair + kPair << QString() << keys({{Qt::Key_Left, none}, {Qt::Key_Backspace, none}}) << QString();
        QTest::newRow("a pair, Delete") << "a" + kPair + "b" << QString()
                                        << keys({{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_Delete, none}})
                                        << QString();
        // The caret stands at 3 when the paste comes, so the text goes in before d: "abcpastedd".
        // A box that added pastes at the end would fail here.
        QTest::newRow("Ctrl+V") << "abcd" << "pasted" << keys({{Qt::Key_Left, none}, {Qt::Key_V, Qt::ControlModifier}})
                                << QString();
        // The two shifted steps select "cd", and the paste has to replace it: "abin".
        QTest::newRow("Shift+Insert over a selection") << "abcd" << "in"
                                                       << keys({{Qt::Key_Left, Qt::ShiftModifier},
                                                                {Qt::Key_Left, Qt::ShiftModifier},
                                                                {Qt::Key_Insert, Qt::ShiftModifier}})
                                                       << QString();
        QTest::newRow("a line break pasted")
            << "" << "two\nlines" << keys({{Qt::Key_V, Qt::ControlModifier}}) << QString();
        // The clipboard is empty here but not null, which the test tells apart: it sets the
        // clipboard to an empty text before the keys are played.
        QTest::newRow("nothing pasted over a selection")
            << "abcd" << "" << keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier}}) << QString();
        QTest::newRow("Return and Escape enter nothing")
            << "abc" << QString() << keys({{Qt::Key_Return, none}, {Qt::Key_Escape, none}}) << QString();
    }
    void editsAsTheToolkitsLineEdit() {
        QFETCH(QString, start);
        QFETCH(QString, clipboard);
        QFETCH(QTestEventList, events);
        QFETCH(QString, typed);
        // A null text means the row does not use the clipboard, and whatever an earlier row left
        // there stays. An empty text that is not null is set, and so clears it.
        if (!clipboard.isNull())
            QApplication::clipboard()->setText(clipboard);
        Start(start);
        // The cast gives both entries the type QLineEdit*, which the braced list needs. Events
        // still reach the box's own handlers, because Qt delivers them through virtual functions.
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box_), stock_}) {
            events.simulate(edit);
            Type(edit, typed);
        }
        CheckSame();
        CheckOnlyStandIns();
    }

    void inputMethodCommitsAreEntered_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("replacementStart");
        QTest::addColumn<int>("replacementLength");
        QTest::newRow("commit") << "ab" << "\u00e9t\u00e9" << 0 << 0;
        QTest::newRow("commit over the character before the caret") << "abc" << "\u00f1" << -1 << 1;
        QTest::newRow("removal alone") << "abc" << "" << -2 << 2;
    }
    void inputMethodCommitsAreEntered() {
        QFETCH(QString, start);
        QFETCH(QString, commit);
        QFETCH(int, replacementStart);
        QFETCH(int, replacementLength);
        Start(start);
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box_), stock_}) {
            // A character still being composed comes first, as from a real input method. It is
            // shown but not yet entered, so it must not turn up in the password.
            QInputMethodEvent composing(QStringLiteral("\u00e9"), {});
            QApplication::sendEvent(edit, &composing);
            // An event made this way has no composing text, so sending it ends the composition
            // begun above and enters the commit string in its place.
            QInputMethodEvent committed;
            committed.setCommitString(commit, replacementStart, replacementLength);
            QApplication::sendEvent(edit, &committed);
        }
        CheckSame();
        CheckOnlyStandIns();
    }

    void dropsAreEntered() {
        // A long text, so that a point a quarter of the way along the box falls between two
        // letters and not behind the last one.
        Start(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box_), stock_}) {
            QMimeData data;
            data.setText(QStringLiteral("dr\u00f6p"));
            // Halfway along the text: the drop point, not the caret, says where the text goes.
            const QPointF at(edit->width() / 4.0, edit->height() / 2.0);
            // Qt hands a drop to the widget that accepted the drag when it entered, so this event
            // has to come before the drop.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &drop);
            QVERIFY(drop.isAccepted());
        }
        // Compares the text only. Where a drop leaves the caret and the selection is not part of
        // what this test asks for.
        QCOMPARE(QStringView(box_->password()), stock_->text());
        QVERIFY(QStringView(box_->password()).contains(QStringLiteral("dr\u00f6p")));
        // The caret was at the end, so a box that ignored the drop point would put the text last.
        // Neither end will do.
        QVERIFY(!QStringView(box_->password()).startsWith(QStringLiteral("dr\u00f6p")) &&
                !QStringView(box_->password()).endsWith(QStringLiteral("dr\u00f6p")));
        CheckOnlyStandIns();
    }

    void theContextMenusPasteIsEntered() {
        QApplication::clipboard()->setText(QStringLiteral("fr\u00f6m the menu"));
        Start(QStringLiteral("ab"));
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box_), stock_}) {
            bool pasted = false;
            // Set before the menu opens, because the timer needs a running event loop to fire:
            // either the menu's own inside sendEvent, or the one QTRY_VERIFY turns below. It works
            // in both cases.
            QTimer::singleShot(0, this, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                for (QAction* action : menu->actions()) {
                    // Looks the label up in the toolkit's own translation context, so the entry is
                    // found in other languages too. Only the beginning is compared because the
                    // text may go on with the shortcut.
                    if (action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste"))) {
                        action->trigger();
                        pasted = true;
                    }
                }
                menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(edit, &event);
            QTRY_VERIFY(pasted);
        }
        CheckSame();
        CheckOnlyStandIns();
    }

    // A paste or a drop enters the text as the text boxes take it: text in UTF-8 as the bytes offered, a
    // leading byte order mark and a trailing NUL included, which the toolkit's own text of it drops. A dragged
    // source lists text/plain too, as the display platforms list every text, and as a line edit needs to take
    // the drag.
    void pastesAndDropsEnterTheBytesOffered_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("route");
        // Two formats by three routes make six rows.
        for (const QString& format : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING")}) {
            for (const QString& route : {QStringLiteral("Ctrl+V"), QStringLiteral("menu"), QStringLiteral("drop")})
                QTest::newRow(qPrintable(format + QStringLiteral(", ") + route)) << format << route;
        }
    }
    void pastesAndDropsEnterTheBytesOffered() {
        QFETCH(QString, format);
        QFETCH(QString, route);
        const QByteArray offered = QByteArrayLiteral("\xef\xbb\xbfp\xc3\xa4ss\0");
        Start(QString());
        // On the heap because the clipboard takes ownership of what setMimeData is given. The drop
        // route gives it to nobody and deletes it itself.
        auto* source = new QMimeData;
        source->setData(format, offered);
        if (route == u"drop") {
            // Deliberately without the mark and the NUL. A box that read this format instead of
            // the UTF-8 one would hold 4 units and not the 6 expected below.
            source->setData(QStringLiteral("text/plain"), QByteArrayLiteral("p\xc3\xa4ss"));
            const QPoint at(2, box_->height() / 2);
            QDragEnterEvent enter(at, Qt::CopyAction, source, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box_, &enter);
            QDropEvent drop(at, Qt::CopyAction, source, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box_, &drop);
            delete source;
        } else {
            QApplication::clipboard()->setMimeData(source);
            box_->setFocus();
            if (route == u"Ctrl+V") {
                QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
            } else {
                // The entry is triggered only if it is enabled, so a menu that offers no paste for
                // these formats leaves the box empty and the comparison below fails.
                QTimer::singleShot(0, this, [] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!menu)
                        return;
                    for (QAction* action : menu->actions()) {
                        if (action->isEnabled() &&
                            action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste")))
                            action->trigger();
                    }
                    menu->close();
                });
                QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), box_->mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(box_, &event);
            }
        }
        QTRY_COMPARE(QStringView(box_->password()).toString(), QStringLiteral("\ufeffp\u00e4ss") + QChar(0));
        CheckOnlyStandIns();
    }

    // The box's menu offers what the toolkit's line edit offers in password mode, worded and enabled alike:
    // Cut and Copy never enabled, whatever the selection.
    void theContextMenuOffersTheToolkitsEntries_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selected"); // units selected back from the end
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("empty, nothing to paste") << QString() << 0 << QString();
        QTest::newRow("caret at the end") << "abc" << 0 << "paste me";
        QTest::newRow("part selected") << "abcd" << 2 << QString();
        QTest::newRow("all selected") << "abcd" << 4 << "paste me";
    }
    void theContextMenuOffersTheToolkitsEntries() {
        QFETCH(QString, text);
        QFETCH(int, selected);
        QFETCH(QString, clipboard);
        QApplication::clipboard()->setText(clipboard);
        // A platform may take a moment to pass on a new clipboard, and whether Paste is enabled
        // depends on it. Both menus have to be made after the change has arrived.
        QTRY_COMPARE(QApplication::clipboard()->text(), clipboard);
        Start(text);
        // A negative length selects backwards from the end: 4 and -2 select units 2 to 4 with the
        // caret at 2. With 0 the caret stays at the end and nothing is selected.
        box_->setSelection(static_cast<int>(text.size()), -selected);
        // Writes a menu as a list of labels marked on or off, so one comparison covers wording,
        // order and enabling. Separators and submenus are left out.
        const auto entries = [](const QMenu& menu) {
            QStringList list;
            for (const QAction* action : menu.actions())
                if (!action->isSeparator() && !action->menu())
                    list << action->text() + (action->isEnabled() ? QStringLiteral(" (on)") : QStringLiteral(" (off)"));
            return list;
        };
        stock_->setSelection(static_cast<int>(text.size()), -selected);
        // The caller owns the menu that createStandardContextMenu returns. It is never shown, only
        // read.
        const std::unique_ptr<QMenu> stockMenu(stock_->createStandardContextMenu());
        QStringList shown;
        QTimer::singleShot(0, this, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = entries(*menu);
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), box_->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(box_, &event);
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown, entries(*stockMenu));
        // Opening and closing the menu must leave the password as it was.
        QCOMPARE(QStringView(box_->password()), text);
    }

    void theSelectionIsPastedByAMiddleClick() {
        if (!QApplication::clipboard()->supportsSelection())
            QSKIP("this platform has no selection to paste");
        // The selection is a clipboard of its own, filled by selecting text and pasted with the
        // middle button, so the mode has to be named here.
        QApplication::clipboard()->setText(QStringLiteral("s\u00e9lection"), QClipboard::Selection);
        Start(QStringLiteral("ab"));
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box_), stock_})
            QTest::mouseClick(edit, Qt::MiddleButton, Qt::NoModifier, QPoint(edit->width() - 2, edit->height() / 2));
        CheckSame();
        CheckOnlyStandIns();
    }

    // What assistive technology does through the accessible interfaces (an on-screen keyboard's insertions,
    // a dictation tool's replacements), each as QAccessibleEditableTextInterface is called by the desktop
    // bridge; the toolkit's own interface on the stock box is the reference, ranges outside the text included.
    void accessibleEditsAsOnAStockBox_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("call");
        // An insertion uses "from" as its place and ignores "to"; setting the value uses neither.
        // A deletion or a replacement covers the units from "from" up to, but not including, "to".
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("text");
        const QString abc = QStringLiteral("abcdef");
        QTest::newRow("delete the start") << abc << "delete" << 0 << 2 << QString();
        QTest::newRow("delete inside") << abc << "delete" << 2 << 4 << QString();
        QTest::newRow("delete past the end") << abc << "delete" << 4 << 99 << QString();
        QTest::newRow("delete from a negative place") << abc << "delete" << -2 << 1 << QString();
        QTest::newRow("delete a reversed range") << abc << "delete" << 4 << 2 << QString();
        QTest::newRow("delete outside") << abc << "delete" << 6 << 8 << QString();
        QTest::newRow("delete half a pair") << "a" + kPair + "b" << "delete" << 1 << 2 << QString();
        QTest::newRow("insert at the start") << abc << "insert" << 0 << 0 << "XY";
        QTest::newRow("insert inside") << abc << "insert" << 3 << 0 << "\u00e9" + kPair;
        QTest::newRow("insert at the end") << abc << "insert" << 6 << 0 << "XY";
        QTest::newRow("insert past the end") << abc << "insert" << 8 << 0 << "Z";
        QTest::newRow("insert nothing past the end") << abc << "insert" << 9 << 0 << QString();
        QTest::newRow("insert at a negative place") << abc << "insert" << -1 << 0 << "Z";
        QTest::newRow("insert into an empty box") << QString() << "insert" << 0 << 0 << "first";
        QTest::newRow("replace all") << abc << "replace" << 0 << 6 << "viaATSPI";
        // Units 1 and 2, "bc", give way to three characters: "aXYZdef".
        QTest::newRow("replace inside") << abc << "replace" << 1 << 3 << "XYZ";
        QTest::newRow("replace past the end") << abc << "replace" << 4 << 99 << "Z";
        QTest::newRow("replace at the end") << abc << "replace" << 6 << 6 << "Z";
        QTest::newRow("replace outside") << abc << "replace" << 7 << 9 << "Z";
        QTest::newRow("replace from a negative place") << abc << "replace" << -1 << 2 << "Z";
        QTest::newRow("value set") << abc << "value" << 0 << 0 << "n\u00e9w";
    }
    void accessibleEditsAsOnAStockBox() {
        QFETCH(QString, start);
        QFETCH(QString, call);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, text);
        Start(start);
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box_), stock_}) {
            edit->setSelection(0, 1); // an edit ends every selection, and puts the caret at the end
            // Qt keeps this interface and returns the same one on the next call, so it is not
            // deleted here.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
            QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
            QVERIFY(editable);
            if (call == QLatin1String("delete"))
                editable->deleteText(from, to);
            else if (call == QLatin1String("insert"))
                editable->insertText(from, text);
            else if (call == QLatin1String("replace"))
                editable->replaceText(from, to, text);
            else
                accessible->setText(QAccessible::Value, text);
        }
        CheckSame();
        CheckOnlyStandIns();
    }

    // A replacement over a range that ends before it starts changes nothing (the toolkit's own interface
    // would repeat characters of the password).
    void aReversedReplacementChangesNothing() {
        Start(QStringLiteral("abcdef"));
        QAccessible::queryAccessibleInterface(box_)->editableTextInterface()->replaceText(4, 2, QStringLiteral("Z"));
        QCOMPARE(QStringView(box_->password()), QStringLiteral("abcdef"));
        // Start() left the caret at 6, and a refused replacement must not move it either.
        QCOMPARE(box_->cursorPosition(), 6);
    }

    // Code that holds the box as a QLineEdit edits the line edit underneath, past the box: its stand-ins no
    // longer answer to the password, and the box cannot tell which characters are meant. It holds none then,
    // in the line edit either, and what is typed next is the whole password, in step with its stand-ins.
    void aChangeThePasswordCannotFollowEmptiesTheBox_data() {
        QTest::addColumn<LineEditChange>("change");
        // setText and insert are not virtual in QLineEdit, so a call through the reference runs
        // the toolkit's code even when the object is a PasswordBox. That is why the changes take a
        // QLineEdit&.
        QTest::newRow("a longer text set") << LineEditChange([](QLineEdit& edit) { edit.setText("abcdef"); });
        QTest::newRow("a shorter text set") << LineEditChange([](QLineEdit& edit) { edit.setText("ab"); });
        // As long as "pass", so a check of the length alone would miss this change.
        QTest::newRow("a text as long set") << LineEditChange([](QLineEdit& edit) { edit.setText("abcd"); });
        QTest::newRow("an insertion") << LineEditChange([](QLineEdit& edit) { edit.insert("ab"); });
        // Two of the four characters are replaced by one, so the line edit's text goes from 4
        // units to 3 in a single change.
        QTest::newRow("an insertion over the selection") << LineEditChange([](QLineEdit& edit) {
            edit.setSelection(1, 2);
            edit.insert("a");
        });
    }
    void aChangeThePasswordCannotFollowEmptiesTheBox() {
        QFETCH(LineEditChange, change);
        Start(QStringLiteral("pass"));
        box_->setFocus();
        change(*box_);
        // Checked straight after the change, with no turn of the event loop between: the box has
        // to empty itself before the call returns.
        QCOMPARE(QStringView(box_->password()), QString());
        QCOMPARE(LineEditText(*box_), QString());
        QTest::keyClicks(box_, QStringLiteral("new"));
        QCOMPARE(QStringView(box_->password()), QStringLiteral("new"));
        CheckOnlyStandIns();
    }

    // What a screen reader learns of the box: what it learns of the toolkit's, and no character.
    void readsAsAStockPasswordBox() {
        // Six letters and one pair make 8 units, the count asked for below.
        Start(QStringLiteral("s\u00e9cret") + kPair);
        for (QLineEdit* edit : {static_cast<QLineEdit*>(box_), stock_}) {
            // Both boxes get the same name and selection, so that a difference found below comes
            // from the interfaces. The selection covers units 1 to 4.
            edit->setAccessibleName(QStringLiteral("Password"));
            edit->setSelection(1, 3);
        }
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(box_);
        QAccessibleInterface* stock = QAccessible::queryAccessibleInterface(stock_);
        QCOMPARE(box->role(), stock->role());
        for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            QCOMPARE(box->text(t), stock->text(t));
        const QAccessible::State boxState = box->state();
        const QAccessible::State stockState = stock->state();
        QVERIFY(boxState.passwordEdit && stockState.passwordEdit);
        QCOMPARE(boxState.editable, stockState.editable);
        QCOMPARE(boxState.readOnly, stockState.readOnly);
        QCOMPARE(boxState.selectableText, stockState.selectableText);
        QCOMPARE(boxState.focusable, stockState.focusable);
        QAccessibleTextInterface* boxText = box->textInterface();
        QAccessibleTextInterface* stockText = stock->textInterface();
        // The number is written out as well as compared with the stock box, which pins the count
        // to UTF-16 units: the pair counts as 2.
        QCOMPARE(boxText->characterCount(), 8);
        QCOMPARE(boxText->characterCount(), stockText->characterCount());
        QCOMPARE(boxText->cursorPosition(), stockText->cursorPosition());
        QCOMPARE(boxText->selectionCount(), stockText->selectionCount());
        int boxFrom = 0, boxTo = 0, stockFrom = 0, stockTo = 0;
        boxText->selection(0, &boxFrom, &boxTo);
        stockText->selection(0, &stockFrom, &stockTo);
        QCOMPARE(std::pair(boxFrom, boxTo), std::pair(stockFrom, stockTo));
        // The length may be told, the characters may not: both interfaces answer with an empty
        // text for the whole range.
        QCOMPARE(boxText->text(0, 8), QString());
        QCOMPARE(stockText->text(0, 8), QString());
        QCOMPARE(boxText->characterRect(1), stockText->characterRect(1));
        // For the unit at offset 2 the ranges must agree with the stock box. For what lies before
        // and after it, the box must give no text, whatever the boundary.
        for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
            boxText->textAtOffset(2, boundary, &boxFrom, &boxTo);
            stockText->textAtOffset(2, boundary, &stockFrom, &stockTo);
            QCOMPARE(std::pair(boxFrom, boxTo), std::pair(stockFrom, stockTo));
            QCOMPARE(boxText->textBeforeOffset(2, boundary, &boxFrom, &boxTo), QString());
            QCOMPARE(boxText->textAfterOffset(2, boundary, &boxFrom, &boxTo), QString());
        }
        // The first argument is the number of the selection, the others its two ends, so 2 and 5
        // make a selection that starts at 2 and is 3 long.
        boxText->setSelection(0, 2, 5);
        QCOMPARE(std::pair(box_->selectionStart(), box_->selectionLength()), std::pair(2, 3));
        boxText->setCursorPosition(4);
        QCOMPARE(box_->cursorPosition(), 4);
        // Reading the box, selecting in it and moving its caret must not have altered the
        // password.
        QCOMPARE(QStringView(box_->password()), QStringLiteral("s\u00e9cret") + kPair);
    }

    void aPasswordPastTheLimitIsRefusedWhole_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("extra");
        // Each way in is tried at the limit and one unit past it, 12 rows in all, so a limit that
        // is off by one fails on one side or the other.
        for (const char* how : {"paste", "typing", "input method", "drop", "accessibility", "setText"}) {
            QTest::newRow((QByteArray(how) + ", at the limit").constData()) << how << 0;
            QTest::newRow((QByteArray(how) + ", past it").constData()) << how << 1;
        }
    }
    void aPasswordPastTheLimitIsRefusedWhole() {
        QFETCH(QString, how);
        QFETCH(int, extra);
        // The box holds all but the last few characters; the rest comes in the way named.
        const QString full =
            QString(kPasswordMaxLength - 3, u'p') + QStringLiteral("\u00e9nd").left(3) + QString(extra, u'!');
        const QString before = full.left(kPasswordMaxLength - 3);
        const QString rest = full.mid(before.size());
        // Attached before the first password is set, so a refusal of the short start text would be
        // counted as well.
        QSignalSpy refused(box_, &PasswordBox::tooLong);
        box_->setPassword(before);
        bool taken = true;
        if (how == QLatin1String("paste")) {
            QApplication::clipboard()->setText(rest);
            QTest::keyClick(box_, Qt::Key_V, Qt::ControlModifier);
        } else if (how == QLatin1String("typing")) {
            // One key press for each character. The first three fit, and with the extra one the
            // refusal comes at the fourth.
            Type(box_, rest);
        } else if (how == QLatin1String("input method")) {
            QInputMethodEvent committed;
            committed.setCommitString(rest);
            QApplication::sendEvent(box_, &committed);
        } else if (how == QLatin1String("drop")) {
            QMimeData data;
            data.setText(rest);
            // Close to the right edge. The test does not rely on the drop landing at the very end.
            const QPointF at(box_->width() - 2, box_->height() / 2.0);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box_, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box_, &drop);
        } else if (how == QLatin1String("accessibility")) {
            QAccessible::queryAccessibleInterface(box_)->editableTextInterface()->insertText(
                static_cast<int>(before.size()), rest);
            // The warning waits for the event loop: the assistive tool waits for its call to return meanwhile.
            QCOMPARE(refused.count(), 0);
        } else {
            // Takes the whole password in one call and reports by its return value, not by the
            // signal: the checks below want false and no warning.
            taken = box_->setPassword(full);
        }
        // Lets a warning that waits in the event queue arrive before the signals are counted.
        QCoreApplication::processEvents();
        if (extra == 0) {
            QVERIFY(taken);
            QCOMPARE(QStringView(box_->password()).size(), full.size());
            QVERIFY(QStringView(box_->password()).contains(rest)); // where a drop puts it depends on the point
            QCOMPARE(refused.count(), 0);
            return;
        }
        // Never a password cut to fit: the box ends empty, and says how long the refused one was.
        QCOMPARE(QStringView(box_->password()), QString());
        QCOMPARE(LineEditText(*box_), QString());
        if (how == QLatin1String("setText")) {
            QVERIFY(!taken);
            QCOMPARE(refused.count(), 0);
        } else {
            QCOMPARE(refused.count(), 1);
            // The signal's first argument is the length the refused password would have had, in
            // units, and not the length of the piece that was added.
            QCOMPARE(refused.first().first().value<qsizetype>(), qsizetype{kPasswordMaxLength + 1});
        }
    }

    // In the window, a refused password leaves nothing to encrypt or decrypt with.
    void noEncryptOrDecryptRunsOnARefusedPassword_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Encrypt") << "cmdEncrypt";
        QTest::newRow("Decrypt") << "cmdDecrypt";
    }
    void noEncryptOrDecryptRunsOnARefusedPassword() {
        QFETCH(QString, button);
        frmHushfold form;
        form.show();
        QVERIFY(WaitUntilActive(form));
        // Fills the cipher box before the password is refused, so there is a text that Decrypt
        // could work on and that an Encrypt would replace.
        form.cmdEncrypt->click();
        const QString armour = form.txtCipher->toPlainText();
        QVERIFY(!armour.isEmpty());
        QApplication::clipboard()->setText(QString(kPasswordMaxLength + 5, u'w'));
        QList<Shown> shown;
        {
            // Each step gets an Answerer of its own in its own block, and the list is copied out
            // before the block ends, so the count of one below belongs to that step alone.
            Answerer answerer;
            // The paste has to replace the password and not add to it: the warning is expected to
            // name the limit plus 5, which is the length of the pasted text alone.
            form.txtPassword->selectAll();
            QTest::keyClick(form.txtPassword, Qt::Key_V, Qt::ControlModifier);
            shown = answerer.shown;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        QCOMPARE(shown[0].title, frmHushfold::AppTitle);
        // The numbers are looked up as the locale writes them, with its digits and group
        // separators. The warning names the refused length and the limit.
        QVERIFY(shown[0].text.contains(QLocale().toString(kPasswordMaxLength + 5)));
        QVERIFY(shown[0].text.contains(QLocale().toString(kPasswordMaxLength)));
        QCOMPARE(QStringView(form.txtPassword->password()), QString());

        const QString plaintext = form.txtPlain->toPlainText();
        {
            Answerer answerer;
            // Found by object name, because the button's name comes from the data table as a text.
            // The name in the form must stay the same as the one in the table.
            form.findChild<QPushButton*>(button)->click();
            shown = answerer.shown;
        }
        // One message and no more: the click ends at the empty password and no other message
        // follows it.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Password is not set!"));
        // Both boxes keep their text, which shows that neither direction ran: an Encrypt would
        // have written the cipher box, a Decrypt the plain one.
        QCOMPARE(form.txtCipher->toPlainText(), armour);
        QCOMPARE(form.txtPlain->toPlainText(), plaintext);
    }
};

// Makes the QApplication that widgets, clipboard and menus need, then runs the private slots. The
// class has Q_OBJECT in a .cpp file, so the moc output is included after it.
QTEST_MAIN(PasswordBoxTest)
#include "password_box_test.moc"
