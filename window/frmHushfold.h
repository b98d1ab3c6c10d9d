// SPDX-License-Identifier: MIT
#pragma once
// The program's only window: a plaintext, a ciphertext and a password box, and the buttons that encrypt,
// decrypt and clear them.

#include "window/clipboard.h"
#include "window/passwordBox.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class QCloseEvent;
class QKeyEvent;

// A push button that Return or Enter presses too, as Space does, when it has the focus. It is never a default
// button: Return in a text box presses nothing.
class ReturnPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class frmHushfold : public QWidget {
    Q_OBJECT

public:
    explicit frmHushfold(QWidget* parent = nullptr);

    // The title of the program's message boxes.
    static inline const QString AppTitle = QStringLiteral("Hushfold");

    // The controls, in tab order.
    QLabel* Label2;
    CopyingTextEdit* txtPlain;
    QLabel* Label3;
    CopyingTextEdit* txtCipher;
    QLabel* Label1;
    PasswordBox* txtPassword;
    QPushButton* cmdEncrypt;
    QPushButton* cmdDecrypt;
    QLabel* Label4;
    QPushButton* cmdClearAll;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void cmdEncrypt_Click();
    void cmdDecrypt_Click();
    void cmdClearAll_Click();

private:
    void Form_Load();
    void Encrypt();
    void Decrypt();
    void Warn(const QString& message);
    void RefuseLine(const LineLimitedPlainTextEdit* box, qsizetype length);
};
