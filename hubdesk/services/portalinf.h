#pragma once
// channels.inf, the portal menu's catalogue: tag lines read into a tree of entries. Qt Core
// only, so the fuzz build compiles it by path.
#include <QByteArray>
#include <QList>
#include <QString>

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

} // namespace hubdesk
