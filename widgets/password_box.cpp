// SPDX-License-Identifier: MIT
#include "widgets/password_box.h"

#include "bridge/clipboard.h"

#include "widgets/limits.h"
#include "widgets/password_box_accessible.h"
#include "widgets/taken_text.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The stand-ins for a text: as many units, and surrogates where it has them, so that the line edit moves
// and deletes over pairs as it would over the real text.
QString StandIns(QStringView text) {
    QString standIns(text.size(), u'x');
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate())
            standIns[i] = QChar(0xD800);
        else if (text[i].isLowSurrogate())
            standIns[i] = QChar(0xDC00);
    }
    return standIns;
}

// Whether a key enters its text, by the rule of the toolkit's line edit: not with Ctrl or Ctrl+Shift, and only
// printable characters, private-use ones, a whole surrogate pair, or a format character (with any modifiers).
bool EntersText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

std::u16string_view Units(QStringView text) { return {text.utf16(), static_cast<size_t>(text.size())}; }
qsizetype Length(const SecretText& text) { return static_cast<qsizetype>(text.size()); }

} // namespace

PasswordBox::PasswordBox(QWidget* parent) : QLineEdit(parent) {
    // First: the toolkit keeps the interface it makes for a widget, and setEchoMode() already makes one. It
    // keeps each factory once.
    QAccessible::installFactory(&PasswordBoxAccessible::Create);
    QLineEdit::setEchoMode(QLineEdit::Password);
    setMaxLength(kPasswordMaxLength);
    // Connected first, so that every other receiver of the signal finds the password already changed.
    connect(this, &QLineEdit::textChanged, this, &PasswordBox::Follow);
}

bool PasswordBox::setPassword(QStringView password) {
    if (password.size() > maxLength()) {
        Empty();
        return false;
    }
    if (!password_.Replace(0, password_.size(), Units(password))) {
        Empty();
        return false;
    }
    entering_ = true;
    QLineEdit::setText(StandIns(password_.view()));
    entering_ = false;
    return true;
}

bool PasswordBox::Edit(qsizetype at, qsizetype count, QStringView text) {
    if (isReadOnly() || at < 0 || count < 0 || (count > 0 && at + count > Length(password_)))
        return false;
    const qsizetype spaces = std::max<qsizetype>(0, at - Length(password_));
    if (!Fits(Length(password_) + spaces - count + text.size(), Qt::QueuedConnection))
        return false;
    const bool spaced =
        spaces == 0 || password_.Replace(password_.size(), 0, std::u16string(static_cast<size_t>(spaces), u' '));
    if (!spaced || !password_.Replace(static_cast<size_t>(at), static_cast<size_t>(count), Units(text))) {
        Empty();
        return false;
    }
    entering_ = true;
    QLineEdit::setText(StandIns(password_.view()));
    entering_ = false;
    return true;
}

void PasswordBox::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        // Ctrl+Shift+Insert pastes the selection under X11, as in the toolkit's line edit.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        Paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return;
    }
    // The line edit gets the key with stand-ins for its text (or none, where the key enters nothing), and
    // decides as ever whether the key is a shortcut or enters text.
    const bool enters = EntersText(*event);
    if (enters) {
        const auto [at, count] = Target();
        if (!Fits(Length(password_) - count + event->text().size())) {
            event->accept();
            return;
        }
        pending_ = {at, count, event->text()};
        pendingSet_ = true;
    }
    QKeyEvent standIn(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                      event->nativeVirtualKey(), event->nativeModifiers(), enters ? StandIns(event->text()) : QString(),
                      event->isAutoRepeat(), static_cast<quint16>(event->count()), event->device());
    QLineEdit::keyPressEvent(&standIn);
    event->setAccepted(standIn.isAccepted());
    pendingSet_ = false;
    pending_ = {};
}

void PasswordBox::inputMethodEvent(QInputMethodEvent* event) {
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    // What is being composed is not shown; what is committed is entered, over the range it replaces.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            const qsizetype from =
                qBound(0, qsizetype{cursorPosition()} + event->replacementStart(), Length(password_));
            const qsizetype to = qBound(from, from + event->replacementLength(), Length(password_));
            setSelection(static_cast<int>(from), static_cast<int>(to - from));
        }
        Insert(event->commitString());
    }
    QInputMethodEvent nothing;
    QLineEdit::inputMethodEvent(&nothing);
    event->accept();
}

void PasswordBox::mouseReleaseEvent(QMouseEvent* event) {
    // A middle click pastes the selection under X11 where the click put the caret.
    if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        Paste(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void PasswordBox::dropEvent(QDropEvent* event) {
    if (isReadOnly() || !OffersText(*event->mimeData())) {
        event->ignore();
        return;
    }
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    const SecretText dropped = Taken(PastedText(*event->mimeData()));
    Insert(dropped.view());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

void PasswordBox::contextMenuEvent(QContextMenuEvent* event) {
    // The toolkit's own menu would paste the characters into the line edit itself. This one has the same
    // entries, worded, enabled and drawn as the toolkit's in password mode, and its Paste goes through the box.
    // It is shown without a nested event loop, and goes with the box should the box go first.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, const char* icon, bool enabled, auto slot) {
        QString caption = QCoreApplication::translate("QLineEdit", text);
        if (const QKeySequence shortcut(key); !shortcut.isEmpty())
            caption += u'\t' + shortcut.toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(caption);
        if (const QIcon themed = QIcon::fromTheme(QLatin1String(icon)); !themed.isNull())
            action->setIcon(themed);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    if (!isReadOnly()) {
        add("&Undo", QKeySequence::Undo, "edit-undo", isUndoAvailable(), &QLineEdit::undo);
        add("&Redo", QKeySequence::Redo, "edit-redo", isRedoAvailable(), &QLineEdit::redo);
        menu->addSeparator();
        add("Cu&t", QKeySequence::Cut, "edit-cut", false, &QLineEdit::cut);
    }
    add("&Copy", QKeySequence::Copy, "edit-copy", false, &QLineEdit::copy);
    if (!isReadOnly()) {
        add("&Paste", QKeySequence::Paste, "edit-paste", !Taken(PastedText(QClipboard::Clipboard)).empty(),
            [this] { Paste(QClipboard::Clipboard); });
        add("Delete", QKeySequence::UnknownKey, "edit-delete", hasSelectedText(), &QLineEdit::del);
    }
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, "edit-select-all",
        Length(password_) > 0 && selectedText().size() < Length(password_), &QLineEdit::selectAll);
    menu->popup(event->globalPos());
    event->accept();
}

void PasswordBox::Paste(QClipboard::Mode mode) {
    if (isReadOnly())
        return;
    const SecretText pasted = Taken(PastedText(mode));
    if (!pasted.empty() || hasSelectedText())
        Insert(pasted.view());
}

// The range an entry replaces: the selection, or none at the caret, held within the password whatever the
// line edit underneath reports.
std::pair<qsizetype, qsizetype> PasswordBox::Target() const {
    const qsizetype size = Length(password_);
    if (!hasSelectedText())
        return {std::clamp<qsizetype>(cursorPosition(), 0, size), 0};
    const qsizetype at = std::clamp<qsizetype>(selectionStart(), 0, size);
    return {at, std::clamp<qsizetype>(selectedText().size(), 0, size - at)};
}

bool PasswordBox::Insert(QStringView text) {
    const auto [at, count] = Target();
    if (!Fits(Length(password_) - count + text.size()) ||
        !password_.Replace(static_cast<size_t>(at), static_cast<size_t>(count), Units(text)))
        return false;
    entering_ = true;
    QLineEdit::insert(StandIns(text));
    entering_ = false;
    return true;
}

bool PasswordBox::Fits(qsizetype length, Qt::ConnectionType warning) {
    if (length <= maxLength())
        return true;
    Empty();
    QMetaObject::invokeMethod(this, [this, length] { emit tooLong(length); }, warning);
    return false;
}

void PasswordBox::Follow() {
    if (entering_)
        return;
    const QString standIns = QLineEdit::text();
    if (pendingSet_ && cursorPosition() == pending_.at + pending_.text.size()) {
        // A typed key: its text went over the selection, and the caret stands after it.
        pendingSet_ = false;
        password_.Replace(static_cast<size_t>(pending_.at), static_cast<size_t>(pending_.count), Units(pending_.text));
    } else {
        // A removal: the caret stands where the removed run began.
        const qsizetype removed = Length(password_) - standIns.size();
        const qsizetype at = cursorPosition();
        if (removed > 0 && at + removed <= Length(password_))
            password_.Replace(static_cast<size_t>(at), static_cast<size_t>(removed), {});
    }
    // Anything else (a range the password does not hold among it) leaves the box unable to tell which
    // characters are meant, so it holds none.
    if (StandIns(password_.view()) != standIns)
        Empty();
}

void PasswordBox::Empty() {
    password_.Clear();
    entering_ = true;
    QLineEdit::clear();
    entering_ = false;
}
