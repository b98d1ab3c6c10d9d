// SPDX-License-Identifier: MIT
#include "bench/window/window_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

// Parses the arguments, prepares the environment, then keeps application and form on the stack, so
// a pointer `ready` stores stays valid while the benchmarks run.
int RunWindowBenchmarks(int argc, char** argv, const std::function<void(frmHushfold&)>& ready) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out its own flags; any argument left, even a Qt one, ends here.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // QApplication picks its platform when constructed, so this comes first; a preset such as xcb
    // wins.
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
    ready(form);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
