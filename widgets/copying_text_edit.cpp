// SPDX-License-Identifier: MIT
#include "widgets/copying_text_edit.h"

#include <QTextCursor>
#include <QTextDocumentFragment>

// Qt asks this for copies, cuts and drags alike; the selection's formatting is dropped.
QMimeData* CopyingTextEdit::createMimeDataFromSelection() const {
    return PlainCopy(textCursor().selection().toPlainText(), kind_);
}
