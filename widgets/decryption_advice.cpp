// SPDX-License-Identifier: MIT
#include "widgets/decryption_advice.h"

#include <string_view>

namespace {

// Sorts the codec's refusals into groups that share one sentence of advice, or none. The window's
// Decrypt appends the sentence to its error message; on an empty result it checks instead whether
// the code page can represent the password.
QString Line(std::string_view line) { return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())); }

} // namespace

QString DecryptionAdvice(basHushfold::format::Refusal refusal) {
    using basHushfold::format::Refusal;
    // There is no default, so a compiler that checks enum switches can point out a refusal added
    // without a group.
    switch (refusal) {
    case Refusal::emptyText:
    case Refusal::noBeginLine:
        return QStringLiteral("No Hushfold block was found in the ciphertext box. A block begins with the line %1 "
                              "and ends with the line %2.")
            .arg(Line(basHushfold::format::beginLine), Line(basHushfold::format::endLine));
    case Refusal::noDashBehindBegin:
    case Refusal::dashesReachEnd:
    case Refusal::noEndLine:
        return QStringLiteral("The block was cut off: paste it down to its line %1.")
            .arg(Line(basHushfold::format::endLine));
    // These sentences may be specific, since they tell only what the pasted text itself shows.
    case Refusal::bodyTooLong:
    case Refusal::bodyDecodesToNothing:
    case Refusal::badSignature:
    case Refusal::messageTooShort:
    case Refusal::nonZeroByte:
        return QStringLiteral("Characters of the block were lost or changed: copy it again from the original.");
    case Refusal::wrongVersion:
        return QStringLiteral("The block was made by another version of the Hushfold format, which this program "
                              "cannot read.");
    // Past the key a wrong password and a changed block look alike, and the warning keeps them so.
    case Refusal::cipherFailed:
    case Refusal::wrongMarker:
    case Refusal::wrongKind:
    case Refusal::blockTooShort:
    case Refusal::negativeCompressedLength:
    case Refusal::negativeTextLength:
    case Refusal::compressedBeyondBlock:
    case Refusal::lengthsDisagree:
    case Refusal::paddingTooShort:
    case Refusal::paddingMarkWrong:
    case Refusal::compressedLengthZero:
    case Refusal::textLengthZero:
    case Refusal::textBeyondInflation:
    case Refusal::inflationFailed:
    // A new refusal that can arise only after the key is derived belongs in this group: a sentence
    // of its own would tell a wrong password from a changed block.
    case Refusal::checksumMismatch: return QStringLiteral("Either the password is wrong or the block was changed.");
    case Refusal::none:
    case Refusal::keyNotDerived:
    case Refusal::textBeyondLimit:
    case Refusal::outOfMemory:
    case Refusal::textNotConverted: return QString();
    }
    // Reached only by a value that no case lists; without it such a value would run off the
    // function's end, which is undefined.
    return QString();
}
