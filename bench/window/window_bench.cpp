// SPDX-License-Identifier: MIT
// Time from a click on Encrypt or Decrypt until the target box holds its new text and has been painted,
// for the sample plaintext and for a 1 MiB plaintext; the CPU time the window spends while nothing happens,
// with a long single line in the focused plaintext box; what a key costs in the longest line a box takes; and
// the whole window painted afresh with the toolkit's thread pool at its default size and at one thread.
//
// The window's work with a 10 MB text: a paste of it from another program, an encryption, a decryption and
// a Clear All of both boxes, each until the window has painted again. The paste needs the X11 platform
// (QT_QPA_PLATFORM=xcb and a display): the text comes from a small X client that owns CLIPBOARD. Built twice,
// as hushfold_window_bench (the C library's allocator alone) and as hushfold_window_bench_wiped (with the
// program's freed-memory wipe in front of it), so that the two measure what the wipe costs.

#include "bench/window/window_main.h"
#include "codec/basHushfold.h"
#include "widgets/frmHushfold.h"
#include "widgets/limits.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPixmapCache>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

#include <cstdint>

namespace {

frmHushfold* window = nullptr;
QString sample;

// Word-like text of the given length, the same at every run; it compresses about as well as prose. Lines
// break after about 70 characters, or never when lineLength is 0.
QString Words(qsizetype size, qsizetype lineLength) {
    QString t;
    t.reserve(size);
    uint32_t state = 12345;
    qsizetype lineStart = 0;
    while (t.size() < size) {
        state = state * 1664525u + 1013904223u;
        const int length = 1 + static_cast<int>((state >> 24) % 9);
        for (int i = 0; i < length; ++i) {
            state = state * 1664525u + 1013904223u;
            t += QChar(u'a' + static_cast<char16_t>((state >> 24) % 26));
        }
        if (lineLength > 0 && t.size() - lineStart > lineLength) {
            t += u'\n';
            lineStart = t.size();
        } else {
            t += u' ';
        }
    }
    t.truncate(size);
    return t;
}

const QString& Mebibyte() {
    static const QString text = Words(1 << 20, 70);
    return text;
}

const QString& TenMegabytes() {
    static const QString text = Words(10'000'000, 70);
    return text;
}

const QString& Sample() { return sample; }

// Sets the boxes up; false when the codec cannot take the text, so that no click ends in a message box.
bool Prepare(const QString& plaintext) {
    window->txtPassword->setPassword(QStringLiteral("lanterns"));
    window->txtPlain->setPlainText(plaintext);
    window->txtCipher->setPlainText(QString());
    QApplication::processEvents();
    return !basHushfold::EncryptText(plaintext.toStdU16String(), u"lanterns").empty();
}

void EncryptClick(benchmark::State& state, const QString& (*plaintext)()) {
    if (!Prepare(plaintext())) {
        state.SkipWithError("the codec refuses the plaintext");
        return;
    }
    for (auto _ : state) {
        window->cmdEncrypt->click();
        QApplication::processEvents();
    }
    if (window->txtCipher->document()->isEmpty())
        state.SkipWithError("no ciphertext");
    state.SetBytesProcessed(state.iterations() * plaintext().size());
}

void DecryptClick(benchmark::State& state, const QString& (*plaintext)()) {
    if (!Prepare(plaintext())) {
        state.SkipWithError("the codec refuses the plaintext");
        return;
    }
    window->cmdEncrypt->click();
    for (auto _ : state) {
        window->cmdDecrypt->click();
        QApplication::processEvents();
    }
    if (window->txtPlain->toPlainText() != plaintext())
        state.SkipWithError("the plaintext did not come back");
    state.SetBytesProcessed(state.iterations() * plaintext().size());
}

// Both boxes full, the plaintext and its ciphertext, and the password set; then a click on Clear All.
void ClearAllClick(benchmark::State& state, const QString& (*plaintext)()) {
    if (!Prepare(plaintext())) {
        state.SkipWithError("the codec refuses the plaintext");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(plaintext());
        window->cmdEncrypt->click();
        QApplication::processEvents();
        state.ResumeTiming();
        window->cmdClearAll->click();
        QApplication::processEvents();
    }
    if (!window->txtPlain->document()->isEmpty() || !window->txtCipher->document()->isEmpty())
        state.SkipWithError("Clear All left a box full");
}

// Ctrl+V in the emptied plaintext box, with the text on CLIPBOARD from another program.
void PasteFromAnotherProgram(benchmark::State& state, const QString& (*text)()) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        state.SkipWithError("needs the X11 platform: QT_QPA_PLATFORM=xcb and a display");
        return;
    }
    QProcess owner;
    owner.start(QStringLiteral(HUSHFOLD_SELECTION_OWNER), {QStringLiteral("CLIPBOARD")});
    owner.write(text().toUtf8());
    owner.closeWriteChannel();
    if (!owner.waitForReadyRead(10000) || owner.readLine() != "ready\n") {
        state.SkipWithError("the selection owner did not take CLIPBOARD");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        window->txtPlain->setPlainText(QString());
        QApplication::processEvents();
        state.ResumeTiming();
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(window->txtPlain, &paste);
        QApplication::processEvents();
    }
    const bool pasted = window->txtPlain->toPlainText() == text();
    owner.kill();
    owner.waitForFinished();
    if (!pasted)
        state.SkipWithError("the box does not hold the text pasted");
    state.SetBytesProcessed(state.iterations() * text().size());
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the whole process over 5 seconds in which the event loop runs and nothing happens, with a
// single line of state.range(0) characters in the plaintext box and the focus in that box, its caret
// blinking at the start of the line. The cpu_share counter is that time over the wall time.
void IdleWithLongLine(benchmark::State& state) {
    window->txtPlain->setPlainText(Words(state.range(0), 0));
    window->activateWindow();
    window->txtPlain->setFocus();
    QElapsedTimer settle;
    settle.start();
    while (!(window->isActiveWindow() && window->txtPlain->hasFocus()) && settle.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window->txtPlain->hasFocus()) {
        state.SkipWithError("the plaintext box did not get the focus");
        return;
    }
    QApplication::processEvents();

    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double before = ProcessCpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(5000, Qt::PreciseTimer, &idle, &QEventLoop::quit);
        idle.exec();
        cpu = ProcessCpuSeconds() - before;
        wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["cpu_share"] = cpu / wall;
    window->txtPlain->setPlainText(sample);
}

enum class Box { plaintext, ciphertext };
enum class Line { words, base64, unbroken };

// One line of the given length: words, Base64 (whose "/" is a place to break a line) or letters alone.
QString LineOf(Line line, qsizetype length) {
    static constexpr char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    switch (line) {
    case Line::words: return Words(length, 0);
    case Line::base64: {
        QString t(length, u'A');
        uint32_t state = 54321;
        for (QChar& c : t) {
            state = state * 1664525u + 1013904223u;
            c = QChar(alphabet[(state >> 24) % 64]);
        }
        return t;
    }
    case Line::unbroken: return QString(length, u'x');
    }
    return {};
}

void Key(QWidget* box, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

// A character typed at the end of the longest line the box takes (widgets/limits.h) and taken back again,
// each key followed by a paint of the box; s_per_key is the time of one key with its paint. The plaintext box
// lays its line out whole; the ciphertext box wraps it, which costs the line's length squared where the line
// has no place to break.
void KeyInLongestLine(benchmark::State& state, Box which, Line line) {
    TextBox* box = which == Box::plaintext ? window->txtPlain : window->txtCipher;
    box->setPlainText(LineOf(line, kBoxLineMaxLength - 1));
    box->moveCursor(QTextCursor::End);
    box->setFocus();
    QApplication::processEvents();
    Key(box, Qt::Key_X, QStringLiteral("x"));
    const bool typed = box->document()->characterCount() == kBoxLineMaxLength + 1; // and the paragraph end
    Key(box, Qt::Key_Backspace, QString());
    if (!typed) {
        state.SkipWithError("the box took no key at the end of its longest line");
        return;
    }
    for (auto _ : state) {
        Key(box, Qt::Key_X, QStringLiteral("x"));
        box->viewport()->repaint();
        Key(box, Qt::Key_Backspace, QString());
        box->viewport()->repaint();
    }
    state.counters["s_per_key"] = benchmark::Counter(static_cast<double>(state.iterations() * 2),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    box->setPlainText(which == Box::plaintext ? sample : QString());
}

// The whole window painted into an image, each time as its first frame (the style's cached pixmaps dropped
// first), with the toolkit's global thread pool at state.range(0) threads (0: its default). The raster
// painter splits every fill of more than about a hundred lines over the pool and waits for the parts; the
// program's main holds the pool to one thread.
void PaintWindow(benchmark::State& state) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int before = pool->maxThreadCount();
    pool->setMaxThreadCount(state.range(0) > 0 ? static_cast<int>(state.range(0)) : QThread::idealThreadCount());
    QImage image(window->size() * window->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window->devicePixelRatio());
    for (auto _ : state) {
        state.PauseTiming();
        QPixmapCache::clear();
        state.ResumeTiming();
        window->render(&image);
    }
    state.counters["pool_threads"] = pool->maxThreadCount();
    pool->setMaxThreadCount(before);
}

BENCHMARK(IdleWithLongLine)
    ->Arg(200'000)
    ->Arg(2'000'000)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncryptClick, sample, &Sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecryptClick, sample, &Sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncryptClick, mebibyte, &Mebibyte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecryptClick, mebibyte, &Mebibyte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KeyInLongestLine, plaintext_words, Box::plaintext, Line::words)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KeyInLongestLine, ciphertext_base64, Box::ciphertext, Line::base64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KeyInLongestLine, ciphertext_unbroken, Box::ciphertext, Line::unbroken)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PaintWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PasteFromAnotherProgram, ten_megabytes, &TenMegabytes)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncryptClick, ten_megabytes, &TenMegabytes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecryptClick, ten_megabytes, &TenMegabytes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClearAllClick, ten_megabytes, &TenMegabytes)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, [](frmHushfold& form) {
        window = &form;
        sample = form.txtPlain->toPlainText();
    });
}
