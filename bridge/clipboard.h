// SPDX-License-Identifier: MIT
#pragma once
// What the program shares with the desktop: the copies its text boxes make, for the clipboard, for the
// selection (set merely by selecting text) and for drags, and the text they take from a paste or a drop.
//
// A copy is plain text alone, with all of its formats set when it is made: a clipboard manager asks for the
// list of formats before anything else, and a rich copy would be rendered by the toolkit at exit, while it
// is being torn down. A copy of the plaintext carries the mark that asks clipboard managers to keep it out
// of their history, and is taken back when the boxes are cleared or the window closes. A copy of the
// ciphertext stays where it is; at exit the toolkit hands the clipboard's to a clipboard manager, so that
// it can still be pasted once the window is gone (one too large for the toolkit, the program itself at
// close: clipboard_handover.h).

#include <QClipboard>
#include <QString>

class QMimeData;
class QObject;

enum class Copied { Plaintext, Ciphertext };

// A copy of the text, as it goes to the clipboard, the selection or a drag.
QMimeData* PlainCopy(const QString& text, Copied kind);

// The plain text of a paste or a drop, read from its source once. Text in UTF-8 (text/plain;charset=utf-8,
// and X11's and Wayland's UTF8_STRING) is decoded from the bytes offered, exactly: a leading byte order mark
// (U+FEFF) and a trailing NUL are characters of the text. Text in no declared encoding is the toolkit's:
// text/plain in UTF-8 without a leading byte order mark, X11's STRING in Latin-1 without a trailing NUL.
QString PastedText(const QMimeData& source);
// Whether the source offers plain text under any of the names that PastedText reads: what a drop is accepted for.
bool OffersText(const QMimeData& source);
// The plain text of the clipboard or the selection, as PastedText takes it; empty when it offers none.
QString PastedText(QClipboard::Mode mode);

// Makes any copy that the program puts on the clipboard or the selection by another way than PlainCopy a
// copy of the plaintext, for as long as `context` lives. The toolkit's accessibility bridge sets the
// clipboard's text itself when assistive technology copies or cuts from a box, and cannot say from which
// box: such a copy may hold plaintext.
void MarkOtherCopies(QObject* context);

// Takes every copy of the plaintext that the program still owns off the clipboard and the selection.
void ForgetPlaintextCopies();
