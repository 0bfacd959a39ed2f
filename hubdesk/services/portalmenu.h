#pragma once
// The portal menu: a pop-up menu of links built from channels.inf, which the log-in job fetches
// from the content host. A link hands its href to the search with the engine "portal".
#include "portalinf.h"

#include <QString>

class QMenu;
class QWidget;

namespace hubdesk {

// Fills menu with the entries; a link's click is PortalMenuClick with its href.
void FillPortalMenu(QMenu* menu, const QList<PortalEntry>& entries);

// A portal link clicked: its href to the search, unless it is empty or "»".
void PortalMenuClick(const QString& href);

// button.portal: pops the window's portal menu up at (left - 142, top), building it from the
// program folder's channels.inf the first time it is empty. It lives as long as the window.
void ShowPortalMenu(QWidget* mainWindow);

// The window's portal menu, if it has been made.
QMenu* PortalMenuOf(QWidget* mainWindow);

} // namespace hubdesk
