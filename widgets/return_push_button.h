// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

class QKeyEvent;

// A push button that Return or Enter presses too, as Space does, when it has the focus. It is never a default
// button: Return in a text box presses nothing.
class ReturnPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
