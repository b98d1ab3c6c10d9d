// SPDX-License-Identifier: MIT
#pragma once
// A text of billions of characters that costs address space, not RAM: anonymous memory mapped without backing.
// Only the pages that a test writes to are ever made; everything else reads as zeros from the kernel's shared
// zero page. Sanitizer builds cannot use it: their shadow memory does not stretch over mappings this large.

#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace huge {

template <class Char> class Text {
public:
    explicit Text(size_t length) : length_(length) {
        void* p = mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return;
        data_ = static_cast<Char*>(p);
        madvise(p, Bytes(), MADV_HUGEPAGE); // a read fault then maps 2 MiB of zeros, not one page of them
    }
    ~Text() {
        if (data_)
            munmap(data_, Bytes());
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    bool ok() const { return data_ != nullptr; }
    void Write(size_t at, std::basic_string_view<Char> s) {
        std::memcpy(data_ + at, s.data(), s.size() * sizeof(Char));
    }
    std::basic_string_view<Char> view() const { return {data_, length_}; }

private:
    size_t Bytes() const { return length_ * sizeof(Char); }

    Char* data_ = nullptr;
    size_t length_ = 0;
};

} // namespace huge
