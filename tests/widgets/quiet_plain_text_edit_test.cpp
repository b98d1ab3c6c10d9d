// SPDX-License-Identifier: MIT
// The text boxes with a long line: the caret blinks where the user types, and what the screen shows after
// every blink and every edit is what a full paint of the box shows.

#include "tests/widgets/active_window.h"
#include "widgets/frmHushfold.h"
#include "widgets/limits.h"

#include <QApplication>
#include <QBackingStore>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTestEventList>
#include <QTextBlock>

#include <memory>

namespace {

// A single line of words, as a long pasted paragraph.
QString LongLine(qsizetype size) {
    const QString words = QStringLiteral("a horse my kingdom for a horse withdraw my lord ");
    QString line;
    line.reserve(size);
    while (line.size() < size)
        line += words;
    line.truncate(size);
    return line;
}

// The pixels the window's backing store holds for the widget, as its last paints left them and as they go
// to the screen; null where the store is no image.
QImage OnScreen(QWidget* widget) {
    const auto* store = dynamic_cast<const QImage*>(widget->window()->backingStore()->paintDevice());
    if (!store)
        return {};
    const qreal ratio = store->devicePixelRatio();
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    return store->copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
}

// The smallest rectangle that holds every pixel in which the two images differ.
QRect Difference(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class QuietPlainTextEditTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir configDir_;
    std::unique_ptr<frmHushfold> window_;

    // Waits for the screen to change from what it showed of the viewport, as a caret blink changes it;
    // returns the new picture, or the old one when nothing changed within a second.
    static QImage NextPicture(QWidget* viewport, const QImage& shown) {
        for (int waited = 0; waited < 1000; waited += 5) {
            QTest::qWait(5);
            const QImage now = OnScreen(viewport);
            if (now != shown)
                return now;
        }
        return shown;
    }

    // What a full paint of the viewport shows at this moment.
    static QImage FullPaint(QWidget* viewport) {
        viewport->repaint();
        return OnScreen(viewport);
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(configDir_.isValid());
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, configDir_.path());
        // A quick blink keeps the test short; each phase lasts 100 ms.
        QGuiApplication::styleHints()->setCursorFlashTime(200);
    }

    void init() {
        window_ = std::make_unique<frmHushfold>();
        window_->show();
        QVERIFY(WaitUntilActive(*window_));
        if (OnScreen(window_->txtPlain->viewport()).isNull())
            QSKIP("this platform's backing store is no image");
    }

    void cleanup() { window_.reset(); }

    void caretBlinksWhereTheUserTypesAndLeavesNothingBehind_data() {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<int>("length");

        // As long as the boxes take, with room for the three characters typed.
        const int n = kBoxLineMaxLength - 3;
        const QString line = LongLine(n);
        QString lines;
        for (int i = 0; i < 60; ++i)
            lines += (i == 30 ? line : QStringLiteral("line %1").arg(i)) + u'\n';

        QTestEventList none;
        QTest::newRow("start of a long line") << "txtPlain" << line << none << n;

        QTestEventList typed;
        typed.addKeyClicks(QStringLiteral("abc"));
        QTest::newRow("typed at the start") << "txtPlain" << line << typed << n + 3;

        QTestEventList end;
        end.addKeyClick(Qt::Key_End);
        QTest::newRow("end of the long line, scrolled to it") << "txtPlain" << line << end << n;

        QTestEventList deleted = end;
        deleted.addKeyClick(Qt::Key_Backspace);
        deleted.addKeyClick(Qt::Key_Backspace);
        deleted.addKeyClicks(QStringLiteral("x"));
        QTest::newRow("edited at the end") << "txtPlain" << line << deleted << n - 1;

        QTestEventList selected = end;
        for (int i = 0; i < 3; ++i)
            selected.addKeyClick(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QTest::newRow("words selected at the end") << "txtPlain" << line << selected << n;

        QTestEventList middle;
        for (int i = 0; i < 31; ++i)
            middle.addKeyClick(Qt::Key_Down);
        middle.addKeyClick(Qt::Key_End);
        middle.addKeyClick(Qt::Key_Up);
        QTest::newRow("long line among short ones") << "txtPlain" << lines << middle << static_cast<int>(lines.size());

        QTest::newRow("ciphertext box, end of a long wrapped line") << "txtCipher" << line << end << n;

        QTestEventList all = end;
        all.addKeyClick(Qt::Key_A, Qt::ControlModifier);
        QTest::newRow("everything selected") << "txtPlain" << line << all << n;
    }

    void caretBlinksWhereTheUserTypesAndLeavesNothingBehind() {
        QFETCH(QString, boxName);
        QFETCH(QString, text);
        QFETCH(QTestEventList, keys);
        QFETCH(int, length);
        auto* box = window_->findChild<QPlainTextEdit*>(boxName);
        QWidget* viewport = box->viewport();
        box->setPlainText(text);
        box->setFocus();
        keys.simulate(box);
        QCOMPARE(box->document()->characterCount() - 1, length);

        QImage shown = FullPaint(viewport);
        QImage phases[2];
        for (int blink = 0; blink < 4; ++blink) {
            const QImage next = NextPicture(viewport, shown);
            QVERIFY2(next != shown, "the caret does not blink");
            QCOMPARE(next, FullPaint(viewport));
            // The two phases differ at the caret and nowhere else.
            QVERIFY(box->cursorRect().adjusted(-1, -1, 1, 1).contains(Difference(shown, next)));
            phases[blink % 2] = shown = next;
        }
        QVERIFY(phases[0] != phases[1]);

        // Once the focus has left, no caret is left on the screen.
        window_->txtPassword->setFocus();
        QTest::qWait(300);
        QCOMPARE(OnScreen(viewport), FullPaint(viewport));
        QCOMPARE(NextPicture(viewport, OnScreen(viewport)), OnScreen(viewport));
    }

    // The box fills and draws its text exactly as a stock box does.
    void paintsAsAStockBoxPaints() {
        QPlainTextEdit* box = window_->txtPlain;
        box->setPlainText(LongLine(5'000) + u'\n' + box->toPlainText());
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(10);
        cursor.setPosition(4'990, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        window_->txtCipher->setFocus();

        QPlainTextEdit stock(window_.get());
        stock.setGeometry(box->geometry());
        stock.setLineWrapMode(box->lineWrapMode());
        stock.setHorizontalScrollBarPolicy(box->horizontalScrollBarPolicy());
        stock.setVerticalScrollBarPolicy(box->verticalScrollBarPolicy());
        stock.setPlainText(box->toPlainText());
        stock.setTextCursor(QTextCursor(stock.document()));
        QTextCursor stockCursor = stock.textCursor();
        stockCursor.setPosition(10);
        stockCursor.setPosition(4'990, QTextCursor::KeepAnchor);
        stock.setTextCursor(stockCursor);
        stock.show();
        QApplication::processEvents();

        QCOMPARE(box->font(), stock.font());
        QCOMPARE(box->document()->defaultFont(), stock.document()->defaultFont());
        QCOMPARE(box->viewport()->grab().toImage(), stock.viewport()->grab().toImage());
        // On screen each in turn, since the stock box covers the box: a compositor may not yet have let the
        // window paint the stock box, and a paint of the box while it is covered paints the stock box over it.
        const QImage stockOnScreen = FullPaint(stock.viewport());
        stock.hide();
        QCOMPARE(FullPaint(box->viewport()), stockOnScreen);
    }
};

QTEST_MAIN(QuietPlainTextEditTest)
#include "quiet_plain_text_edit_test.moc"
