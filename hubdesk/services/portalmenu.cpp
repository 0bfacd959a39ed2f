/*
 * Shows the portal menu and passes clicked links on to the search hook. ShowPortalMenu finds or
 * creates the menu under the main window, fills it from channels.inf while it is empty and pops it
 * up; FillPortalMenu ties each link to PortalMenuClick.
 */
#include "portalmenu.h"

#include "mailhooks.h"

#include "folders.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

namespace hubdesk {

void FillPortalMenu(QMenu* menu, const QList<PortalEntry>& entries)
{
    // Iterative, so deep nesting in a downloaded file cannot exhaust the stack.
    QList<QPair<QMenu*, const QList<PortalEntry>*>> pending{{menu, &entries}};
    while (!pending.isEmpty()) {
        // Submenus are filled last in, first out, yet keep their places because addMenu has
        // already inserted them in order. The pointers refer into the caller's tree, which must
        // stay unchanged until the loop ends.
        const auto [target, list] = pending.takeLast();
        for (const PortalEntry& e : *list) {
            if (e.Separator) {
                target->addSeparator();
            } else if (e.Submenu) {
                QMenu* sub = target->addMenu(e.Caption);
                pending.append({sub, &e.Entries});
            } else {
                QAction* action = target->addAction(e.Caption);
                action->setToolTip(e.Href);
                action->setStatusTip(e.Href);
                // The click comes long after the entry tree is gone, so the handler keeps its own
                // copy.
                const QString href = e.Href;
                QObject::connect(action, &QAction::triggered, action, [href] { PortalMenuClick(href); });
            }
        }
    }
}

void PortalMenuClick(const QString& href)
{
    if (href.isEmpty() || href == QString(QChar(0xBB)))
        return;
    if (MailHooks().RunSearch)
        MailHooks().RunSearch(href, QStringLiteral("portal"));
}

QMenu* PortalMenuOf(QWidget* mainWindow)
{
    return mainWindow->findChild<QMenu*>(QStringLiteral("PortalMenu"), Qt::FindDirectChildrenOnly);
}

void ShowPortalMenu(QWidget* mainWindow)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QMenu* menu = PortalMenuOf(mainWindow);
    if (!menu) {
        menu = new QMenu(mainWindow);
        menu->setObjectName(QStringLiteral("PortalMenu"));
    }
    // If the file could not be read the menu stays empty, and the next call tries again.
    if (menu->isEmpty()) {
        QFile file(orvik::FindIgnoringCase(orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("channels.inf"))));
        QByteArray content;
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        FillPortalMenu(menu, BuildPortalMenu(content));
    }
    menu->popup(QPoint(mainWindow->x() - 142, mainWindow->y()));
    QGuiApplication::restoreOverrideCursor();
}

} // namespace hubdesk
