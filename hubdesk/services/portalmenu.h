#pragma once
// The portal menu: a pop-up menu of links built from channels.inf, which the log-in job fetches
// from the content host. A link hands its href to the search with the engine "portal".
#include <QByteArray>
#include <QList>
#include <QString>

class QMenu;
class QWidget;

namespace hubdesk {

struct PortalEntry {
    bool Separator = false;
    bool Submenu = false;
    QString Caption = {};   // the title with its first "&" doubled
    QString Href = {};      // the entry's hint; empty for a submenu
    QList<PortalEntry> Entries = {}; // a submenu's
};
bool operator==(const PortalEntry& a, const PortalEntry& b);

// The value of attribute name in a tag line: between the first double quote after " " + name
// (the name without case) and the next double quote, trimmed. Empty when missing.
QString PortalAttribute(const QString& line, const QString& name);

// The menu of a channels.inf text: "<menu " opens a submenu (title), "<item " adds a link (title,
// href), "</menu>" closes the submenu; lines are trimmed and compared in lower case at their
// start, others ignored. Every entry but the first of its menu has a separator before it.
QList<PortalEntry> BuildPortalMenu(const QByteArray& channelsInf);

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
