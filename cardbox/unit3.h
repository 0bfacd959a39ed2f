#pragma once
// "New Contact Group": asks for a group's name.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace cardbox {

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    // Closing it any other way than "&Ok" leaves the field empty.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace cardbox
