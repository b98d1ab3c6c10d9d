// SPDX-License-Identifier: MIT
#pragma once

#include "bridge/clipboard.h"
#include "widgets/line_limited_plain_text_edit.h"

// A text box whose copies are the program's plain copies of its kind of text.
class CopyingTextEdit : public LineLimitedPlainTextEdit {
public:
    explicit CopyingTextEdit(Copied kind, QWidget* parent = nullptr) : LineLimitedPlainTextEdit(parent), kind_(kind) {}

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    const Copied kind_;
};
