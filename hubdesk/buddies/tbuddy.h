#pragma once
// One contact of the signed-on user: a buddy or a buddy group, with his presence. The list
// (FriendsListBox) owns every record; the buddy view, the peer link and the dialogs read and
// set the fields directly.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

namespace hubdesk {

// A colour as the settings files write it: $00BBGGRR, blue in the high byte.
using TColor = quint32;

// Font style bits of a painted row.
enum TFontStyle : quint8 {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// At most this many characters in AwayText, Address and DirectConnect.
inline constexpr qsizetype BuddyShortText = 255;

class Tbuddy {
public:
    // The outgoing peer-link client (a platform::LineClient), created by the first connect.
    QPointer<QObject> Client;
    // The connection (a platform::LineSocket) every line to this buddy is written on.
    QPointer<QObject> Socket;
    int TextLeft = 0;
    int TextTop = 0;
    QString FontName;
    quint8 FontSize = 0;
    QString Name;
    bool IsGroup = false;
    // Only carried by a template handed to AddBuddy.
    QString Email;
    TColor TextColor = 0;
    quint8 FontStyle = 0;
    qint16 LineHeight = 0;
    // Presence countdown in seconds: 30 while connecting, 300 while online, 0 when offline.
    quint16 KeepAlive = 0;
    bool Online = false;
    bool Away = false;
    bool IgnoreMessages = false;
    QString AwayText;
    bool Blocked = false;
    bool Connecting = false;
    bool ChatPending = false;
    bool ConferencePending = false;
    QString Address;
    QString DirectConnect;
};

} // namespace hubdesk
