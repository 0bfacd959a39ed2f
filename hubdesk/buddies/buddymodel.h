#pragma once
// The buddy model of the main client: the buddy list and the contact files, and every operation
// that loads, creates, changes, blocks and removes entries, including the presence setter the
// peer link calls. It knows nothing of windows or session globals: the owner hands it the
// session values it needs, the socket operations, and the callbacks for what it announces.
#include "friendslist.h"
#include "offlinerewrite.h"
#include "peerconnections.h"
#include "tbuddy.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace hubdesk {

// The values of the signed-on user's session that the model reads.
struct BuddySession {
    QString loginName;     // LoginName
    QString userEmail;     // UserEmail
    QString userFolder;    // the per-user folder, holding the contact files
    QString programFolder; // the program folder, holding Channels.ini
};

// What the model asks of the line sockets; the peer link supplies it. Connections are the
// opaque objects kept in Tbuddy::Socket and PeerConnections.
class PeerSockets {
public:
    virtual ~PeerSockets() = default;
    virtual void close(QObject* connection) = 0;
    // The peer's address as dotted text, "?" when the socket layer cannot tell it.
    virtual QString peerAddress(QObject* connection) const = 0;
    // One line; the line layer appends CR LF and sends at once.
    virtual bool writeLine(QObject* connection, const QByteArray& line) = 0;
};

// What the model announces. Every callback may be left empty.
struct BuddyCallbacks {
    // NotifyLocalListeners: "<online>ann" and the like, for the chat windows and plug-ins.
    std::function<void(const QString& line)> notifyLocalListeners;
    // Repaints the buddy view (which sets LastBuddyIndex from the list).
    std::function<void()> repaint;
    // PlaySoundNo.
    std::function<void(int number)> playSound;
    // ShowPresenceStrip for a buddy going online or offline.
    std::function<void(const QString& name, bool online)> showPresenceStrip;
    // StartLogin: looks the named buddy up (all buddies for an empty name) and connects him.
    std::function<void(const QString& name)> startLogin;
    // Connected: the Internet connection is up.
    std::function<bool()> isConnected;
    // The buddy view's chosen buddy becomes none (its record is about to be freed).
    std::function<void()> clearSelection;
};

class BuddyModel {
public:
    explicit BuddyModel(const BuddySession& session = {}, PeerSockets* sockets = nullptr);
    BuddyModel(const BuddyModel&) = delete;
    BuddyModel& operator=(const BuddyModel&) = delete;

    const BuddySession& session() const { return m_session; }
    void setSession(const BuddySession& session) { m_session = session; }
    void setSockets(PeerSockets* sockets) { m_sockets = sockets; }
    BuddyCallbacks& callbacks() { return m_callbacks; }

    FriendsListBox& FriendsList() { return m_list; }
    const FriendsListBox& FriendsList() const { return m_list; }
    PeerConnections& Connections() { return m_connections; }
    const PeerConnections& Connections() const { return m_connections; }
    int LastBuddyIndex() const { return m_list.lastBuddyIndex(); }

    // The path of name's contact file; empty for a name that cannot be a file name.
    QString ContactPath(const QString& name) const;

    // Builds (fresh) or updates the list from the contact files of the user's folder. A fresh
    // load lists every buddy offline and sets online=0 in the files that say otherwise, most
    // of them after it returns (OfflineRewrite).
    void LoadBuddies(bool fresh);
    OfflineRewrite& OfflineFiles() { return m_offlineFiles; }
    Tbuddy* FindBuddy(const QString& name) const { return m_list.find(name); }

    bool ReadIsGroup(const QString& name) const;
    bool ReadBlocked(const QString& name) const;
    bool ReadIgnoreMessages(const QString& name) const;
    QString ReadDirectConnect(const QString& name) const;
    QString ReadGroupMembers(const QString& name) const;

    bool IsBuddyOnline(const QString& name) const;
    bool IsBuddyAway(const QString& name) const;

    // Marks a buddy online on a connection, or offline. A name that is not listed and comes
    // online gets a contact file and an entry, but only when it is a valid user name.
    void SetBuddyPresence(const QString& name, const QString& email, QObject* connection, bool online);
    void SetBuddyAway(const QString& name, bool away, const QString& text);
    // Creates a buddy or group from a template (Name, Email, IsGroup); false for a name the
    // user-name rule refuses, when nothing is written.
    bool AddBuddy(const Tbuddy& templ);
    // Removes a buddy or group; ask shows the confirmation box first. False when the user
    // said no. A name that is not listed loses only its contact file, and only when it is a
    // valid user name.
    bool DeleteBuddy(const QString& name, bool ask);
    void BlockBuddy(Tbuddy* entry);
    void UnblockBuddy(Tbuddy* entry);
    // Opens the mail handler with "mailto:" and the buddy's e-mail.
    void EmailBuddy(const QString& name);
    // Channels.ini [settings] Iselected := the name, trimmed.
    void RememberSelectedBuddy(const QString& name);

    // The connection of a listed, online buddy; null otherwise.
    QObject* GetBuddySocket(const QString& name) const;
    // [command, LoginName, UserEmail, b] to a listed, online buddy.
    bool SendPeerLine(const QString& buddy, const QString& command, const QString& b);
    // [command, LoginName, a, b] to one listed, online buddy, or with toAll to every online one.
    void SendPeerCommand(const QString& buddy, const QString& command, const QString& a, bool toAll,
                         const QString& b);

private:
    void notify(const QString& line) const;
    void repaint() const;
    void closeConnection(QObject* connection) const;
    void setBlockedOne(Tbuddy* entry, bool blocked);

    BuddySession m_session;
    PeerSockets* m_sockets;
    BuddyCallbacks m_callbacks;
    FriendsListBox m_list;
    PeerConnections m_connections;
    // Last: it stops before the rest is gone.
    OfflineRewrite m_offlineFiles;
};

// The text of the delete confirmation box.
QString DeleteBuddyQuestion(const QString& name);

} // namespace hubdesk
