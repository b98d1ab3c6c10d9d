// SPDX-License-Identifier: MIT
#pragma once
// An owned byte buffer, zero when created, wiped over its whole allocation when released (but for a first part
// that its owner has just wiped itself). A large buffer is mapped on its own, in huge pages where the kernel has
// them: a fresh page costs a fault, and one 2 MiB fault stands for 512 small ones. A secret one (the password's
// bytes, the key and what they are made from, the salt) lives in secret memory instead: locked where the limit
// allows, never in a core dump (secret/locked_pages.h).

#include "codec/huge_pages.h"
#include "secret/locked_pages.h"
#include "secret/wipe.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <sys/mman.h>
#include <utility>

namespace basHushfold {

class Bytes {
public:
    Bytes() = default;

    // From this size on, a buffer is mapped in whole huge pages.
    static constexpr size_t hugePage = kHugePage;

    enum class Kind { Plain, Secret };

    // Zero-filled buffer of n bytes; an empty one when the memory cannot be had.
    static Bytes Allocate(size_t n, Kind kind = Kind::Plain) {
        Bytes b;
        if (n == 0)
            return b;
        if (kind == Kind::Secret) {
            b.data_ = static_cast<uint8_t*>(secret::AllocatePages(n));
            b.secret_ = true;
        } else if (n >= hugePage) {
            b.data_ = MapHuge(n, b.mapped_);
        } else {
            b.data_ = static_cast<uint8_t*>(std::calloc(n, 1));
        }
        if (b.data_)
            b.size_ = b.capacity_ = n;
        return b;
    }
    static Bytes CopyOf(std::span<const uint8_t> from, Kind kind = Kind::Plain) {
        Bytes b = Allocate(from.size(), kind);
        if (b.size_ == from.size() && !from.empty())
            std::memcpy(b.data_, from.data(), from.size());
        return b;
    }

    Bytes(Bytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)), clean_(std::exchange(other.clean_, 0)),
          mapped_(std::exchange(other.mapped_, 0)), secret_(std::exchange(other.secret_, false)) {}
    Bytes& operator=(Bytes&& other) noexcept {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            clean_ = std::exchange(other.clean_, 0);
            mapped_ = std::exchange(other.mapped_, 0);
            secret_ = std::exchange(other.secret_, false);
        }
        return *this;
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { Release(); }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return data_[i]; }
    uint8_t operator[](size_t i) const { return data_[i]; }
    std::span<uint8_t> span() { return {data_, size_}; }
    std::span<const uint8_t> span() const { return {data_, size_}; }
    operator std::span<const uint8_t>() const { return span(); }

    // Keeps the first n bytes; the rest of the allocation is still wiped on release.
    void Truncate(size_t n) {
        if (n < size_)
            size_ = n;
    }

    // The owner has just overwritten the first size() bytes and writes no more: release need not go over them.
    void MarkWiped() { clean_ = size_; }

    // Nothing has written to the allocation from byte n on, and nothing will: those bytes still hold the zeros
    // the buffer was made with, and release leaves them, and their pages, untouched.
    void MarkUnwrittenFrom(size_t n) { capacity_ = std::clamp(n, size_, capacity_); }

private:
    // n bytes or more of fresh zeros on huge-page boundaries, so that every whole 2 MiB of it can be one huge page;
    // the mapping's length goes to length.
    static uint8_t* MapHuge(size_t n, size_t& length) {
        if (n > SIZE_MAX - 2 * hugePage)
            return nullptr;
        const size_t rounded = (n + hugePage - 1) / hugePage * hugePage;
        const size_t reserve = rounded + hugePage;
        void* p = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        auto* base = static_cast<uint8_t*>(p);
        const size_t head = (hugePage - reinterpret_cast<uintptr_t>(base) % hugePage) % hugePage;
        if (head > 0)
            munmap(base, head);
        if (hugePage - head > 0)
            munmap(base + head + rounded, hugePage - head);
        // A hint: without it the buffer works in small pages. The part of a last huge page past n stays in small
        // ones, or touching the buffer's end would make the whole 2 MiB resident.
        AdviseHugePages(base + head, n);
        length = rounded;
        return base + head;
    }

    void Release() {
        if (data_ && secret_) {
            secret::FreePages(data_); // which wipes what the block held
        } else if (data_) {
            secret::Wipe(data_ + clean_, capacity_ - clean_);
            if (mapped_)
                munmap(data_, mapped_);
            else
                std::free(data_);
        }
        data_ = nullptr;
        size_ = capacity_ = clean_ = mapped_ = 0;
        secret_ = false;
    }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0; // the bytes that may have been written, all wiped on release
    size_t clean_ = 0;    // the first bytes, already wiped by the owner
    size_t mapped_ = 0;   // the length of its own mapping; 0 for a buffer from the heap
    bool secret_ = false; // a block of secret memory
};

} // namespace basHushfold
