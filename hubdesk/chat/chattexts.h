#pragma once
// The RTF texts that travel between chat windows: the texts the client composes itself, the
// fixed frame of a translated text, the sender's name put into a typed text and read back out,
// and the in-band markers. Every name and text put into RTF here is escaped, so a name can
// never change the RTF around it.
#include <QByteArray>
#include <QString>

namespace hubdesk {

// The first characters of an RTF text to show.
inline constexpr const char* ChatRtfStart = "{\\rtf1\\ansi\\";
// Markers at the start of a chat line's data field.
inline constexpr char MarkerMember = char(0xFC);  // a person is in the conference
inline constexpr char MarkerLeft = char(0xFD);    // a person left, or a window was closed
inline constexpr char MarkerJoined = char(0xFA);  // a person joined
// The key of the user's own conference window.
inline const QString OwnConferenceKey = QStringLiteral("Conference*");

enum class ChatNotice {
    Invitation,        // "<inviter> invites you to join this conference"
    Joined,            // "   <name> has joined this conference"
    Left,              // "   <name> has left this conference"
    ConferenceClosed,  // "   Conference hosted by <name> has been closed."
    PartnerGone,       // "   <NAME> is no longer online."
    WindowClosed,      // "<NAME>'S chat window is closed."
    Refusal,           // "***Sorry <name> is unavailable to chat at this time."
};

// One composed text: the frame's header, the bold part with the name, the plain part.
QByteArray ComposeChatText(ChatNotice notice, const QString& name);

// The fixed frame of a translated text, the sender's login name in bold.
QByteArray BuildChatRtf(const QString& loginName, const QString& text);

// The sender's name in bold, inserted right after the first "\pard" of a typed text (after
// its fifth character when it has none).
QByteArray InsertSenderName(const QByteArray& rtf, const QString& loginName);

// The sender's name inside a chat text: from six positions after the first "b\cf0" up to the
// first ":" of the whole text, unescaped.
QString ExtractChatSender(const QByteArray& rtf);

// The word a window's closing sends: "chatclose" for a one-to-one key, "conferenceleave" for a
// guest's (a key ending in "*"), "conferenceclose" for the own conference.
QString ChatCloseKind(const QString& key);

// Whether a line is an RTF text to show.
bool IsChatRtf(const QByteArray& line);

// A typed text's RTF with blanks and control characters trimmed at both ends.
QByteArray TrimRtf(const QByteArray& rtf);

// RTF made fit for a peer line's data field: no CR or LF, every double quote the byte 0xEF.
QByteArray EscapeRtfForPeerLine(const QByteArray& rtf);
// Undone before a text is shown: every 0xEF a double quote again.
QByteArray UnescapeRtfFromPeerLine(const QByteArray& rtf);

} // namespace hubdesk
