#pragma once
// The logon dialog of the mail check: asks for an account's user name and password after the
// server refused them, or when mail.inf has none.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hubdesk {

class TMailAuthenticateForm : public QDialog {
    Q_OBJECT
public:
    explicit TMailAuthenticateForm(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;   // server, read-only
    QLineEdit* Edit2 = nullptr;   // user name
    QLineEdit* Edit3 = nullptr;   // password
    QPushButton* Button2 = nullptr; // &Ok
    QPushButton* Button1 = nullptr; // &Cancel
    // 1 after "&Ok", else 0.
    int Result = 0;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace hubdesk
