// SPDX-License-Identifier: MIT
#pragma once
// Thread starts that fail on demand: the test program stands in for pthread_create, so that a test can have any
// one start, or every start from one on, fail as when the system has no thread or no stack left. Only in a build
// without a sanitizer, whose runtime stands in for pthread_create itself.

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define HUSHFOLD_THREAD_STARTS 1

namespace threadStarts {

enum class Failing { none, one, fromOn };

// Counts the starts from zero again; the start numbered `index` (and with fromOn every later one) fails.
void Fail(Failing how, int index = 0);
// The starts asked for since the last Fail, failed ones included.
int Asked();

} // namespace threadStarts

#endif
