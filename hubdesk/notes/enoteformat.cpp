/*
 * Converts an eNote's text, link and file name between their forms, without state shared between
 * calls. A note bound for the notes host goes through EscapeENoteText, then NotesHostText, then
 * NoteInRequest. A fetch's reply comes back through ParseGetNotesReply, which restores the
 * ampersands but leaves the other escapes for UnescapeENoteText to undo at display.
 */
#include "enoteformat.h"

#include "buddies/peerline.h"

#include "ansi.h"
#include "splitlines.h"
#include "usdates.h"

#include <QUrl>

namespace hubdesk {

namespace {

// The notes host splits its query at "&" and decodes "%XX": both must reach it encoded.
QString QueryValue(const QString& value)
{
    // One pass over the characters keeps the "%" of an added "%26" from being encoded again: "5% &
    // up" becomes "5%25 %26 up".
    QString out;
    out.reserve(value.size());
    for (const QChar c : TrimText(value)) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("%26");
        else
            out += c;
    }
    return out;
}

} // namespace

QString TrimText(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

QString EscapeENoteText(const QString& text)
{
    // EscapeNoteText works on code page bytes, hence the way there and back through Ansi.
    return orvik::Ansi::decode(EscapeNoteText(orvik::Ansi::encode(text)));
}

QString NotesHostText(const QString& escaped)
{
    QString out = escaped;
    out.replace(QLatin1Char('&'), QChar(NoteHostAmpersand));
    return out;
}

QString FromNotesHostText(const QString& text)
{
    QString out = text;
    out.replace(QChar(NoteHostAmpersand), QLatin1Char('&'));
    return out;
}

QString UnescapeENoteText(const QString& escaped)
{
    QString out = orvik::Ansi::decode(UnescapeNoteText(orvik::Ansi::encode(escaped)));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString NoteLinkField(const QString& link, const QDateTime& now)
{
    return link + QChar(NoteFieldMark) + orvik::DateTimeText(now);
}

QString LinkOfField(const QString& linkField)
{
    const qsizetype mark = linkField.indexOf(QChar(NoteFieldMark));
    // A field without the mark is all link and has no time.
    return mark < 0 ? linkField : linkField.left(mark);
}

QString TimeOfField(const QString& linkField)
{
    const qsizetype mark = linkField.indexOf(QChar(NoteFieldMark));
    return mark < 0 ? QString() : linkField.mid(mark + 1);
}

bool IsOpenableNoteLink(const QString& link)
{
    const QUrl url(TrimText(link), QUrl::TolerantMode);
    // The host test also refuses NoLink: "x" parses as a bare path.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return url.userInfo().isEmpty();
}

QString NoteInRequest(const QString& to, const QString& from, const QString& text, const QString& linkField)
{
    // The mark inside linkField passes through QueryValue unchanged.
    return QStringLiteral("/notein.asp?to=") + QueryValue(to) + QStringLiteral("&From=") + QueryValue(from)
           + QStringLiteral("&message=") + QueryValue(text) + QStringLiteral("&Link=") + QueryValue(linkField);
}

QString GetNotesRequest(const QString& userId, const QString& scrambledPassword)
{
    return QStringLiteral("/getnotes.asp?UserID=") + QueryValue(userId) + QStringLiteral("&Password=")
           + QueryValue(scrambledPassword);
}

QList<FetchedNote> ParseGetNotesReply(const QByteArray& reply)
{
    QList<FetchedNote> notes;
    const QList<QByteArray> lines = orvik::SplitLines(reply);
    // The last line closes the reply and is no note.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = orvik::Ansi::decode(lines[i]);
        const qsizetype first = line.indexOf(QChar(NoteFieldMark));
        // A line without the mark has no from and is skipped.
        const QString from = first < 0 ? QString() : TrimText(line.left(first));
        if (from.isEmpty())
            continue;
        // A non-empty from means the mark was found, so first is not -1 here.
        const QString rest = line.mid(first + 1);
        const qsizetype second = rest.indexOf(QChar(NoteFieldMark));
        FetchedNote note;
        note.from = from;
        note.message = TrimText(FromNotesHostText(second < 0 ? rest : rest.left(second)));
        // Only the first two marks split the line, so the link field keeps its own mark and time;
        // without a second mark the rest is all message.
        note.linkField = second < 0 ? QString() : TrimText(rest.mid(second + 1));
        notes.append(note);
    }
    return notes;
}

QString NoteTimeStamp(const QDateTime& now)
{
    QString stamp = orvik::DateTimeText(now);
    static const QString dropped = QStringLiteral("/ :APM");
    // "3/7/2026 3:04:05 PM" becomes "37202630405". Different times can give the same stamp (1/11
    // and 11/1), so FreeNoteName still tests whether a name is taken.
    stamp.removeIf([](QChar c) { return dropped.contains(c); });
    return stamp;
}

QString NoteFileName(const QString& from, const QDateTime& now, int random)
{
    // FreeNoteName chops four characters to insert a longer number, so the ending must keep that
    // length.
    return from + QLatin1Char('_') + NoteTimeStamp(now) + QString::number(random) + QStringLiteral(".txt");
}

QString ScrambleNoteText(const QString& text)
{
    // The leading "#" alone picks the direction and is never shifted itself: "bcd" becomes "#abc",
    // and "#abc" becomes "bcd" again.
    const bool scrambled = text.startsWith(QLatin1Char('#'));
    QByteArray bytes = orvik::Ansi::encode(scrambled ? text.mid(1) : text);
    for (char& b : bytes)
        b = char(quint8(quint8(b) + (scrambled ? 1 : -1)));
    const QString shifted = orvik::Ansi::decode(bytes);
    return scrambled ? shifted : QLatin1Char('#') + shifted;
}

} // namespace hubdesk
