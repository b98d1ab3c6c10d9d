// SPDX-License-Identifier: MIT
#include "widgets/return_push_button.h"

#include <QKeyEvent>

void ReturnPushButton::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!isReturn)
        return QPushButton::keyPressEvent(event);
    // A held key presses once: its repeats would run the handler again behind each of its messages.
    if (!event->isAutoRepeat())
        click();
    event->accept();
}
