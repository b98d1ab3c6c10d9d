// SPDX-License-Identifier: MIT
#pragma once
// What the user can do about a block that did not decrypt, wherever the reason lies in what anyone can see in
// the pasted text: whether there is an armour, whether it reaches its END line, whether its body and header
// can be a message's at all. Every refusal after the key gets one and the same sentence, so that the warning
// never tells a wrong password from a changed block.

#include "codec/format.h"

#include <QString>

// The warning's second line for the rule that refused the block; empty where the reason lies outside the
// pasted text (the password's characters, the size of the text, the machine's memory, the code page).
QString DecryptionAdvice(basHushfold::format::Refusal refusal);
