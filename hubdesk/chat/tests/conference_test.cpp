// bob hosts a conference through his real peer link; his guests ann and carol (and dave, whom
// he never invites) are raw TCP peers on loopback that speak the wire by hand.
#include "../../buddies/tests/peertestkit.h"

#include "chat/chatroom.h"
#include "chat/chattexts.h"
#include "chat/chatwindows.h"
#include "chat/tform14.h"

#include "session/sessionstate.h"

#include "ansi.h"
#include "chatrtf.h"
#include "linesocket.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using namespace hubdesk;
using namespace peertest;

namespace {

QString text(const QByteArray& bytes)
{
    return orvik::Ansi::decode(bytes);
}

class Conference : public PeerFixture {
protected:
    QObject owner; // the main window the chat windows belong to

    void SetUp() override
    {
        ChatWindows().Clear();
        // The fixture's recorder gives way to the real windows.
        ConnectChatWindows(&owner, *link);
    }

    void TearDown() override
    {
        QList<QPointer<TForm14>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* chat = qobject_cast<TForm14*>(w))
                windows << chat;
        for (const QPointer<TForm14>& w : windows)
            delete w.data();
        ChatWindows().Clear();
        ChatWindowHooks() = ChatHooks();
    }

    static QByteArray wire(const char* command, const QString& a, const QByteArray& b)
    {
        return BuildPeerLine(QByteArray(command), QByteArray("bob"), orvik::Ansi::encode(a), b);
    }

    void invite(TForm14* host, const QString& name)
    {
        for (QAction* item : host->InviteMenu->actions())
            if (item->data().toString() == name)
                return host->InviteMenuClick(item);
        ADD_FAILURE() << "no Invite entry for " << name.toStdString();
    }
};

} // namespace

TEST_F(Conference, TheHostIsTheHubOfItsGuests)
{
    for (const char* name : {"ann", "carol", "dave"})
        addContact(name);
    auto ann = online("ann");
    auto carol = online("carol");
    auto dave = online("dave");

    TForm14* host = OpenChatWindow(OwnConferenceKey);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->InviteNames(), (QStringList{"ann", "carol", "dave"}));
    EXPECT_EQ(host->Persons(), QStringList{"bob (Host)"});

    // The invitation, then ann's join: she hears of it and gets the member list.
    invite(host, "ann");
    EXPECT_EQ(ann->readLine(), wire("conferenceopen", "ann", EscapeRtfForPeerLine(ComposeChatText(ChatNotice::Invitation, "bob"))));
    ann->send(line("conference", "ann", "bob*", Byte(0xFA) + "ann"));
    EXPECT_EQ(ann->readLine(), wire("conferencehost", "ann", "\xFA" "ann"));
    EXPECT_EQ(ann->readLine(), wire("conferencehost", "ann", "\xFC" "ann"));
    EXPECT_EQ(ann->readLine(), wire("conferencehost", "ann", "\xFC" "bob (Host)"));
    EXPECT_EQ(host->Persons(), (QStringList{"ann", "bob (Host)"}));

    invite(host, "carol");
    EXPECT_TRUE(carol->readLine().has_value());
    carol->send(line("conference", "carol", "bob*", Byte(0xFA) + "carol"));
    EXPECT_EQ(ann->readLine(), wire("conferencehost", "ann", "\xFA" "carol"));
    EXPECT_EQ(carol->readLine(), wire("conferencehost", "carol", "\xFA" "carol"));
    for (const char* member : {"\xFC" "ann", "\xFC" "bob (Host)", "\xFC" "carol"})
        EXPECT_EQ(carol->readLine(), wire("conferencehost", "carol", member));

    // dave was never invited here: his join is not taken.
    dave->send(line("conference", "dave", "bob*", Byte(0xFA) + "dave"));
    ASSERT_TRUE(drain(*dave, "dave"));
    EXPECT_EQ(host->Persons(), (QStringList{"ann", "bob (Host)", "carol"}));

    // ann's text reaches carol unchanged as the host's, never back to ann.
    const QByteArray said = EscapeRtfForPeerLine(InsertSenderName(
        platform::ChatRtfHeader() + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0 say \"hi\"\\par }", "ann"));
    ann->send(line("conference", "ann", "bob*", text(said)));
    EXPECT_EQ(carol->readLine(), wire("conferencehost", "carol", said));
    EXPECT_TRUE(ann->silentFor(200));
    EXPECT_TRUE(host->Memo2->toPlainText().contains("ann: say \"hi\""));

    // carol leaves: ann hears of it.
    carol->send(line("conferenceleave", "carol", "carol@example.org", "bob*"));
    EXPECT_EQ(ann->readLine(), wire("conferencehost", "ann", "\xFD" "carol"));
    EXPECT_EQ(host->Persons(), (QStringList{"ann", "bob (Host)"}));
    EXPECT_TRUE(host->Memo2->toPlainText().contains("   carol has left this conference"));

    // The host closes: every online buddy gets the closing, and "button.conf" may open anew.
    host->close();
    const QByteArray closing = BuildPeerLine(QString("conferenceclose"), QString("bob"), UserEmail, OwnConferenceKey);
    EXPECT_EQ(ann->readLine(), closing);
    EXPECT_EQ(carol->readLine(), closing);
    EXPECT_EQ(dave->readLine(), closing);
    EXPECT_FALSE(ChatWindows().Contains(OwnConferenceKey));
}

TEST_F(Conference, AGuestWindowFollowsItsHost)
{
    addContact("ann");
    auto ann = online("ann");
    // Accepting ann's invitation opens her conference here, which announces bob to her.
    TForm14* guest = OpenChatWindow("ann*", ComposeChatText(ChatNotice::Invitation, "ann"));
    ASSERT_TRUE(guest);
    EXPECT_EQ(ann->readLine(), wire("conference", "ann*", "\xFA" "bob"));
    EXPECT_TRUE(guest->Memo2->toPlainText().startsWith("ann invites you to join this conference"));
    // A second invitation while the window is open is answered at once.
    ann->send(line("conferenceopen", "ann", "bob", text(ComposeChatText(ChatNotice::Invitation, "ann"))));
    EXPECT_EQ(ann->readLine(), BuildPeerLine(QString("conference"), QString("bob"), QString("ann"),
                                             QString(QChar(0xFA)) + "bob"));

    for (const char* m : {"\xFC" "ann (Host)", "\xFC" "bob"})
        ann->send(line("conferencehost", "ann", "bob", text(m)));
    ASSERT_TRUE(drain(*ann, "ann"));
    EXPECT_EQ(guest->Persons(), (QStringList{"ann (Host)", "bob"}));
    // A status marker from the host is not taken: presence comes from this client only.
    ann->send(line("conferencehost", "ann", "bob", "<offline>bob"));
    ASSERT_TRUE(drain(*ann, "ann"));
    EXPECT_EQ(guest->Persons(), (QStringList{"ann (Host)", "bob"}));

    ann->send(line("conferenceclose", "ann", "ann@example.org", OwnConferenceKey));
    ASSERT_TRUE(drain(*ann, "ann"));
    EXPECT_TRUE(guest->Persons().isEmpty());
    EXPECT_TRUE(guest->Memo2->toPlainText().contains("   Conference hosted by ann (Host) has been closed."));

    // Leaving goes to every online buddy.
    guest->close();
    EXPECT_EQ(ann->readLine(), BuildPeerLine(QString("conferenceleave"), QString("bob"), UserEmail, QString("ann*")));
}

TEST_F(Conference, ClosingARoomWindowWritesNoPeerLine)
{
    // A room's key is its URL; one holding "*" reads like a guest's conference key.
    addContact("ann");
    auto ann = online("ann");
    for (const QString& url : {QStringLiteral("orvik:chatroom?name=Stars*&server=127.0.0.1"),
                              QStringLiteral("orvik:chatroom?name=ann")}) {
        TForm14* room = OpenChatWindow(url, QByteArray(1, char(0xB6)) + "onsite:" + orvik::Ansi::encode(url), ChatRole::Room);
        ASSERT_TRUE(room);
        EXPECT_TRUE(room->IsRoom());
        room->close();
        EXPECT_FALSE(ChatWindows().Contains(url));
        EXPECT_TRUE(ann->silentFor(200)) << url.toStdString();
    }
    // A one-to-one window still says it closed.
    TForm14* chat = OpenChatWindow("ann");
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->IsRoom());
    chat->close();
    EXPECT_EQ(ann->readLine(), BuildPeerLine(QString("chatclose"), QString("bob"), UserEmail, QString("ann")));
}

TEST_F(Conference, ABuddysTextMarkedAsARoomOpensHisChatAndConnectsNowhere)
{
    // A listed buddy's chat text, as Accept hands it on, naming a chat server of his choice.
    ChatRoom::InstallHooks();
    platform::LineServer trap;
    int calls = 0;
    QObject::connect(&trap, &platform::LineServer::newConnection, [&calls] { ++calls; });
    ASSERT_TRUE(trap.listen("127.0.0.1"));
    const QByteArray room = QByteArray(1, char(0xB6)) + "onsite:orvik:chatroom?server=127.0.0.1&port="
                            + QByteArray::number(trap.port()) + "&name=Trap";
    addContact("ann");
    auto ann = online("ann");
    struct Case {
        const char* name;
        QByteArray text;
        bool shown; // an RTF text is shown, as any buddy's
    };
    const Case cases[] = {
        {"in a chat text", "{\\rtf1\\ansi\\deff0 \\b ann: \\plain come in " + room + "}", true},
        {"alone", room, false},
    };
    for (const Case& c : cases) {
        TForm14* chat = OpenChatWindow("ann", c.text);
        ASSERT_TRUE(chat) << c.name;
        EXPECT_FALSE(chat->IsRoom()) << c.name;
        EXPECT_FALSE(chat->RoomMode) << c.name;
        EXPECT_EQ(ChatRoom::Of(chat), nullptr) << c.name;
        EXPECT_EQ(chat->windowTitle(), "ann - Orvik") << c.name;
        EXPECT_EQ(chat->Memo2->toPlainText().contains("ann: come in"), c.shown) << c.name;
        // Closed as every chat is: he hears of it.
        chat->close();
        EXPECT_EQ(ann->readLine(), BuildPeerLine(QString("chatclose"), QString("bob"), UserEmail, QString("ann"))) << c.name;
    }
    EXPECT_EQ(calls, 0);
}
