/*
 * Turns the tag lines of channels.inf into a tree of menu entries. BuildPortalMenu goes through
 * the text once, line by line, using PortalAttribute for the values and a path of indexes to know
 * which submenu is open. Malformed lines give empty values rather than errors.
 */
#include "portalinf.h"

#include "ansi.h"

namespace hubdesk {

bool operator==(const PortalEntry& a, const PortalEntry& b)
{
    if (a.Separator != b.Separator || a.Submenu != b.Submenu || a.Caption != b.Caption || a.Href != b.Href
        || a.Entries.size() != b.Entries.size())
        return false;
    for (qsizetype i = 0; i < a.Entries.size(); ++i)
        if (!(a.Entries[i] == b.Entries[i]))
            return false;
    return true;
}

// For <item title="News"> the name is found at 5, the quotes at 12 and 17, and the four characters
// between them are returned.
QString PortalAttribute(const QString& line, const QString& name)
{
    const qsizetype at = line.indexOf(' ' + name, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype open = line.indexOf('"', at + 1 + name.size());
    if (open < 0)
        return {};
    const qsizetype close = line.indexOf('"', open + 1);
    if (close < 0)
        return {};
    return line.mid(open + 1, close - open - 1).trimmed();
}

namespace {

QString MenuCaption(const QString& title)
{
    // A title such as R&D becomes R&&D, which a Qt menu shows as R&D.
    QString caption = title;
    const qsizetype amp = caption.indexOf('&');
    if (amp >= 0)
        caption.insert(amp, '&'); // shows as "&"; a second one marks the accelerator
    return caption;
}

} // namespace

QList<PortalEntry> BuildPortalMenu(const QByteArray& channelsInf)
{
    QList<PortalEntry> top;
    // The path from the top level to the current parent, as indexes of submenu entries.
    QList<qsizetype> path;
    // Walks down from the top each time. Indexes are kept instead of pointers because appending to
    // a list may move its entries.
    const auto parent = [&]() -> QList<PortalEntry>& {
        QList<PortalEntry>* list = &top;
        for (const qsizetype i : path)
            list = &(*list)[i].Entries;
        return *list;
    };
    for (const QByteArray& raw : channelsInf.split('\n')) {
        const QString line = orvik::Ansi::decode(raw).trimmed();
        const QString lower = line.toLower();
        const bool menu = lower.startsWith(QLatin1String("<menu "));
        const bool item = lower.startsWith(QLatin1String("<item "));
        if (menu || item) {
            QList<PortalEntry>& list = parent();
            if (!list.isEmpty())
                list.append(PortalEntry{true});
            PortalEntry entry;
            entry.Submenu = menu;
            entry.Caption = MenuCaption(PortalAttribute(line, QStringLiteral("title")));
            if (item)
                entry.Href = PortalAttribute(line, QStringLiteral("href"));
            list.append(entry);
            // Taken after the append, so it is the index of the new submenu even when a separator
            // went in before it.
            if (menu)
                path.append(list.size() - 1);
        } else if (lower.startsWith(QLatin1String("</menu>"))) {
            // A surplus closing tag at the top level is ignored.
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    return top;
}

} // namespace hubdesk
