// SPDX-License-Identifier: MIT
#pragma once
// A UTF-16 text that overwrites its characters with zeros whenever it lets them go: every change builds the
// new text in storage of its own and wipes the old before freeing it, so that no copy is left behind.

#include <QStringView>

#include <cstddef>
#include <string.h>
#include <vector>

class WipedText {
public:
    WipedText() = default;
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText() { Wipe(text_); }

    QStringView view() const { return {text_.data(), static_cast<qsizetype>(text_.size())}; }
    qsizetype size() const { return static_cast<qsizetype>(text_.size()); }

    // The text with `count` units from `at` replaced by `with`.
    void Replace(qsizetype at, qsizetype count, QStringView with) {
        std::vector<char16_t> next;
        next.reserve(text_.size() - static_cast<size_t>(count) + static_cast<size_t>(with.size()));
        next.insert(next.end(), text_.begin(), text_.begin() + at);
        next.insert(next.end(), with.utf16(), with.utf16() + with.size());
        next.insert(next.end(), text_.begin() + at + count, text_.end());
        Wipe(text_);
        text_.swap(next);
    }
    void Clear() {
        Wipe(text_);
        text_.clear();
    }

private:
    // A vector that never held a character has no storage, and explicit_bzero takes no null pointer.
    static void Wipe(std::vector<char16_t>& text) {
        if (text.capacity() != 0)
            explicit_bzero(text.data(), text.capacity() * sizeof(char16_t));
    }

    std::vector<char16_t> text_;
};
