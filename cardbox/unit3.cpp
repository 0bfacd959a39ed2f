/*
 * A dialog with one text field, cleared both when it is shown and when it is rejected, so a caller
 * that reads Edit1 after closing finds text there only if the dialog was accepted.
 */
#include "unit3.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace cardbox {

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("New Contact Group"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Enter New Group Name."));
    Edit1 = new QLineEdit;
    label->setBuddy(Edit1);
    layout->addWidget(label);
    layout->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    OkButton = new QPushButton(QStringLiteral("&Ok"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    OkButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Escape and the title bar's close button also arrive here through QDialog, so this one override
// covers them as well as the Cancel button.
void TForm3::reject()
{
    Edit1->clear();
    QDialog::reject();
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each time it starts empty.
    Edit1->clear();
    Edit1->setFocus();
    // On a 1920x1040 work area a 300x100 dialog goes to (959-149, 519-49) = (810, 470).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace cardbox
