// SPDX-License-Identifier: MIT
// Time from a click on Encrypt or Decrypt until the target box holds its new text and has been painted,
// for the sample plaintext and for a 1 MiB plaintext; and the CPU time the window spends while nothing
// happens, with a long single line in the focused plaintext box.
//
// The window's work with a 10 MB text: a paste of it from another program, an encryption, a decryption and
// a Clear All of both boxes, each until the window has painted again. The paste needs the X11 platform
// (QT_QPA_PLATFORM=xcb and a display): the text comes from a small X client that owns CLIPBOARD. Built twice,
// as hushfold_window_bench (the C library's allocator alone) and as hushfold_window_bench_wiped (with the
// program's freed-memory wipe in front of it), so that the two measure what the wipe costs.

#include "codec/basHushfold.h"
#include "bench/window/window_main.h"
#include "widgets/frmHushfold.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProcess>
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
    window->txtPassword->setText(QStringLiteral("lanterns"));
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
