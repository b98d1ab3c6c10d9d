// SPDX-License-Identifier: MIT
#pragma once
// A UTF-16 text in secret memory (secret/locked_pages.h): locked where the limit allows, out of core dumps, and
// wiped whenever storage is let go, on a change, a move over it, growth and destruction alike. Every secret text
// the window holds, the password box's own and each handler's working copy, is one of these.

#include "secret/locked_allocator.h"
#include "secret/wipe.h"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::u16string_view text) : text_(text.begin(), text.end()) {}
    // Takes the text over: the characters are copied into secret memory and the string's own are wiped, should
    // the copy fail too.
    explicit SecretText(std::u16string&& text) {
        struct Wiping {
            std::u16string& text;
            ~Wiping() {
                secret::Wipe(text.data(), text.capacity() * sizeof(char16_t));
                text.clear();
            }
        } wiping{text};
        text_.assign(text.begin(), text.end());
    }
    SecretText(SecretText&&) noexcept = default;
    SecretText& operator=(SecretText&&) noexcept = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::u16string_view view() const { return {text_.data(), text_.size()}; }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    // Room for n units, so that appending up to them makes no new storage.
    void Reserve(size_t n) { text_.reserve(n); }
    void Append(char16_t c) { text_.push_back(c); }
    // n units, for a writer that fills them through data(); those past the old size are zero.
    void Resize(size_t n) { text_.resize(n); }
    char16_t* data() { return text_.data(); }

    // The text with count units from at replaced by with, built in storage of its own. A range that is not
    // within the text, or a text there is no storage for, changes nothing, and false is returned: the callers
    // are the window's event handlers, past which no exception may go.
    bool Replace(size_t at, size_t count, std::u16string_view with) noexcept {
        if (at > text_.size() || count > text_.size() - at || with.size() > text_.max_size() - (text_.size() - count))
            return false;
        Units next;
        try {
            next.reserve(text_.size() - count + with.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        next.insert(next.end(), text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at));
        next.insert(next.end(), with.begin(), with.end());
        next.insert(next.end(), text_.begin() + static_cast<std::ptrdiff_t>(at + count), text_.end());
        text_.swap(next);
        return true;
    }
    void Clear() { Units().swap(text_); }

private:
    using Units = std::vector<char16_t, secret::LockedAllocator<char16_t>>;
    Units text_;
};
