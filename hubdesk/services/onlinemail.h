#pragma once
// Web mail: the user's web-mail log-in (hubdesk.ini "Online Mail." + user name) and opening a
// netmail.inf service's log-in URL with the name and password filled in.
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hubdesk {

// Every byte (code page 1252) but letters, digits, "-", ".", "_" and "~" as "%XX".
QString PercentEncodeAll(const QString& text);

// The template with the first "%U%" replaced by the encoded login and then the first "%P%" by
// the encoded password; nothing unless both were there.
std::optional<QString> FillOnlineMailUrl(const QString& urlTemplate, const QString& login,
                                         const QString& password);

// hubdesk.ini's section of the web-mail log-in of the user UserName.
QString OnlineMailSection();

// Opens the web-mail service in the browser (http and https only), when netmail.inf names its
// URL and the user's web-mail log-in is complete.
void OpenOnlineMail(const QString& service);

// The web-mail log-in dialog.
class TForm16 : public QDialog {
    Q_OBJECT
public:
    explicit TForm16(const QString& serviceName, QWidget* parent = nullptr);

    QLabel* Label3 = nullptr; // the dark band
    QLabel* Image1 = nullptr;
    QLabel* Label4 = nullptr; // the service's name
    QLineEdit* Edit2 = nullptr; // login name
    QLineEdit* Edit1 = nullptr; // password
    QPushButton* Button1 = nullptr; // &Cancel
    QPushButton* Button2 = nullptr; // &Apply

    void Edit2Change();
    void Edit1Change();
    void Button2Click();
};

} // namespace hubdesk
