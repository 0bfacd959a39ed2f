/*
 * Asks for a user name and password for a server that is displayed but cannot be edited. Edit1
 * holds the server, Edit2 the name and Edit3 the password; the entries are neither checked nor
 * stored here, so they are read from the fields. The two buttons record the choice in Result and
 * then end the dialog.
 */
#include "mailauthenticate.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace hubdesk {

TMailAuthenticateForm::TMailAuthenticateForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MailAuthenticateForm"));
    setWindowTitle(QStringLiteral("Logon"));

    Image1 = new QLabel;
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Label1 = new QLabel(QStringLiteral("Please enter your user name and password for the following server."));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);

    Edit1 = new QLineEdit;
    Edit1->setReadOnly(true);
    Edit1->setBackgroundRole(QPalette::Button);
    Edit2 = new QLineEdit;
    Edit3 = new QLineEdit;
    // Only the display is masked; text() still returns the password as typed.
    Edit3->setEchoMode(QLineEdit::Password);
    auto* label3 = new QLabel(QStringLiteral("&Username:"));
    auto* label4 = new QLabel(QStringLiteral("&Password:"));
    // The buddies make the "&" in the labels work: Alt+U goes to the name and Alt+P to the
    // password.
    label3->setBuddy(Edit2);
    label4->setBuddy(Edit3);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Server:")), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(label3, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(label4, 2, 0);
    grid->addWidget(Edit3, 2, 1);

    auto* bevel = new QFrame;
    bevel->setFrameShape(QFrame::HLine);
    Button2 = new QPushButton(QStringLiteral("&Ok"));
    Button1 = new QPushButton(QStringLiteral("&Cancel"));
    // Enter in one of the fields therefore acts as Ok.
    Button2->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);

    auto* head = new QHBoxLayout;
    head->addWidget(Image1, 0, Qt::AlignTop);
    head->addWidget(Label1, 1);
    // The widgets were created without a parent; installing this layout on the dialog, with the
    // others nested in it, makes the dialog their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(grid);
    layout->addWidget(bevel);
    layout->addLayout(buttons);
    setFixedSize(332, 191);

    connect(Button2, &QPushButton::clicked, this, [this] {
        // Set before accept(), since whoever waits for the dialog to finish may read Result as
        // soon as it does.
        Result = 1;
        accept();
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Only the Cancel button comes through here; Escape and the title bar's close button call
        // reject() directly and leave Result as it was.
        Result = 0;
        reject();
    });
}

void TMailAuthenticateForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done at every showing and after the base handler, so typing starts in the password field
    // rather than in the first field of the tab order.
    Edit3->setFocus();
}

} // namespace hubdesk
