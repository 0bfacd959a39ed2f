#pragma once
// The plug-in host: local programs register on the main window's PluginServer under their
// PIDKeys, ask for the session and presence, drive a few of the client's windows, and
// exchange plug-in lines with the same plug-in on a buddy's machine over the peer link.
//
// Who may speak: only this machine connects (unless remote plug-ins are allowed, and then a
// remote connection may only "registerssl"); "register" also needs the connection to come
// from the local address. A plug-in speaks only under PIDKeys registered to its own
// connection, and "plugin.close" travels only between buddies whose plug-ins exchanged lines.
#include "pluginhooks.h"
#include "pluginline.h"

#include "workerjob.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

namespace platform {
class LineServer;
class LineSocket;
} // namespace platform

namespace hubdesk {

struct PeerExtensions;

// A plug-in's "geturl": one download on its own thread, into the file the plug-in named (found
// ignoring case there), with the default size and time bounds of every download.
class TGetUrl : public platform::WorkerJob {
    Q_OBJECT
public:
    QString Url;
    QString File;

protected:
    void Execute() override;
};

// Downloads of plug-ins at once; further "geturl"s wait their turn.
inline constexpr int PluginDownloadsAtOnce = 4;
// Lines a plug-in may send while it waits for its "<urldone>"; past them each further line is
// answered "<command.error>" and dropped.
inline constexpr int PluginHeldLines = 64;

// Whether an address is this machine's: loopback, one of its interfaces, or the local
// address the session knows.
bool IsOwnAddress(const QString& address);

class PluginHost : public QObject {
    Q_OBJECT
public:
    // The newest host is the one CurrentPluginHost() gives.
    explicit PluginHost(QObject* owner = nullptr);
    ~PluginHost() override;

    PluginHooks& Hooks() { return m_hooks; }

    // Takes over the PluginServer's lines and disconnections and decides at accept who may
    // connect. Listening is the owner's.
    void AttachPluginServer(platform::LineServer* server);
    // Fills the peer link's plug-in entries: lines to every plug-in, to one PIDKey, and the
    // copies of peer lines.
    void AttachPeerLink(PeerExtensions& extensions);

    // The session ends: every list is emptied and later events do nothing.
    void Close();

    // --- the lists ---
    // Plugins: the PIDKeys in order of registration.
    QStringList Plugins() const;
    QStringList EventPlugins() const { return m_eventPlugins; }
    bool IsRegistered(const QString& pidKey) const;

    // --- receiving ---
    void PluginServerLineReceived(platform::LineSocket* connection, const QByteArray& line);
    void PluginServerDisconnect(platform::LineSocket* connection);

    // Downloads of "geturl" running now, and those waiting for a place.
    int DownloadsRunning() const { return m_downloadsRunning; }
    int DownloadsWaiting() const { return int(m_urlQueue.size()); }

    // --- notifications ---
    // To every registered entry, in list order.
    void WriteToPlugins(const QByteArray& line);
    // To the entry registered under pidKey (the peer link's incoming plugin.* lines); false
    // when none takes it.
    bool WriteToPlugin(const QString& pidKey, const QByteArray& line);
    // "<message.event.data>" + the peer line to every subscribed PIDKey that is registered.
    void CopyToEventPlugins(const QByteArray& peerLine);

private:
    struct Entry {
        QString pidKey;
        QPointer<platform::LineSocket> connection;
        // Buddies (case-folded) this registration exchanged plug-in lines with.
        QSet<QString> exchanged;
    };

    // A connection whose "geturl" is under way: its later lines wait here, in order, until its
    // "<urldone>" has been written.
    struct Hold {
        bool waiting = false;       // a download is queued or running for it
        QString url;
        QString file;
        QByteArray done;            // the "<urldone>" line
        QPointer<TGetUrl> job;      // null while queued
        QList<QByteArray> lines;
    };

    void handleLine(platform::LineSocket* connection, const QByteArray& line);
    void startDownloads();
    void downloadEnded(TGetUrl* job);
    // Handles the held lines until none is left or another "geturl" waits.
    void releaseHeld(platform::LineSocket* connection);
    void dropDownloads();

    int indexOf(const QString& pidKey) const;
    Entry* ownEntry(platform::LineSocket* connection, const QString& pidKey);
    bool holdsEntries(platform::LineSocket* connection) const;
    platform::LineSocket* oldestUnregistered() const;
    void reply(const QPointer<platform::LineSocket>& connection, const QByteArray& line);
    void commandError(const QPointer<platform::LineSocket>& connection, const QByteArray& line);
    void run(platform::LineSocket* connection, const QByteArray& line, const PluginRequest& request);
    void getAddress(const QPointer<platform::LineSocket>& connection, const QString& name);
    void getUrl(const QPointer<platform::LineSocket>& connection, const PluginRequest& request);
    void sendPluginMsg(platform::LineSocket* connection, const QByteArray& line, const PluginRequest& request);
    void pluginStart(platform::LineSocket* connection, const QByteArray& line, const PluginRequest& request);
    void getPluginTable(platform::LineSocket* connection, const PluginRequest& request);
    void openChat(const QPointer<platform::LineSocket>& connection, const QString& name);
    void listReply(const QPointer<platform::LineSocket>& connection, PluginCommand command);
    void setAway(bool on);
    void registerLocal(platform::LineSocket* connection, const QString& pidKey);
    void registerRemote(platform::LineSocket* connection, const PluginRequest& request);
    // Registers pidKey to the connection with the reply tag + pidKey; false when it is held.
    bool addEntry(platform::LineSocket* connection, const QString& pidKey, const QByteArray& tag);

    PluginHooks m_hooks;
    QPointer<platform::LineServer> m_server;
    QList<Entry> m_plugins;
    QStringList m_eventPlugins;
    QHash<platform::LineSocket*, Hold> m_holds;
    QList<platform::LineSocket*> m_urlQueue; // waiting for a place, oldest first
    int m_downloadsRunning = 0;
    bool m_closed = false;
};

// The main window's host, or null when there is none.
PluginHost* CurrentPluginHost();

} // namespace hubdesk
