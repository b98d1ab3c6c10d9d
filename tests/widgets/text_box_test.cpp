// SPDX-License-Identifier: MIT
// A box with a short line limit, edited every way a user edits it: no way in leaves a line past the limit,
// and a refused edit leaves the box as it was, with its undo history. What a paste or a drop brings is the
// plain text of its source, and what a copy takes out is the box's own characters. To assistive technology
// the box reads as a stock plain text edit, and its edits change the text as a stock box's, within the limit.

#include "tests/widgets/active_window.h"
#include "widgets/box_text.h"
#include "widgets/text_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

#include <algorithm>
#include <memory>

namespace {

// Counted in UTF-16 units, without the line's break. The tables below are built around this
// number: a line of 20 goes in, and one of 21 is the smallest that is refused, so changing it
// means reworking their rows.
constexpr int kLimit = 20;

// How a row's input reaches the box. Key presses the row's key and leaves its input unused; the
// other ways use the input and leave the key unused. Drop sends its events to the viewport, the
// others to the box itself.
enum class Way { Paste, Drop, Type, Key, Commit };

QString Repeat(char16_t c, qsizetype n) { return QString(n, QChar(c)); }

// The longest line the box's document holds.
qsizetype LongestLine(const QPlainTextEdit& box) {
    // A block's length counts its paragraph separator, so the loop takes one off. An empty
    // document still has one block, of length 1, which gives 0.
    qsizetype longest = 0;
    for (QTextBlock block = box.document()->firstBlock(); block.isValid(); block = block.next())
        longest = std::max<qsizetype>(longest, block.length() - 1);
    return longest;
}

// The toolkit's own cursor warns of every place outside the text that a stock box's interface is given.
QtMessageHandler testHandler = nullptr;
// Holds back those warnings and passes the rest on to testHandler, the handler that
// qInstallMessageHandler gave back when this one was installed. So testHandler has to be set while
// this one is in place, and a test puts it back when done.
void QuietCursorWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith(u"QTextCursor::setPosition: Position"))
        testHandler(type, context, message);
}

// A stock plain text edit beside the box, alike in font and size, with the same text and selection.
std::unique_ptr<QPlainTextEdit> StockBeside(const TextBox& box) {
    // It has no parent, so it is a window of its own and belongs to the caller. It has no line
    // limit either, which lets a test read from it what an edit would have made of the text.
    auto stock = std::make_unique<QPlainTextEdit>();
    stock->setFont(box.font());
    stock->setLineWrapMode(box.lineWrapMode());
    stock->resize(box.size());
    // Taken from the raw text, since a document's toPlainText turns no-break spaces into spaces
    // and U+2028 into a line feed, and the two boxes would then differ before the test begins.
    stock->setPlainText(box.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'));
    stock->setTextCursor(QTextCursor(stock->document()));
    QTextCursor cursor = stock->textCursor();
    // The anchor first, then the position with the anchor kept, so that a selection made backwards
    // stays backwards in the copy.
    cursor.setPosition(box.textCursor().anchor());
    cursor.setPosition(box.textCursor().position(), QTextCursor::KeepAnchor);
    stock->setTextCursor(cursor);
    stock->show();
    return stock;
}

using AccessibleEdit = std::function<void(QAccessibleInterface&)>;

} // namespace

// The tables carry these types as columns, which pass through the meta-type system. The macro has
// to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(AccessibleEdit)
Q_DECLARE_METATYPE(Qt::Key)

class TextBoxTest : public QObject {
    Q_OBJECT

private:
    // Made anew for each test function and each row of its table, since QtTest calls init() and
    // cleanup() around every row. No undo history, selection or preedit carries over from one row
    // to the next.
    std::unique_ptr<TextBox> box_;

private slots:
    void init() {
        box_ = std::make_unique<TextBox>(Copied::Plaintext);
        box_->setLineLimit(kLimit);
        box_->resize(300, 200);
        box_->show();
        // Key presses and setFocus() count on an active window, so no test starts before the box
        // has one.
        QVERIFY(WaitUntilActive(*box_));
    }

    void cleanup() { box_.reset(); }

    // The lengths are in UTF-16 units, without breaks. First and last stand apart from the longest
    // because inserted text joins its first line to what is before the caret and its last line to
    // what is after it. There is at least one line, so an empty text counts 1 with length 0.
    void measureLinesAsTheBoxHoldsThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("longest");
        QTest::addColumn<qsizetype>("last");
        QTest::newRow("empty") << "" << qsizetype{1} << qsizetype{0} << qsizetype{0} << qsizetype{0};
        QTest::newRow("one line") << "abc" << qsizetype{1} << qsizetype{3} << qsizetype{3} << qsizetype{3};
        // Four lines, "ab", "cdef", "g" and "hi", so the first is 2 long, the longest 4 and the
        // last 2.
        QTest::newRow("LF, CR and U+2029")
            << "ab\ncdef\rg\u2029hi" << qsizetype{4} << qsizetype{2} << qsizetype{4} << qsizetype{2};
        // The pair is one break, giving "abc" and "de". In the next row, with the two characters
        // the other way round, each breaks on its own and an empty line lies between.
        QTest::newRow("CR LF") << "abc\r\nde" << qsizetype{2} << qsizetype{3} << qsizetype{3} << qsizetype{2};
        QTest::newRow("LF CR") << "abc\n\rde" << qsizetype{3} << qsizetype{3} << qsizetype{3} << qsizetype{2};
        QTest::newRow("U+2028 stays in the line")
            << "ab\u2028cd" << qsizetype{1} << qsizetype{5} << qsizetype{5} << qsizetype{5};
        QTest::newRow("U+FDD0 and U+FDD1, which the document takes for breaks")
            << "ab\uFDD0cde\uFDD1f" << qsizetype{3} << qsizetype{2} << qsizetype{3} << qsizetype{1};
        // A break at either end leaves an empty line there: "", "abcd" and "", three lines with
        // first and last 0.
        QTest::newRow("breaks at both ends") << "\nabcd\n"
                                             << qsizetype{3} << qsizetype{0} << qsizetype{4} << qsizetype{0};
    }
    void measureLinesAsTheBoxHoldsThem() {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, longest);
        QFETCH(qsizetype, last);
        // utf16() gives unsigned shorts, hence the cast. The size is passed along, so the length
        // does not depend on a terminating NUL, and the view borrows from text, which outlives the
        // call.
        const LineLengths lines = MeasureLines({reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())});
        QCOMPARE(lines.count, count);
        QCOMPARE(lines.first, first);
        QCOMPARE(lines.longest, longest);
        QCOMPARE(lines.last, last);
        // The box itself agrees on what a line is.
        box_->setPlainText(text);
        // Ties the expected numbers to the document's own blocks. If the two counted breaks
        // differently, a limit worked out from MeasureLines would not be the limit of the lines
        // the box holds.
        QCOMPARE(box_->document()->blockCount(), count);
        QCOMPARE(LongestLine(*box_), longest);
    }

    // Each row sets a text and a selection, makes one edit and names the text that must result.
    // Positions count a line break as one character.
    void anEditPastTheLimitIsRefusedAndTheBoxKeepsItsText_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("input");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("after");
        // The length of the line that the edit would have made, which lineTooLong must report, or
        // 0 where the edit goes in and no signal may come.
        QTest::addColumn<qsizetype>("refused");
        const QString x19 = Repeat(u'x', 19);
        const QString x20 = Repeat(u'x', 20);
        const QString join = Repeat(u'x', 10) + u'\n' + Repeat(u'y', 11);
        QTest::newRow("paste at the limit")
            << "" << 0 << 0 << Way::Paste << x20 << Qt::Key_unknown << x20 << qsizetype{0};
        QTest::newRow("paste past the limit")
            << "" << 0 << 0 << Way::Paste << x20 + u'x' << Qt::Key_unknown << "" << qsizetype{21};
        // The paste alone would fit, but it lands inside a line: 3 before it, 15 pasted and 3
        // after make 21.
        QTest::newRow("paste joined to the line around it")
            << "abcdef" << 3 << 3 << Way::Paste << Repeat(u'x', 15) << Qt::Key_unknown << "abcdef" << qsizetype{21};
        // The selected "bcde" goes away, so the line is 1 + 17 + 1 = 19. Counting the selection
        // too would give 23 and refuse a paste that fits.
        QTest::newRow("paste over a selection counts without it")
            << "abcdef" << 1 << 5 << Way::Paste << Repeat(u'x', 17) << Qt::Key_unknown << "a" + Repeat(u'x', 17) + "f"
            << qsizetype{0};
        // The first line becomes just "x", but the last one takes on the old text: 15 + 6 = 21.
        QTest::newRow("paste whose last line joins the rest of the line")
            << "abcdef" << 0 << 0 << Way::Paste << "x\n" + Repeat(u'y', 15) << Qt::Key_unknown << "abcdef"
            << qsizetype{21};
        // Four full lines of 20, over 80 characters in all: the limit holds for each line and not
        // for the text. The three kinds of break all read back as line feeds.
        QTest::newRow("paste of lines at the limit, broken by LF, CR and U+2029")
            << "" << 0 << 0 << Way::Paste << x20 + u'\n' + x20 + u'\r' + x20 + u'\u2029' + x20 << Qt::Key_unknown
            << x20 + u'\n' + x20 + u'\n' + x20 + u'\n' + x20 << qsizetype{0};
        // U+2028 stays inside its line and counts as a character of it, so the line is 10 + 1 + 10
        // = 21.
        QTest::newRow("paste with U+2028, which breaks no line")
            << "" << 0 << 0 << Way::Paste << Repeat(u'x', 10) + u'\u2028' + Repeat(u'x', 10) << Qt::Key_unknown << ""
            << qsizetype{21};
        QTest::newRow("drop past the limit")
            << "abc" << 3 << 3 << Way::Drop << Repeat(u'x', 18) << Qt::Key_unknown << "abc" << qsizetype{21};
        QTest::newRow("drop within the limit") << "abc" << 3 << 3 << Way::Drop << Repeat(u'x', 17) << Qt::Key_unknown
                                               << "abc" + Repeat(u'x', 17) << qsizetype{0};
        // Each character is an edit of its own. Four of them fill the line from 16 to 20, and only
        // the fifth is refused, at 21, so this refusal leaves a changed text behind.
        QTest::newRow("typing up to the limit and one more")
            << Repeat(u'x', 16) << 16 << 16 << Way::Type << "abcde" << Qt::Key_unknown << Repeat(u'x', 16) + "abcd"
            << qsizetype{21};
        // The second line starts at 21, so a selection up to 36 leaves its last 5 characters. With
        // the 5 kept from the first line and the "z", the joined line is 11 long.
        QTest::newRow("typing over a selection across lines")
            << x20 + u'\n' + x20 << 5 << 36 << Way::Type << "z" << Qt::Key_unknown << Repeat(u'x', 5) + "z" + "xxxxx"
            << qsizetype{0};
        // Taking out the break adds nothing to the text and yet makes a line of 10 + 11 = 21, so
        // deletions are held to the limit as well.
        QTest::newRow("Delete joining two lines")
            << join << 10 << 10 << Way::Key << "" << Qt::Key_Delete << join << qsizetype{21};
        QTest::newRow("Backspace joining two lines")
            << join << 11 << 11 << Way::Key << "" << Qt::Key_Backspace << join << qsizetype{21};
        // 15 characters stay of the first line. The second starts at 21 and loses the 4 up to 25,
        // so 16 stay of it, and the joined line would be 31.
        QTest::newRow("Delete of a selection joining its lines")
            << x20 + u'\n' + x20 << 15 << 25 << Way::Key << "" << Qt::Key_Delete << x20 + u'\n' + x20 << qsizetype{31};
        QTest::newRow("Backspace within a long line")
            << x20 + u'\n' + x20 << 5 << 5 << Way::Key << "" << Qt::Key_Backspace << x19 + u'\n' + x20 << qsizetype{0};
        // A full line can still be split, as neither half is longer than the whole.
        QTest::newRow("Return in a line at the limit") << x20 << 10 << 10 << Way::Key << "" << Qt::Key_Return
                                                       << Repeat(u'x', 10) + u'\n' + Repeat(u'x', 10) << qsizetype{0};
        QTest::newRow("an input method's text past the limit")
            << x19 << 19 << 19 << Way::Commit << "ab" << Qt::Key_unknown << x19 << qsizetype{21};
        QTest::newRow("an input method's text at the limit")
            << x19 << 19 << 19 << Way::Commit << "a" << Qt::Key_unknown << x19 + "a" << qsizetype{0};
    }
    void anEditPastTheLimitIsRefusedAndTheBoxKeepsItsText() {
        QFETCH(QString, before);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(Way, way);
        QFETCH(QString, input);
        QFETCH(Qt::Key, key);
        QFETCH(QString, after);
        QFETCH(qsizetype, refused);
        box_->setPlainText(before);
        box_->setFocus();
        QTextCursor cursor = box_->textCursor();
        cursor.setPosition(selectionStart);
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        box_->setTextCursor(cursor);
        // Made only now, so that it counts the signals of the edit alone and none from setting up
        // the text and the selection.
        QSignalSpy spy(box_.get(), &TextBox::lineTooLong);

        switch (way) {
        case Way::Paste:
            // Goes through the real clipboard and the shortcut, the way a user pastes, rather than
            // through a call of the box's paste slot.
            QApplication::clipboard()->setText(input);
            QTest::keyClick(box_.get(), Qt::Key_V, Qt::ControlModifier);
            break;
        case Way::Drop: {
            // It can live on the stack: sendEvent() returns once the event is handled, and the
            // drag events only borrow their data.
            QMimeData data;
            data.setText(input);
            // A drop goes in at the character under the pointer, so the point is taken from the
            // caret to make both the same place.
            const QPointF at = box_->cursorRect(box_->textCursor()).center();
            // The toolkit takes a drop as the end of a drag, so the enter and the move come first.
            // They go to the viewport, which is where a scroll area gets its drag events.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box_->viewport(), &enter);
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box_->viewport(), &move);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box_->viewport(), &drop);
            break;
        }
        // Sends a press and a release for each character in turn, so the box judges each against
        // the text that the earlier ones left.
        case Way::Type: QTest::keyClicks(box_.get(), input); break;
        case Way::Key: QTest::keyClick(box_.get(), key); break;
        case Way::Commit: {
            QInputMethodEvent commit;
            commit.setCommitString(input);
            QApplication::sendEvent(box_.get(), &commit);
            break;
        }
        }

        QCOMPARE(box_->toPlainText(), after);
        QVERIFY(LongestLine(*box_) <= kLimit);
        // Exactly one signal for a refused edit. A second one would mean a second warning for the
        // same edit.
        QCOMPARE(spy.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(spy[0][0].value<qsizetype>(), refused);
        // A refused edit leaves the caret and the selection where they were (typing moves them as far as it went).
        if (refused && way != Way::Type) {
            QCOMPARE(box_->textCursor().anchor(), selectionStart);
            QCOMPARE(box_->textCursor().position(), selectionEnd);
        }
        // What was refused cannot be redone either.
        QTest::keyClick(box_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        // Which of the two shortcuts means redo depends on the platform, so both are pressed.
        // After an accepted edit nothing has been undone, so there is nothing to redo and the
        // check holds for those rows too.
        QTest::keyClick(box_.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(box_->toPlainText(), after);
    }

    // An input method replaces a range counted from the caret, which may reach past the lines around it, and
    // shows its preedit in the caret's line, which the box lays out with the line; a Selection attribute first
    // moves the caret, once the commit is in, to a place counted from the start of the caret's line.
    void anInputMethodKeepsToTheLimit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("replacementStart");
        QTest::addColumn<int>("replacementLength");
        QTest::addColumn<QString>("preedit");
        QTest::addColumn<QList<int>>("selection"); // start and length, or none
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("preeditAfter");
        QTest::addColumn<qsizetype>("refused");
        const QString x15 = Repeat(u'x', 15);
        const QString y15 = Repeat(u'y', 15);
        const QList<int> none;
        // The caret stands at 35, so -20 and 5 cover the places 15 to 20, which hold "\nb\nc\n".
        // Without them the first and last lines join to 15 + 15 = 30, though the caret's own line
        // starts only at 20.
        QTest::newRow("a replacement that joins lines far from the caret")
            << x15 + "\nb\nc\n" + y15 << 35 << "" << -20 << 5 << "" << none << x15 + "\nb\nc\n" + y15 << ""
            << qsizetype{30};
        // 16 - 6 = 10 is the place of the break, and "z" takes its place: 10 + 1 + 5 = 16.
        QTest::newRow("a replacement within the limit")
            << Repeat(u'x', 10) + "\n" + Repeat(u'y', 5) << 16 << "z" << -6 << 1 << "" << none
            << Repeat(u'x', 10) + "z" + Repeat(u'y', 5) << "" << qsizetype{0};
        // The toolkit leaves a range outside the text alone, and commits at the caret.
        QTest::newRow("a replacement outside the text")
            << x15 << 15 << "ab" << -100 << 200 << "" << none << x15 + "ab" << "" << qsizetype{0};
        // A preedit is not in the document's text but counts all the same, as it is laid out in
        // the line: 15 + 6 = 21. It is not shown, and the text stays.
        QTest::newRow("a preedit past the limit")
            << x15 << 15 << "" << 0 << 0 << "abcdef" << none << x15 << "" << qsizetype{21};
        QTest::newRow("a preedit at the limit")
            << x15 << 15 << "" << 0 << 0 << "abcde" << none << x15 << "abcde" << qsizetype{0};
        // The two parts are judged one after the other. The commit makes 17 and stays; the preedit
        // would make 17 + 4 = 21 and is left out, with one signal for the event.
        QTest::newRow("a commit within, with a preedit past the limit")
            << x15 << 15 << "ab" << 0 << 0 << "cdef" << none << x15 + "ab" << "" << qsizetype{21};
        // The commit makes 21 and is refused. The preedit of 1 is then not shown either, though by
        // itself it would fit in the 15.
        QTest::newRow("a commit past the limit, with a preedit")
            << x15 << 15 << "abcdef" << 0 << 0 << "g" << none << x15 << "" << qsizetype{21};
        // In the caret's line the preedit would make only 2 + 6 = 8, but the attribute moves the
        // caret to 3, the start of the second line, where it makes 15 + 6 = 21.
        QTest::newRow("a preedit that a Selection attribute puts in a longer line")
            << "ab\n" + x15 << 2 << "" << 0 << 0 << "abcdef" << QList<int>{3, 0} << "ab\n" + x15 << "" << qsizetype{21};
        // The caret's line starts at 16, so -16 leads to 0, in the line of 15. The place may lie
        // before the caret's line as well as after it.
        QTest::newRow("a preedit that a Selection attribute puts in a longer line before")
            << x15 + "\nab" << 18 << "" << 0 << 0 << "abcdef" << QList<int>{-16, 4} << x15 + "\nab" << ""
            << qsizetype{21};
        QTest::newRow("a preedit that a Selection attribute puts in a line that holds it")
            << "ab\n" + x15 << 2 << "" << 0 << 0 << "abcde" << QList<int>{3, 0} << "ab\n" + x15 << "abcde"
            << qsizetype{0};
        // The opposite case: in the line of 15 where the caret is, the preedit would make 21, but
        // at 16 it joins "ab" and makes 8.
        QTest::newRow("a preedit that a Selection attribute takes out of a line too long for it")
            << x15 + "\nab" << 15 << "" << 0 << 0 << "abcdef" << QList<int>{16, 2} << x15 + "\nab" << "abcdef"
            << qsizetype{0};
        // Once the "c" is in, place 3 is the end of "abc", and the preedit makes 3 + 6 = 9.
        // Counted in the text before the commit, 3 would be the start of the line of 15, and the
        // preedit would be refused at 21.
        QTest::newRow("a Selection attribute counted in the text the commit made")
            << "ab\n" + x15 << 2 << "c" << 0 << 0 << "abcdef" << QList<int>{3, 0} << "abc\n" + x15 << "abcdef"
            << qsizetype{0};
        // Place 4 is the start of the long line once the "c" is in, so the preedit would make 21.
        // The commit stays even so.
        QTest::newRow("a commit within, and a Selection attribute that puts the preedit past the limit")
            << "ab\n" + x15 << 2 << "c" << 0 << 0 << "abcdef" << QList<int>{4, 0} << "abc\n" + x15 << ""
            << qsizetype{21};
    }
    void anInputMethodKeepsToTheLimit() {
        QFETCH(QString, before);
        QFETCH(int, caret);
        QFETCH(QString, commit);
        QFETCH(int, replacementStart);
        QFETCH(int, replacementLength);
        QFETCH(QString, preedit);
        QFETCH(QList<int>, selection);
        QFETCH(QString, after);
        QFETCH(QString, preeditAfter);
        QFETCH(qsizetype, refused);
        box_->setPlainText(before);
        box_->setFocus();
        QTextCursor cursor(box_->document());
        cursor.setPosition(caret);
        box_->setTextCursor(cursor);
        QSignalSpy spy(box_.get(), &TextBox::lineTooLong);

        QList<QInputMethodEvent::Attribute> attributes;
        // The attribute holds its start and length; the value is unused for a Selection. An empty
        // list in the table means that the event has no such attribute.
        if (!selection.isEmpty())
            attributes.append({QInputMethodEvent::Selection, selection[0], selection[1], {}});
        QInputMethodEvent event(preedit, attributes);
        // The start is relative to the caret, and the caret is not part of the text yet to be
        // changed by the event, so both numbers refer to the text as the row gives it.
        event.setCommitString(commit, replacementStart, replacementLength);
        QApplication::sendEvent(box_.get(), &event);

        QCOMPARE(box_->toPlainText(), after);
        QCOMPARE(box_->textCursor().block().layout()->preeditAreaText(), preeditAfter);
        // No line is laid out past the limit, with whatever preedit it shows.
        for (QTextBlock block = box_->document()->firstBlock(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 + block.layout()->preeditAreaText().size() <= kLimit);
        QCOMPARE(spy.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(spy[0][0].value<qsizetype>(), refused);
    }

    // The source's plain text goes in, on the way of a paste and of a drop, whatever else the source offers
    // first, and however little it offers.
    void aPasteIsThePlainTextOfItsSource_data() {
        // Formats and contents run in step, one entry of bytes for each format, in the order in
        // which the source offers them.
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QList<QByteArray>>("contents");
        QTest::addColumn<QString>("after");
        QTest::addColumn<qsizetype>("refused");
        const QByteArray note = "the *plan*:\n1. `code`\n> quoted\nsoft\nbroken";
        QTest::newRow("markdown offered first") << QStringList{"text/markdown", "text/plain"}
                                                << QList<QByteArray>{note, note} << QString(note) << qsizetype{0};
        // Markdown takes a single break for a space, which would make one line of 15 + 1 + 15 =
        // 31. As plain text these are two lines of 15, and they fit.
        const QByteArray twoLines = QByteArray(15, 'x') + '\n' + QByteArray(15, 'y');
        QTest::newRow("lines that markdown would join past the limit")
            << QStringList{"text/markdown", "text/plain"} << QList<QByteArray>{twoLines, twoLines} << QString(twoLines)
            << qsizetype{0};
        // The markdown form would fit with its two short lines, so the refusal at 21 shows that
        // the plain text is what gets measured.
        QTest::newRow("a line past the limit under markdown that would break it")
            << QStringList{"text/markdown", "text/plain"} << QList<QByteArray>{"a\n\nb", QByteArray(21, 'x')} << ""
            << qsizetype{21};
        // With no plain text to offer, the source brings nothing in and causes no warning; its
        // markdown is not put in as a substitute.
        QTest::newRow("markdown alone") << QStringList{"text/markdown"} << QList<QByteArray>{"*a*"} << ""
                                        << qsizetype{0};
        QTest::newRow("no formats at all") << QStringList{} << QList<QByteArray>{} << "" << qsizetype{0};
        // The toolkit's own text of it, from UTF-8, has lost the mark.
        QTest::newRow("a byte order mark first") << QStringList{"text/plain;charset=utf-8", "text/plain"}
                                                 << QList<QByteArray>{"\xef\xbb\xbf"
                                                                      "a\xc2\xa0"
                                                                      "b",
                                                                      "a\xc2\xa0"
                                                                      "b"}
                                                 << QStringLiteral("\ufeffa\u00a0b") << qsizetype{0};
        // The UTF-8 forms are the bytes offered, a leading byte order mark and a trailing NUL included.
        const QByteArray marked = QByteArrayLiteral("\xef\xbb\xbf"
                                                    "a\xc2\xa0"
                                                    "b\0");
        const QString exact = QStringLiteral("\ufeffa\u00a0b") + QChar(0);
        QTest::newRow("text/plain;charset=utf-8 alone")
            << QStringList{"text/plain;charset=utf-8"} << QList<QByteArray>{marked} << exact << qsizetype{0};
        QTest::newRow("UTF8_STRING alone")
            << QStringList{"UTF8_STRING"} << QList<QByteArray>{marked} << exact << qsizetype{0};
        // Text in no declared encoding is read as UTF-8, its leading byte order mark taken for that encoding's.
        QTest::newRow("text/plain alone") << QStringList{"text/plain"} << QList<QByteArray>{marked}
                                          << QStringLiteral("a\u00a0b") + QChar(0) << qsizetype{0};
    }
    void aPasteIsThePlainTextOfItsSource() {
        QFETCH(QStringList, formats);
        QFETCH(QList<QByteArray>, contents);
        QFETCH(QString, after);
        QFETCH(qsizetype, refused);
        for (const bool drop : {false, true}) {
            // Qt's Wayland clipboard gives a copy that has text/plain alone the name text/plain;charset=utf-8
            // too, for the same bytes: there such a source reaches the box by a drop alone.
            if (!drop && formats == QStringList{"text/plain"} && QGuiApplication::platformName().startsWith(u"wayland"))
                continue;
            // Both rounds, paste and drop, use the same box, so the second has to start from an
            // empty one, with a spy of its own.
            box_->clear();
            box_->setFocus();
            QSignalSpy spy(box_.get(), &TextBox::lineTooLong);
            // On the heap because the clipboard takes ownership of it in the paste round. In the
            // drop round nobody does, so it is deleted there once the event has been handled.
            auto* source = new QMimeData;
            for (qsizetype i = 0; i < formats.size(); ++i)
                source->setData(formats[i], contents[i]);
            if (drop) {
                const QPoint at = box_->cursorRect().center();
                QDragEnterEvent enter(at, Qt::CopyAction, source, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(box_->viewport(), &enter);
                QDropEvent event(at, Qt::CopyAction, source, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(box_->viewport(), &event);
                delete source;
            } else {
                QApplication::clipboard()->setMimeData(source);
                QTest::keyClick(box_.get(), Qt::Key_V, Qt::ControlModifier);
            }
            // Compared as raw text: toPlainText of a document would turn the no-break spaces into
            // plain ones and hide whether they came in unchanged.
            QCOMPARE(box_->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), after);
            QCOMPARE(spy.size(), refused ? 1 : 0);
            if (refused)
                QCOMPARE(spy[0][0].value<qsizetype>(), refused);
        }
    }

    // A copy holds the characters that Encrypt takes, each line break as a line feed.
    void aCopyHoldsTheBoxCharacters_data() {
        // From and to are places in the box's text, with each break counted as one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("copied");
        QTest::newRow("no-break spaces") << "a\u00a0b\u202fc" << 0 << 5 << "a\u00a0b\u202fc";
        QTest::newRow("a line separator and tabs") << "\ta\u2028b\t" << 0 << 5 << "\ta\u2028b\t";
        // (From UTF-8, QString would drop the mark.)
        QTest::newRow("a byte order mark first") << QStringLiteral("\ufeffab") << 0 << 3 << QStringLiteral("\ufeffab");
        QTest::newRow("lines") << "ab\ncd\n" << 0 << 6 << "ab\ncd\n";
        // The selection from 1 to 5 takes "b", the no-break space, the break and "c", so a copy
        // that starts and ends inside lines still holds the break between them.
        QTest::newRow("part of two lines") << "ab\u00a0\ncd" << 1 << 5 << "b\u00a0\nc";
    }
    void aCopyHoldsTheBoxCharacters() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, copied);
        box_->setPlainText(text);
        box_->setFocus();
        QTextCursor cursor = box_->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        box_->setTextCursor(cursor);
        QTest::keyClick(box_.get(), Qt::Key_C, Qt::ControlModifier);
        // Read as a paste reads it: under Wayland the toolkit's own text of the copy, from UTF-8, loses the mark.
        QCOMPARE(PastedText(*QApplication::clipboard()->mimeData()), copied);
        // What Encrypt takes of the same characters, its CR LF pairs as line feeds.
        const SecretText codec = CodecText(box_->document()->toRawText());
        // The text for Encrypt has two characters for a break where the document has one. With the
        // pairs folded back, from and to point to the same characters as in the box, and the part
        // between them can be compared with the copy.
        QCOMPARE(QStringView(codec.view())
                     .toString()
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                     .mid(from, to - from),
                 copied);
    }

    // A screen reader reads the box as a stock plain text edit: every question, in and out of the text, gets
    // the same answer (character cells relative to each box's viewport).
    void toAssistiveTechnologyTheBoxReadsAsAStockOne() {
        // A mixed text on purpose: right-to-left letters beside Latin ones, a no-break space, a
        // tab, a line separator, an empty line and a last line without a break.
        box_->setPlainText(QStringLiteral("one two\n\u05e9\u05dc\u05d5\u05dd ab\u00a0c\n\tx\u2028y.\n\nlast"));
        QTextCursor selected = box_->textCursor();
        // The selection starts in "two", crosses the break at 7 and ends inside the right-to-left
        // word, which starts at 8.
        selected.setPosition(5);
        selected.setPosition(11, QTextCursor::KeepAnchor);
        box_->setTextCursor(selected);
        const auto stock = StockBeside(*box_);
        // Character cells and screen positions mean something only once the window is laid out and
        // on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(stock.get()));
        testHandler = qInstallMessageHandler(QuietCursorWarnings);
        QAccessibleInterface* const ours = QAccessible::queryAccessibleInterface(box_.get());
        QAccessibleInterface* const theirs = QAccessible::queryAccessibleInterface(stock.get());
        // Two separate objects, or the comparisons below would hold the stock box's answers
        // against themselves.
        QVERIFY(ours && theirs && ours != theirs);
        QCOMPARE(ours->role(), theirs->role());
        QCOMPARE(ours->text(QAccessible::Value), theirs->text(QAccessible::Value));
        // Not the focus: the box's window is the active one.
        QAccessible::State state = ours->state(), stockState = theirs->state();
        state.focused = stockState.focused = state.active = stockState.active = false;
        QCOMPARE(state, stockState);
        QAccessibleTextInterface* const text = ours->textInterface();
        QAccessibleTextInterface* const stockText = theirs->textInterface();
        QVERIFY(text && stockText && ours->editableTextInterface());
        const int count = stockText->characterCount();
        QCOMPARE(text->characterCount(), count);
        QCOMPARE(text->cursorPosition(), stockText->cursorPosition());
        QCOMPARE(text->selectionCount(), 1);
        int start = 0, end = 0, stockStart = 0, stockEnd = 0;
        text->selection(0, &start, &end);
        stockText->selection(0, &stockStart, &stockEnd);
        QCOMPARE(std::pair(start, end), std::pair(stockStart, stockEnd));
        // Cells come in screen coordinates and the two windows stand in different places, so each
        // viewport's corner is taken off before the cells are compared.
        const QPoint origin = box_->viewport()->mapToGlobal(QPoint());
        const QPoint stockOrigin = stock->viewport()->mapToGlobal(QPoint());
        // Starts two places before the text and ends one past its end place, since a screen reader
        // may ask about places that do not exist and must get the stock box's answer there too.
        for (int offset = -2; offset <= count + 1; ++offset) {
            const QString at = QStringLiteral("at %1").arg(offset);
            QCOMPARE(text->text(offset, offset + 3), stockText->text(offset, offset + 3));
            QCOMPARE(text->attributes(offset, &start, &end), stockText->attributes(offset, &stockStart, &stockEnd));
            QVERIFY2(std::pair(start, end) == std::pair(stockStart, stockEnd), qPrintable(at));
            const QRect cell = text->characterRect(offset);
            const QRect stockCell = stockText->characterRect(offset);
            QVERIFY2(cell.isValid() == stockCell.isValid(), qPrintable(at));
            if (cell.isValid())
                QCOMPARE(cell.translated(-origin), stockCell.translated(-stockOrigin));
            // The way back: the middle of a cell, in each box's own screen coordinates, must lead
            // to the same offset in both.
            if (cell.isValid())
                QCOMPARE(text->offsetAtPoint(cell.center()), stockText->offsetAtPoint(stockCell.center()));
            for (const auto boundary :
                 {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                  QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
                QCOMPARE(text->textAtOffset(offset, boundary, &start, &end),
                         stockText->textAtOffset(offset, boundary, &stockStart, &stockEnd));
                QCOMPARE(text->textBeforeOffset(offset, boundary, &start, &end),
                         stockText->textBeforeOffset(offset, boundary, &stockStart, &stockEnd));
                QCOMPARE(text->textAfterOffset(offset, boundary, &start, &end),
                         stockText->textAfterOffset(offset, boundary, &stockStart, &stockEnd));
                QVERIFY2(std::pair(start, end) == std::pair(stockStart, stockEnd), qPrintable(at));
            }
        }
        // A selection made backwards, then a caret place beyond the text. The toolkit's cursor
        // ignores a place outside the text, so the comparison after it also shows whether the
        // selection from 9 to 2 is still there.
        text->setSelection(0, 9, 2);
        stockText->setSelection(0, 9, 2);
        text->setCursorPosition(count + 4);
        stockText->setCursorPosition(count + 4);
        QCOMPARE(box_->textCursor().anchor(), stock->textCursor().anchor());
        QCOMPARE(box_->textCursor().position(), stock->textCursor().position());
        qInstallMessageHandler(testHandler);
    }

    // Each edit of assistive technology changes the text as a stock box's interface does, caret included;
    // one that would leave a line past the limit changes nothing, and the warning comes once the call has
    // returned (the tool waits for its answer), with the length of the line the stock box then holds.
    void anAccessibilityEditChangesTheTextAsAStockBoxWithinTheLimit_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<AccessibleEdit>("edit");
        QTest::addColumn<bool>("refused");
        // The helpers capture by value, since the edits run only after this function has returned.
        // Each takes the interface as its argument, so the same edit can be made on the box and on
        // the stock one.
        const auto insert = [](int offset, const QString& text) {
            return AccessibleEdit(
                [=](QAccessibleInterface& i) { i.editableTextInterface()->insertText(offset, text); });
        };
        const auto remove = [](int from, int to) {
            return AccessibleEdit([=](QAccessibleInterface& i) { i.editableTextInterface()->deleteText(from, to); });
        };
        const auto replace = [](int from, int to, const QString& text) {
            return AccessibleEdit(
                [=](QAccessibleInterface& i) { i.editableTextInterface()->replaceText(from, to, text); });
        };
        const auto set = [](const QString& text) {
            return AccessibleEdit([=](QAccessibleInterface& i) { i.setText(QAccessible::Value, text); });
        };
        const QString join = Repeat(u'x', 10) + u'\n' + Repeat(u'y', 10);
        QTest::newRow("insert") << "abc\ndef" << 0 << 0 << insert(5, "XY\nZ") << false;
        QTest::newRow("insert at the end") << "abc" << 1 << 1 << insert(3, Repeat(u'x', 17)) << false;
        // 3 before, 15 inserted and 3 after make 21.
        QTest::newRow("insert past the limit") << "abcdef" << 0 << 0 << insert(3, Repeat(u'x', 15)) << true;
        QTest::newRow("insert of lines, the last past the limit")
            << "abcdef" << 0 << 0 << insert(0, "x\n" + Repeat(u'y', 15)) << true;
        // The cursor ignores place 99 and keeps its selection, so the "Z" replaces "bcd" and
        // leaves "aZef".
        QTest::newRow("insert outside replaces the selection") << "abcdef" << 1 << 4 << insert(99, "Z") << false;
        // Place -1 is ignored as well, so the two characters replace the one selected: 20 - 1 + 2
        // = 21.
        QTest::newRow("insert outside, over a selection, past the limit")
            << Repeat(u'x', 20) << 0 << 1 << insert(-1, "ZZ") << true;
        QTest::newRow("delete within a line") << join << 0 << 0 << remove(2, 5) << false;
        QTest::newRow("delete backwards") << join << 0 << 0 << remove(8, 3) << false;
        QTest::newRow("delete joining lines at the limit") << join << 0 << 0 << remove(10, 11) << false;
        QTest::newRow("delete joining lines past the limit") << join + u'z' << 0 << 0 << remove(10, 11) << true;
        // The start at -5 is ignored and the caret stays at 12, so what goes is the text from 3 to
        // 12: 3 characters of the first line and 9 of the second are left, joined in one line.
        QTest::newRow("delete from outside to the caret's anchor") << join << 12 << 12 << remove(-5, 3) << false;
        QTest::newRow("replace") << join << 0 << 0 << replace(1, 12, "\u00a0") << false;
        // 9 kept from the first line, 3 put in and 9 kept from the second make 21.
        QTest::newRow("replace past the limit") << join << 0 << 0 << replace(9, 12, "abc") << true;
        QTest::newRow("set contents") << join << 3 << 5 << set("ab\u2028c\r\nd\re") << false;
        QTest::newRow("set contents past the limit") << "abc" << 0 << 0 << set("ab\n" + Repeat(u'x', 21)) << true;
    }
    void anAccessibilityEditChangesTheTextAsAStockBoxWithinTheLimit() {
        QFETCH(QString, before);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(AccessibleEdit, edit);
        QFETCH(bool, refused);
        box_->setPlainText(before);
        QTextCursor selected = box_->textCursor();
        selected.setPosition(selectionStart);
        selected.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        box_->setTextCursor(selected);
        // Made before the edit, so that both boxes start from the same text and selection.
        const auto stock = StockBeside(*box_);
        testHandler = qInstallMessageHandler(QuietCursorWarnings);
        QSignalSpy spy(box_.get(), &TextBox::lineTooLong);
        edit(*QAccessible::queryAccessibleInterface(box_.get()));
        edit(*QAccessible::queryAccessibleInterface(stock.get()));
        // Put back before the checks, since a failed check returns from the function at once and
        // would leave the quiet handler installed.
        qInstallMessageHandler(testHandler);
        // No event loop has run since the edit, so a signal seen here would have been sent during
        // the call itself.
        QCOMPARE(spy.size(), 0);
        // The stock box has no limit and now holds what the edit makes of the text, so it confirms
        // that the row's own verdict is right.
        QCOMPARE(LongestLine(*stock) > kLimit, refused);
        if (refused) {
            // Runs the event loop while it waits, which is what lets the delayed signal arrive.
            QTRY_COMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0).value<qsizetype>(), LongestLine(*stock));
            QCOMPARE(box_->toPlainText(), before);
            QCOMPARE(box_->textCursor().anchor(), selectionStart);
            QCOMPARE(box_->textCursor().position(), selectionEnd);
            return;
        }
        QCOMPARE(box_->document()->toRawText(), stock->document()->toRawText());
        QCOMPARE(box_->textCursor().anchor(), stock->textCursor().anchor());
        QCOMPARE(box_->textCursor().position(), stock->textCursor().position());
        // As the warning comes late, its absence right after the call would prove nothing. This
        // gives a wrong one the time to show up.
        QTest::qWait(50);
        QCOMPARE(spy.size(), 0);
    }

    // Shift+Return starts a new line as Return does, rather than putting a line separator in the line.
    void shiftReturnStartsANewLine() {
        box_->setFocus();
        QTest::keyClicks(box_.get(), QStringLiteral("ab"));
        QTest::keyClick(box_.get(), Qt::Key_Return, Qt::ShiftModifier);
        // The Enter of the keypad is a key of its own with its own modifier, so it is pressed as
        // well. It comes on the new, empty line, so two breaks stand side by side in the result.
        QTest::keyClick(box_.get(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QTest::keyClicks(box_.get(), QStringLiteral("cd"));
        // Checked in the raw text, where U+2029 ends a line and U+2028 would stay within it;
        // toPlainText of a document gives a line feed for both.
        QCOMPARE(box_->document()->toRawText(), QStringLiteral("ab\u2029\u2029cd"));
    }

    // A refused key takes back only its own edit: what was typed before it stays, and still undoes.
    void undoAfterARefusalTakesBackTheEarlierTyping() {
        box_->setPlainText(Repeat(u'x', 17));
        box_->setFocus();
        box_->moveCursor(QTextCursor::End);
        QSignalSpy spy(box_.get(), &TextBox::lineTooLong);
        // "abc" fills the line from 17 to 20, and the "d" would make 21, hence the single signal.
        QTest::keyClicks(box_.get(), QStringLiteral("abcd"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(box_->toPlainText(), Repeat(u'x', 17) + "abc");
        // setPlainText() clears the undo history, so undoing all there is ends at the 17
        // characters. The loop does not depend on how many steps the toolkit made of the typing.
        while (box_->document()->isUndoAvailable())
            box_->undo();
        QCOMPARE(box_->toPlainText(), Repeat(u'x', 17));
    }
};

QTEST_MAIN(TextBoxTest)
#include "text_box_test.moc"
