// SPDX-License-Identifier: MIT
// Time from a click on Encrypt or Decrypt until the target box holds its new text and has been painted,
// for the sample plaintext and for a 1 MiB plaintext.

#include "codec/basHushfold.h"
#include "window/frmHushfold.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

frmHushfold* window = nullptr;
QString sample;

// 1 MiB of word-like text in lines, the same at every run; it compresses about as well as prose.
const QString& Mebibyte() {
    static const QString text = [] {
        QString t;
        t.reserve(1 << 20);
        uint32_t state = 12345;
        qsizetype lineStart = 0;
        while (t.size() < (1 << 20)) {
            state = state * 1664525u + 1013904223u;
            const int length = 1 + static_cast<int>((state >> 24) % 9);
            for (int i = 0; i < length; ++i) {
                state = state * 1664525u + 1013904223u;
                t += QChar(u'a' + static_cast<char16_t>((state >> 24) % 26));
            }
            if (t.size() - lineStart > 70) {
                t += u'\n';
                lineStart = t.size();
            } else {
                t += u' ';
            }
        }
        t.truncate(1 << 20);
        return t;
    }();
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

BENCHMARK_CAPTURE(EncryptClick, sample, &Sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecryptClick, sample, &Sample)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncryptClick, mebibyte, &Mebibyte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecryptClick, mebibyte, &Mebibyte)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings and the system's stay out of the measurement.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(settings.path()));

    QApplication app(argc, argv);
    frmHushfold form;
    form.show();
    QApplication::processEvents();
    window = &form;
    sample = form.txtPlain->toPlainText();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
