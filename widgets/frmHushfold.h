// SPDX-License-Identifier: MIT
#pragma once
// The program's only window: a plaintext, a ciphertext and a password box, and the buttons that encrypt,
// decrypt and clear them.

#include "widgets/password_box.h"
#include "widgets/text_box.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class QCloseEvent;

class frmHushfold : public QWidget {
    Q_OBJECT

public:
    explicit frmHushfold(QWidget* parent = nullptr);

    // The title of the program's message boxes.
    static inline const QString AppTitle = QStringLiteral("Hushfold");

    // The controls, in tab order.
    QLabel* Label2;
    TextBox* txtPlain;
    QLabel* Label3;
    TextBox* txtCipher;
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
    void RefuseLine(const TextBox* box, qsizetype length);
};
