/*
 * Stores a user's web-mail login and opens a web-mail service with it. TForm16 writes the name and
 * the encoded password to the section named by OnlineMailSection; OpenOnlineMail reads both back,
 * takes the service's URL template from netmail.inf and has FillOnlineMailUrl put the
 * percent-encoded values in. The dialog and the opening share nothing but that ini section, so its
 * key names and the password coding must match on both sides.
 */
#include "onlinemail.h"

#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"
#include "scramble.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace hubdesk {

// Works on code page bytes, not on UTF-8: a space becomes %20, a slash %2F and the euro sign, byte
// 0x80, becomes %80.
QString PercentEncodeAll(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char byte : orvik::Ansi::encode(text)) {
        // Without the unsigned cast, a byte from 0x80 up could be negative where char is signed,
        // and the shift below would index before the table.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~') {
            out += QLatin1Char(char(c));
        } else {
            out += '%';
            // The high four bits choose the first digit and the low four the second, so 0x2F gives
            // 2 and then F.
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return out;
}

std::optional<QString> FillOnlineMailUrl(const QString& urlTemplate, const QString& login, const QString& password)
{
    QString url = urlTemplate;
    const qsizetype user = url.indexOf(QLatin1String("%U%"));
    if (user < 0)
        return std::nullopt;
    // Replaces the three characters of this one marker; a second "%U%" further on stays as it is.
    url.replace(user, 3, PercentEncodeAll(login));
    // Looked for after the login went in: an encoded login holds no "%P%".
    const qsizetype pass = url.indexOf(QLatin1String("%P%"));
    if (pass < 0)
        return std::nullopt;
    url.replace(pass, 3, PercentEncodeAll(password));
    return url;
}

// The user's name is part of the section name, which keeps the logins of several users apart in
// one ini file.
QString OnlineMailSection()
{
    return QStringLiteral("Online Mail.") + UserName;
}

void OpenOnlineMail(const QString& service)
{
    const orvik::IniFile netmail(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("netmail.inf")));
    const QString urlTemplate = netmail.readString(service, QStringLiteral("URL"));
    const orvik::IniFile settings(QString::fromLatin1(HubdeskIni));
    const QString login = settings.readString(OnlineMailSection(), QStringLiteral("userName"));
    QString password;
    // Stored text that cannot be decoded ends the call without opening anything, just as a missing
    // value does below.
    try {
        password = orvik::DecodePassword(settings.readString(OnlineMailSection(), QStringLiteral("userPassword")));
    } catch (const orvik::ConversionError&) {
        return; // no usable log-in
    }
    if (urlTemplate.trimmed().isEmpty() || login.trimmed().isEmpty() || password.trimmed().isEmpty())
        return;
    const std::optional<QString> url = FillOnlineMailUrl(urlTemplate, login, password);
    if (!url)
        return;
    // The web-mail host is another party: the service's own credentials never go there.
    OpenUrlInBrowser(*url, false, platform::UrlUse::Link);
}

// With CustomizeWindowHint, Qt shows just the title bar parts named here.
TForm16::TForm16(const QString& serviceName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("Enter Login information"));

    Label3 = new QLabel;
    Label3->setFixedWidth(129);
    // A label does not paint its background by default; this makes the Window colour set below
    // visible.
    Label3->setAutoFillBackground(true);
    QPalette band = Label3->palette();
    band.setColor(QPalette::Window, palette().color(QPalette::Dark));
    Label3->setPalette(band);
    Image1 = new QLabel;
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    Label4 = new QLabel(serviceName + QChar(0x2122));
    // The service name comes from the caller, and plain text keeps any markup in it from being
    // interpreted.
    Label4->setTextFormat(Qt::PlainText);
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font(QStringLiteral("Arial"), 11);
    font.setBold(true);
    Label4->setFont(font);
    QPalette white = Label4->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label4->setPalette(white);
    // Installing a layout on Label3 makes it the parent of the picture and the name, so they are
    // deleted along with it.
    auto* bandLayout = new QVBoxLayout(Label3);
    bandLayout->addWidget(Image1, 0, Qt::AlignHCenter);
    bandLayout->addWidget(Label4);
    bandLayout->addStretch(1);

    Edit2 = new QLineEdit;
    Edit1 = new QLineEdit;
    Edit1->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("&Cancel"));
    Button2 = new QPushButton(QStringLiteral("&Apply"));
    // Stays disabled until an edit handler finds text that is more than spaces.
    Button2->setEnabled(false);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Login Name:")), 0, 0);
    form->addWidget(Edit2, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Password:")), 1, 0);
    form->addWidget(Edit1, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch(1);
    right->addLayout(buttons);
    // This top layout gives the dialog ownership of the widgets created above without a parent,
    // including those in the nested layouts.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(Label3);
    layout->addLayout(right, 1);
    setFixedSize(325, 147);

    // The textEdited signal comes from the user's typing alone, so filling a field with setText
    // would not run these handlers.
    connect(Edit2, &QLineEdit::textEdited, this, &TForm16::Edit2Change);
    connect(Edit1, &QLineEdit::textEdited, this, &TForm16::Edit1Change);
    connect(Button2, &QPushButton::clicked, this, &TForm16::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm16::Edit2Change()
{
    Button2->setEnabled(!Edit2->text().trimmed().isEmpty());
}

void TForm16::Edit1Change()
{
    Button2->setEnabled(!Edit1->text().trimmed().isEmpty());
}

void TForm16::Button2Click()
{
    // Writes the keys that OpenOnlineMail reads; the password goes through EncodePassword to match
    // the decoding there.
    orvik::IniFile settings(QString::fromLatin1(HubdeskIni));
    settings.writeString(OnlineMailSection(), QStringLiteral("userName"), Edit2->text());
    settings.writeString(OnlineMailSection(), QStringLiteral("userPassword"),
                         orvik::EncodePassword(Edit1->text().toLower().trimmed()));
    accept();
}

} // namespace hubdesk
