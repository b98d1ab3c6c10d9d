// SPDX-License-Identifier: MIT
#pragma once
// The generated texts the benchmarks measure on, the same bytes at every run.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace texts {

// English-like text: words drawn with a skew towards the common ones, now and then a short run of recent words
// again (prose repeats its phrases), sentences with punctuation, lines broken by CR LF at 60 to 70 characters.
// Deflate gets about as much out of it as out of prose (the compression counter of bench/codec_bench).

inline constexpr std::string_view vocabulary[] = {
    "the",       "of",          "and",       "to",       "a",       "in",      "that",      "is",       "was",
    "he",        "for",         "it",        "with",     "as",      "his",     "on",        "be",       "at",
    "by",        "I",           "this",      "had",      "not",     "are",     "but",       "from",     "or",
    "have",      "an",          "they",      "which",    "one",     "you",     "were",      "her",      "all",
    "she",       "there",       "would",     "their",    "we",      "him",     "been",      "has",      "when",
    "who",       "will",        "more",      "no",       "if",      "out",     "so",        "said",     "what",
    "up",        "its",         "about",     "into",     "than",    "them",    "can",       "only",     "other",
    "new",       "some",        "could",     "time",     "these",   "two",     "may",       "then",     "do",
    "first",     "any",         "my",        "now",      "such",    "like",    "our",       "over",     "man",
    "me",        "even",        "most",      "made",     "after",   "also",    "did",       "many",     "before",
    "must",      "through",     "back",      "years",    "where",   "much",    "your",      "way",      "well",
    "down",      "should",      "because",   "each",     "just",    "those",   "people",    "how",      "too",
    "little",    "state",       "good",      "very",     "make",    "world",   "still",     "own",      "see",
    "men",       "work",        "long",      "get",      "here",    "between", "both",      "life",     "being",
    "under",     "never",       "day",       "same",     "another", "know",    "while",     "last",     "might",
    "us",        "great",       "old",       "year",     "off",     "come",    "since",     "against",  "go",
    "came",      "right",       "used",      "take",     "three",   "himself", "few",       "house",    "use",
    "during",    "without",     "again",     "place",    "around",  "however", "home",      "small",    "found",
    "thought",   "went",        "say",       "part",     "once",    "general", "high",      "upon",     "school",
    "every",     "does",        "got",       "united",   "left",    "number",  "course",    "war",      "until",
    "always",    "away",        "something", "fact",     "though",  "water",   "less",      "public",   "put",
    "think",     "almost",      "hand",      "enough",   "far",     "took",    "head",      "yet",      "government",
    "system",    "better",      "set",       "told",     "nothing", "night",   "end",       "why",      "called",
    "didn't",    "eyes",        "find",      "going",    "look",    "asked",   "later",     "knew",     "point",
    "next",      "city",        "business",  "give",     "group",   "toward",  "young",     "let",      "room",
    "president", "side",        "social",    "given",    "present", "several", "order",     "national", "possible",
    "rather",    "second",      "face",      "per",      "among",   "form",    "important", "often",    "things",
    "looked",    "early",       "white",     "case",     "become",  "large",   "big",       "need",     "four",
    "within",    "felt",        "along",     "children", "saw",     "best",    "church",    "ever",     "least",
    "power",     "development", "light",     "thing",    "seemed",  "family",  "interest",  "want",     "members",
    "mind",      "country",     "area",      "others",   "done",    "turned",  "although",  "open",     "problem",
    "across",    "door",        "sure",      "kind",     "river",   "horse",   "kingdom",   "lantern",  "field",
    "morning",   "letter",      "garden",    "window",   "winter",  "summer",  "silver",    "harbour",  "captain",
    "journey",   "quietly",     "suddenly",  "perhaps",  "nobody",  "afraid",  "answer",    "beneath",  "candle",
    "distant",   "evening",     "forest",    "gentle",   "hollow",  "island",  "market",    "narrow",   "orchard",
    "promise",   "remember",    "shadow",    "thunder",  "valley",  "wander",  "yellow",    "bridge",   "castle",
    "mountain",  "village",     "stranger",  "weather",
};
// Scales the draw in EnglishText, so words can be added to the table without touching the code
// there; any change to the table alters the text, though.
inline constexpr size_t vocabularySize = std::size(vocabulary);

// The whole generator is this one number: a fixed seed gives a fixed sequence, and each draw moves
// it on. Adding, dropping or reordering a draw in a generator below therefore changes all the text
// after it.
struct Rng {
    uint64_t state;
    uint64_t Next() { // splitmix64
        // Only the constant step is kept in the state; the shifts and multiplications work on the
        // copy. The step is odd, so with 64-bit wrap-around the state passes through every value
        // before it repeats.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1; n must not be 0. The remainder favours low values slightly, which
    // is negligible for the small n used here.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
    // The top 53 bits fit a double exactly, so the result runs from 0 up to but not including 1.
    // EnglishText relies on that to stay inside the vocabulary.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
};

inline std::u16string EnglishText(size_t characters) {
    Rng rng{0x48555348464F4C44ull};
    std::u16string text;
    // The loop can overshoot by one word with its punctuation and line break, which the spare room
    // covers without a reallocation.
    text.reserve(characters + 128);
    std::vector<size_t> history; // the words written so far, as vocabulary indices
    std::vector<size_t> phrase;  // a run of earlier words still to repeat, last one first
    size_t lineStart = 0;
    size_t lineTarget = 60 + rng.Below(11);
    size_t wordsLeft = 0;
    bool capital = true;
    while (text.size() < characters) {
        // A sentence has 5 to 18 words.
        if (wordsLeft == 0)
            wordsLeft = 5 + rng.Below(14);
        // A run reaches back at most 5 + 199 words, so more than 250 words of history keep the
        // subtraction below from wrapping under zero. The draw comes last and is made only when
        // the other two conditions hold.
        if (phrase.empty() && history.size() > 250 && rng.Below(5) == 0) {
            const size_t length = 2 + rng.Below(4);
            const size_t from = history.size() - length - rng.Below(200);
            // Reverse iterators store the run backwards, so that pop_back yields it in reading
            // order. With 300 words, length 3 and a draw of 10, from is 287; the range runs from
            // rbegin + 10 to rbegin + 13 and gives words 289, 288, 287.
            phrase.assign(history.rbegin() + static_cast<std::ptrdiff_t>(history.size() - from - length),
                          history.rbegin() + static_cast<std::ptrdiff_t>(history.size() - from));
        }
        size_t index;
        if (!phrase.empty()) {
            index = phrase.back();
            phrase.pop_back();
        } else {
            const double u = rng.Unit();
            // Squaring pulls the index towards the front of the table: u = 0.5 lands a quarter of
            // the way in, so half of the fresh draws come from the first quarter.
            index = static_cast<size_t>(u * u * vocabularySize);
        }
        // Repeated words are recorded too, so a phrase can itself be repeated later.
        history.push_back(index);
        std::string word(vocabulary[index]);
        if (capital)
            word[0] = static_cast<char>(word[0] >= 'a' && word[0] <= 'z' ? word[0] - 'a' + 'A' : word[0]);
        capital = false;
        // The count was refilled above if it was 0, so the decrement cannot wrap.
        if (--wordsLeft == 0) {
            static constexpr char ends[] = {'.', '.', '.', '.', '.', '?', '!', ';'};
            const char end = ends[rng.Below(sizeof ends)];
            word += end;
            // A semicolon ends the word count but not the sentence, so the next word stays in
            // lower case.
            capital = end != ';';
        } else if (rng.Below(9) == 0) {
            word += ',';
        }
        // False only for the very first word, which takes no separator.
        if (text.size() > lineStart) {
            // The 1 is the space. With 58 characters on the line and a target of 64, a word of 5
            // still fits and one of 6 starts a new line.
            if (text.size() - lineStart + 1 + word.size() > lineTarget) {
                text += u"\r\n";
                lineStart = text.size();
                lineTarget = 60 + rng.Below(11);
            } else {
                text += u' ';
            }
        }
        // Widens each char to one UTF-16 unit, which is right because the words are plain ASCII.
        text.append(word.begin(), word.end());
    }
    text.resize(characters);
    // The cut may fall between CR and LF; replacing the lone CR keeps the length and leaves only
    // whole line breaks.
    if (text.back() == u'\r')
        text.back() = u'.';
    return text;
}

// Hex digits of random bytes in lines of 64, as a dump or a key listing would give: few distinct bytes and
// hardly a repeat, which suits some coders far better than others.
inline std::u16string HexText(size_t characters) {
    Rng rng{0x4845584845584845ull};
    static constexpr char16_t digits[] = u"0123456789abcdef";
    std::u16string text;
    // Room for the one line, 64 digits and CR LF, by which the loop may overshoot.
    text.reserve(characters + 66);
    while (text.size() < characters) {
        // 8 draws of 8 bytes at 2 digits each make the 64 digits.
        for (int i = 0; i < 8; ++i) {
            uint64_t v = rng.Next();
            // Bytes are taken from the low end up, each with its high digit first: a value ending
            // in 0x3A starts with "3a".
            for (int d = 0; d < 8; ++d, v >>= 8) {
                text += digits[v >> 4 & 15];
                text += digits[v & 15];
            }
        }
        text += u"\r\n";
    }
    text.resize(characters);
    if (text.back() == u'\r')
        text.back() = u'0';
    return text;
}

} // namespace texts
