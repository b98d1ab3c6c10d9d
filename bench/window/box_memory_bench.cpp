// SPDX-License-Identifier: MIT
// What the plaintext box takes in resident memory for a text, per character, at its peak and once the text is
// shown and scrolled through, for texts of several shapes. The window's budget (widgets/box_budget.h) rests on
// these figures; "of_budget" is the peak as a share of what the budget charges, and must stay below 1.

#include "bench/window/window_main.h"
#include "tests/support/process_status.h"
#include "widgets/box_budget.h"
#include "widgets/frmHushfold.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <fstream>
#include <string>

#include <malloc.h>

namespace {

frmHushfold* window = nullptr;

// The pattern repeated to the length, as the codec would hand it over (line breaks as CR LF).
std::u16string Repeated(std::u16string_view pattern, size_t length) {
    std::u16string text;
    while (text.size() + pattern.size() <= length)
        text += pattern;
    return text;
}

void ScrollThrough(QPlainTextEdit* box) {
    for (QScrollBar* bar : {box->verticalScrollBar(), box->horizontalScrollBar()}) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        bar->setValue(0);
        QApplication::processEvents();
    }
}

void BoxMemory(benchmark::State& state, std::u16string_view pattern, size_t length) {
    const std::u16string codecText = Repeated(pattern, length);
    for (auto _ : state) {
        window->txtPlain->setPlainText(QString());
        QApplication::processEvents();
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        const long before = StatusKiB("VmRSS") * 1024;
        {
            QString text = QString::fromStdU16String(codecText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            window->txtPlain->setPlainText(text);
        }
        QApplication::processEvents();
        ScrollThrough(window->txtPlain);
        malloc_trim(0);
        const auto characters = static_cast<double>(codecText.size());
        state.counters["peak_per_char"] = static_cast<double>(StatusKiB("VmHWM") * 1024 - before) / characters;
        state.counters["held_per_char"] = static_cast<double>(StatusKiB("VmRSS") * 1024 - before) / characters;
        state.counters["of_budget"] =
            static_cast<double>(StatusKiB("VmHWM") * 1024 - before) / static_cast<double>(BoxBytes(codecText));
    }
    window->txtPlain->setPlainText(QString());
}

constexpr size_t kLength = 1 << 20;

BENCHMARK_CAPTURE(BoxMemory, lines_of_60,
                  std::u16string_view(u"the quick brown fox jumps over the lazy dog, again an\r\n"), kLength);
BENCHMARK_CAPTURE(BoxMemory, one_line, std::u16string_view(u"abcdefgh"), kLength);
BENCHMARK_CAPTURE(BoxMemory, scripts_alternating, std::u16string_view(u"a\u03b1"), kLength);
BENCHMARK_CAPTURE(BoxMemory, tabs, std::u16string_view(u"\t"), kLength);
BENCHMARK_CAPTURE(BoxMemory, line_breaks_only, std::u16string_view(u"\n"), kLength);
BENCHMARK_CAPTURE(BoxMemory, cr_lf_only, std::u16string_view(u"\r\n"), kLength);
BENCHMARK_CAPTURE(BoxMemory, line_separators, std::u16string_view(u"a\u2028"), kLength);
BENCHMARK_CAPTURE(BoxMemory, frame_marks, std::u16string_view(u"a\uFDD0"), kLength);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, [](frmHushfold& form) { window = &form; });
}
