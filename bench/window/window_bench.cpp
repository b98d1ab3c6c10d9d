// SPDX-License-Identifier: MIT
// Time from a click on Encrypt or Decrypt until the target box holds its new text and has been painted,
// for the sample plaintext and for a 1 MiB plaintext; and the CPU time the window spends while nothing
// happens, with a long single line in the focused plaintext box.

#include "codec/basHushfold.h"
#include "bench/window/window_main.h"
#include "widgets/frmHushfold.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, [](frmHushfold& form) {
        window = &form;
        sample = form.txtPlain->toPlainText();
    });
}
