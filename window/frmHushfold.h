// SPDX-License-Identifier: MIT
#pragma once
// The program's only window: a plaintext, a ciphertext and a password box, and the buttons that encrypt,
// decrypt and clear them.

#include "window/lineLimitedPlainTextEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class QKeyEvent;
class QMimeData;

// A plain-text box whose copies tell clipboard managers to keep them out of their history.
class SecretPlainTextEdit : public LineLimitedPlainTextEdit {
public:
    using LineLimitedPlainTextEdit::LineLimitedPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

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
    SecretPlainTextEdit* txtPlain;
    QLabel* Label3;
    QPlainTextEdit* txtCipher;
    QLabel* Label1;
    QLineEdit* txtPassword;
    QPushButton* cmdEncrypt;
    QPushButton* cmdDecrypt;
    QLabel* Label4;
    QPushButton* cmdClearAll;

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
