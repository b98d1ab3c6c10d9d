// SPDX-License-Identifier: MIT
// The controls' font: every caption fits its fixed rectangle, with whatever fonts the machine has, at the
// largest size up to the design size.

#include "widgets/caption_font.h"
#include "widgets/frmHushfold.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Checks that CaptionFont finds a size at which the window's label and button captions fit, and
// that a quarter point more would not. Unfit does its own measuring and names the first caption
// that overflows, so an empty string means that all fit. The program runs in two ways: with this
// argument it prints one line about its window's font and exits; otherwise it runs the tests, one
// of which starts the same executable again with the argument and a changed font configuration.
const char kWithoutLiberation[] = "--window-without-liberation";

// Measured here as the user sees it: the label's text with its access key, in the label's rectangle; the
// button's text with the style's margin, in the room the style gives the button's label.
QString Unfit(const frmHushfold& window, const QFont& font) {
    for (const QLabel* label : {window.Label1, window.Label2, window.Label3, window.Label4}) {
        // With Qt::TextShowMnemonic the ampersand that marks an access key takes no width, as on
        // the screen.
        const QSize needed = QFontMetrics(font).size(Qt::TextShowMnemonic, label->text());
        if (needed.width() > label->width() || needed.height() > label->height())
            return label->objectName();
    }
    for (const QPushButton* button : {window.cmdEncrypt, window.cmdDecrypt, window.cmdClearAll}) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        const QSize needed = QFontMetrics(font).size(Qt::TextShowMnemonic, button->text());
        // The margin counts against the width only: with a margin of 4 and a room 60 wide, a text
        // of 57 is too wide.
        if (needed.width() + margin > room.width() || needed.height() > room.height())
            return button->objectName();
    }
    return {};
}

// Run in a process of its own whose fontconfig hides the Liberation and Arial faces: prints the family and
// size the window chose, and whichever caption does not fit.
int WindowWithoutLiberation(int argc, char** argv) {
    QApplication app(argc, argv);
    // Needed here too, since initTestCase does not run in this process; it comes before the window
    // is made.
    QStandardPaths::setTestModeEnabled(true);
    const frmHushfold window;
    const QFont font = window.Label3->font();
    // Three fields split by bars, which windowWithoutLiberationFonts reads back; the last is empty
    // when every caption fits, as in "DejaVu Sans|7|".
    std::printf("%s|%g|%s\n", qPrintable(QFontInfo(font).family()), font.pointSizeF(), qPrintable(Unfit(window, font)));
    return 0;
}

} // namespace

class CaptionFontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void forcedFamilyFitsAtTheLargestSize_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("designSizeFits");
        QTest::newRow("Liberation Sans") << "Liberation Sans" << int(QFont::Normal) << true;
        QTest::newRow("DejaVu Sans") << "DejaVu Sans" << int(QFont::Normal) << false;
        QTest::newRow("DejaVu Sans Bold") << "DejaVu Sans" << int(QFont::Bold) << false;
        QTest::newRow("DejaVu Serif") << "DejaVu Serif" << int(QFont::Normal) << false;
    }

    void forcedFamilyFitsAtTheLargestSize() {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(bool, designSizeFits);
        // Qt quietly puts another face in place of a missing family, and the sizes expected below
        // hold only for the named one.
        if (!QFontDatabase::hasFamily(family))
            QSKIP("the family is not installed");
        const frmHushfold window;
        QFont design(family);
        design.setWeight(QFont::Weight(weight));
        design.setPointSizeF(8);

        const QFont chosen = CaptionFont(design, {window.Label1, window.Label2, window.Label3, window.Label4},
                                         {window.cmdEncrypt, window.cmdDecrypt, window.cmdClearAll});
        // QFontInfo tells the face really in use, where the QFont would only repeat the family
        // asked for.
        QCOMPARE(QFontInfo(chosen).family(), family);
        QCOMPARE(chosen.weight(), design.weight());
        QCOMPARE(Unfit(window, chosen), QString());
        // Comparing floating-point sizes exactly works here, since 8 and the quarter points below
        // it have exact binary forms.
        QCOMPARE(chosen.pointSizeF() == 8, designSizeFits);
        QVERIFY(chosen.pointSizeF() <= 8 && chosen.pointSizeF() >= 4);
        if (!designSizeFits) {
            // Proves that the search did not stop too low: if it chose 7.25, some caption must
            // overflow at 7.5.
            QFont larger = chosen;
            larger.setPointSizeF(chosen.pointSizeF() + 0.25);
            QVERIFY(!Unfit(window, larger).isEmpty());
        }
    }

    // A caption that fits at no size leaves the smallest size tried, not an unreadable one.
    void searchStopsAtHalfTheDesignSize() {
        QLabel narrow(QStringLiteral("A caption far too long for its room"));
        narrow.setGeometry(0, 0, 10, 13);
        QFont design(QStringLiteral("DejaVu Sans"));
        design.setPointSizeF(8);
        // No size fits this text in 10 pixels, so the search ends at its floor, half of 8.
        QCOMPARE(CaptionFont(design, {&narrow}, {}).pointSizeF(), 4.0);
        // With no captions nothing limits the size, and the design size comes back unchanged.
        QCOMPARE(CaptionFont(design, {}, {}).pointSizeF(), 8.0);
    }

    void windowUsesTheFittingFont() {
        const frmHushfold window;
        const QFont& font = window.font();
        QCOMPARE(Unfit(window, font), QString());
        QVERIFY(font.pointSizeF() <= 8);
        for (const QWidget* control : std::initializer_list<const QWidget*>{
                 window.Label1, window.Label2, window.Label3, window.Label4, window.cmdEncrypt, window.cmdDecrypt,
                 window.cmdClearAll, window.txtPlain, window.txtPassword})
            QCOMPARE(control->font(), font);
        // A text document keeps a default font of its own, so the widget's font alone would not
        // prove what the text is drawn in.
        QCOMPARE(window.txtPlain->document()->defaultFont(), font);
    }

    // The window on a machine without Liberation fonts, where the system's sans-serif face stands in: on
    // Debian DejaVu Sans, wider than the design's face.
    void windowWithoutLiberationFonts() {
        // Deleted with its contents when the test ends, so the child has to finish within this
        // function.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("fonts.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont>
    <rejectfont>
      <pattern><patelt name="family"><string>Liberation Sans</string></patelt></pattern>
      <pattern><patelt name="family"><string>Liberation Sans Narrow</string></patelt></pattern>
      <pattern><patelt name="family"><string>Liberation Serif</string></patelt></pattern>
      <pattern><patelt name="family"><string>Liberation Mono</string></patelt></pattern>
      <pattern><patelt name="family"><string>Arial</string></patelt></pattern>
    </rejectfont>
  </selectfont>
</fontconfig>
)");
        // Writes out what QFile still buffers, so that the child finds the whole configuration.
        config.close();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Fontconfig reads this variable when it loads its configuration, which this process has
        // already done; hence a new process for the test.
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWithoutLiberation)});
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList shown = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'|');
        // A failed QCOMPARE returns from the test, so the indexes below stay in range.
        QCOMPARE(shown.size(), 3);
        QVERIFY2(!shown[0].startsWith(QStringLiteral("Liberation")) && shown[0] != QStringLiteral("Arial"),
                 qPrintable(shown[0]));
        QCOMPARE(shown[2], QString());
        QVERIFY(shown[1].toDouble() <= 8);
        if (shown[0] == QStringLiteral("DejaVu Sans"))
            QVERIFY2(shown[1].toDouble() < 8, qPrintable(shown[1]));
    }
};

int main(int argc, char** argv) {
    // Decided before any QApplication exists, because the child's function makes its own, and
    // before qExec, which would not know the argument.
    if (argc == 2 && qstrcmp(argv[1], kWithoutLiberation) == 0)
        return WindowWithoutLiberation(argc, argv);
    QApplication app(argc, argv);
    CaptionFontTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "caption_font_test.moc"
