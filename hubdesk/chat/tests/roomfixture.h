#pragma once
// A chat fixture with the room hooks installed and a scripted chat server on loopback: the
// test reads what the room window sends and writes the server's lines itself.
#include "chatfixture.h"

#include "chat/chatroom.h"

#include "linesocket.h"
#include "workslices.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace hubdesk::chattest {

inline QByteArray RoomStart(const QString& url)
{
    return QByteArray(1, char(0xB6)) + OnsiteMark + orvik::Ansi::encode(url);
}

class RoomFixture : public ChatFixture {
protected:
    platform::LineServer server;
    QList<QByteArray> got;
    QPointer<platform::LineSocket> peer;
    bool peerGone = false;

    void SetUp() override
    {
        ChatFixture::SetUp();
        ChatRoom::InstallHooks();
        server.setBufferSize(RoomBufferSize);
        QObject::connect(&server, &platform::LineServer::newConnection, [this](platform::LineSocket* s) { peer = s; });
        QObject::connect(&server, &platform::LineServer::lineReceived,
                         [this](platform::LineSocket*, const QByteArray& line) { got.append(line); });
        QObject::connect(&server, &platform::LineServer::disconnected, [this](platform::LineSocket*) { peerGone = true; });
        ASSERT_TRUE(server.listen("127.0.0.1"));
    }

    QString url(const QString& rest = QStringLiteral("&name=Lobby")) const
    {
        return QStringLiteral("orvik:chatroom?server=127.0.0.1&port=%1").arg(server.port()) + rest;
    }

    // As the chat-room starter opens it.
    TForm14* openRoom(const QString& u) { return open(u, RoomStart(u), ChatRole::Room); }

    // Waits until the server has received n lines; returns them and forgets them.
    QList<QByteArray> take(int n)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.size() >= n; }, 5000)) << "got " << got.size() << " of " << n;
        QList<QByteArray> lines = got.mid(0, n);
        got.remove(0, std::min<qsizetype>(n, got.size()));
        return lines;
    }

    void say(const QByteArray& line)
    {
        ASSERT_TRUE(peer);
        peer->writeLine(line);
    }

    // Every room window has handled all it received.
    static bool settled()
    {
        for (const QString& key : ChatWindows().Keys()) {
            const ChatRoom* room = ChatRoom::Of(ChatWindows().Find(key));
            if (room && (room->Backlog() > 0 || room->Draining()->queued()))
                return false;
        }
        return true;
    }

    // Says the lines, then a PING, and waits for its PONG (every line before it has come in;
    // a PING is answered as it comes) and for the room to handle them.
    void sayAll(const QList<QByteArray>& lines)
    {
        for (const QByteArray& l : lines)
            say(l);
        say("PING :sync");
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.contains("PONG :sync"); }, 5000));
        got.removeAll("PONG :sync");
        EXPECT_TRUE(QTest::qWaitFor(settled, 5000));
    }

    // Opens the room, takes the registration and brings the window into #lobby with bob (an
    // operator) beside it.
    TForm14* joinedRoom()
    {
        TForm14* w = openRoom(url());
        take(3);
        sayAll({":irc.test 001 orvik_user :Welcome", ":irc.test 376 orvik_user :End of MOTD command"});
        EXPECT_EQ(take(1), QList<QByteArray>{"join #lobby"});
        sayAll({":orvik_user!~o@h JOIN :#lobby", ":irc.test 353 orvik_user = #lobby :orvik_user @bob",
                ":irc.test 366 orvik_user #lobby :End of NAMES list"});
        return w;
    }
};

} // namespace hubdesk::chattest
