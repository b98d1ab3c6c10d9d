// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>

namespace bench {

// A benchmark's name or an error's text as Google Benchmark takes it: a const char* up to 1.7 (Debian 12),
// a std::string from 1.8 on (Debian 13).
class BenchmarkString {
public:
    explicit BenchmarkString(std::string text) : text_(std::move(text)) {}
    operator const char*() const { return text_.c_str(); }
    operator const std::string&() const { return text_; }

private:
    std::string text_;
};

} // namespace bench
