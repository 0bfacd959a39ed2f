/*
 * Builds the RTF that chat windows show and send by joining byte strings around escaped names and
 * texts, and reads such texts back. partsOf supplies the pieces of a notice and ComposeChatText
 * joins them. InsertSenderName and ExtractChatSender are a pair: one writes the name after "\b\cf0
 * " and ends it with a colon, the other finds it by the same marks. Nothing is kept between calls.
 */
#include "chattexts.h"

#include "buddies/peerline.h"

#include "chatrtf.h"

namespace hubdesk {
namespace {

struct Parts {
    const char* bold;
    const char* plain;
    bool upper;
    const char* afterName;
};

Parts partsOf(ChatNotice notice)
{
    switch (notice) {
    case ChatNotice::Invitation:
        return {"\\deflang1033\\pard\\plain\\f2\\fs20\\cf0\\b ",
                "\\plain\\f2\\fs20\\cf0 invites you to join this conference\\par }", false, " "};
    case ChatNotice::Joined:
        return {"\\deflang1033\\pard\\plain\\f2\\fs20\\cf0\\b    ",
                "\\plain\\f2\\fs20\\cf0 has joined this conference\\par }}", false, " "};
    case ChatNotice::Left:
        return {"\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b    ",
                "\\plain\\f2\\fs20\\cf1 has left this conference\\par }", false, " "};
    case ChatNotice::ConferenceClosed:
        return {"\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b    Conference hosted by ",
                "\\plain\\f2\\fs20\\cf1 has been closed.\\par }", false, " "};
    case ChatNotice::PartnerGone:
        return {"\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b    ",
                "\\plain\\f2\\fs20\\cf1 is no longer online.\\par }", true, " "};
    case ChatNotice::WindowClosed:
        return {"\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b ",
                "\\plain\\f2\\fs20\\cf1 chat window is closed.\\par }", true, "'S "};
    case ChatNotice::Refusal:
        return {"\\deflang1033\\pard\\plain\\f2\\fs22\\cf1\\b ***Sorry ",
                "\\plain\\f2\\fs22\\cf1 is unavailable to chat at this time.\\par }", false, " "};
    }
    // Reached only by a value outside the enumerators; the composed text is then the header and
    // the escaped name alone.
    return {"", "", false, ""};
}

} // namespace

QByteArray ComposeChatText(ChatNotice notice, const QString& name)
{
    const Parts p = partsOf(notice);
    // Capitals come before escaping, because afterwards they would change the letters of an escape
    // as well. For WindowClosed and "bob" the bold part reads "BOB'S ".
    return platform::ChatRtfHeader() + p.bold + platform::EscapeRtfText(p.upper ? name.toUpper() : name)
           + p.afterName + p.plain;
}

QByteArray BuildChatRtf(const QString& loginName, const QString& text)
{
    return platform::ChatRtfHeader() + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b "
           + platform::EscapeRtfText(loginName) + ": " + char(0x86) + ' '
           + "\\plain\\f2\\fs20\\cf1 " + platform::EscapeRtfText(text) + "\\par }";
}

QByteArray InsertSenderName(const QByteArray& rtf, const QString& loginName)
{
    // Counted from 1: p is where "\pard" starts (0 without one) and k = p + 5 the character
    // right after it, which ends the head and begins the tail. In a rich edit's RTF that is
    // the backslash of the next word, so the insertion completes a word of its own.
    const qsizetype at = rtf.indexOf("\\pard");
    const qsizetype p = at < 0 ? 0 : at + 1;
    const qsizetype k = p + 5;
    // With "\pard" at offset 30, p is 31 and k is 36: head holds offsets 0 to 35 and tail starts
    // at 35. The character at 35 is thus in both, once to open "\plain" and once for its own word.
    const QByteArray head = rtf.left(k);
    const QByteArray tail = k >= 1 ? rtf.mid(k - 1) : rtf;
    return head + "plain\\f2\\fs20\\b\\cf0 " + platform::EscapeRtfText(loginName) + ": " + tail;
}

QString ExtractChatSender(const QByteArray& rtf)
{
    // Counted from 1, as the rule reads: from p + 6 up to the character before the first ":".
    const qsizetype at = rtf.indexOf("b\\cf0");
    const qsizetype p = at < 0 ? 0 : at + 1;
    const qsizetype colon = rtf.indexOf(':');
    const qsizetype from = p + 6;
    const qsizetype c = colon < 0 ? 0 : colon + 1;
    // No colon, or one right where the name should start, gives an empty name and keeps the length
    // below from going negative.
    if (c <= from)
        return QString();
    return platform::UnescapeRtfText(rtf.mid(from - 1, c - from));
}

QString ChatCloseKind(const QString& key)
{
    // Tested first because the own key ends in "*" too and would otherwise count as a guest's.
    if (key == OwnConferenceKey)
        return QStringLiteral("conferenceclose");
    if (key.endsWith('*'))
        return QStringLiteral("conferenceleave");
    return QStringLiteral("chatclose");
}

bool IsChatRtf(const QByteArray& line)
{
    return line.startsWith(ChatRtfStart);
}

QByteArray TrimRtf(const QByteArray& rtf)
{
    qsizetype from = 0;
    qsizetype to = rtf.size();
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // trimmed as blanks.
    while (from < to && static_cast<unsigned char>(rtf[from]) <= 0x20)
        ++from;
    while (to > from && static_cast<unsigned char>(rtf[to - 1]) <= 0x20)
        --to;
    return rtf.mid(from, to - from);
}

QByteArray EscapeRtfForPeerLine(const QByteArray& rtf)
{
    QByteArray out = rtf;
    // RTF readers ignore raw line breaks, so dropping them loses nothing, while one left in would
    // end the peer line early.
    out.replace('\r', QByteArray());
    out.replace('\n', QByteArray());
    return EscapeChatText(out);
}

QByteArray UnescapeRtfFromPeerLine(const QByteArray& rtf)
{
    return UnescapeChatText(rtf);
}

} // namespace hubdesk
