// SPDX-License-Identifier: MIT
#pragma once
// The main of a window benchmark: one real window, shown, with the user's own settings kept out.

#include "widgets/frmHushfold.h"

#include <functional>

// Runs the benchmarks the command line asks for against a shown window; `ready` sees it first.
int RunWindowBenchmarks(int argc, char** argv, const std::function<void(frmHushfold&)>& ready);
