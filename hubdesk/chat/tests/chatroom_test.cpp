/*
 * Checks the room window line by line against a scripted IRC server inside the test. The fixture's
 * say and sayAll play the server's part, while take and got give the lines the window sent. Some
 * tests skip the socket and emit lineReceived themselves, which fills the backlog before the event
 * loop can handle any of it. Others replace the clock, so that the work done per turn can be
 * counted instead of timed. Tests that need a room already entered start from joinedRoom, which
 * leaves "@bob" and "orvik_user" in the persons list.
 */
#include "roomfixture.h"

#include "chat/roomline.h"
#include "session/mainwindowview.h"

#include "clock.h"
#include "turns.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRegularExpression>

using namespace hubdesk;
using namespace hubdesk::chattest;

namespace {

// What the window sends to register when the user has no alias; the password is the fixture's
// UserEmail.
const QList<QByteArray> kDefaultLogin = {"PASS ann@example.org", "NICK orvik_user", "USER orvik_user X Y: orvik_user"};

// The main window's status line as the on-site job uses it.
class StatusLine : public MainWindowView {
public:
    // Only the two calls that the opening of a room makes are recorded, so the tests can compare
    // their order. The other overrides do nothing or give fixed sizes.
    QStringList calls;
    void LockMainWindow() override {}
    void UnlockMainWindow() override {}
    void UpdateStatusLine() override { calls << "UpdateStatusLine"; }
    void SetChannelName(const QString&) override {}
    void SetStatusText(const QString& text) override { calls << "Status " + text; }
    void SetStatusColor(const QColor&) override {}
    void ClearSearchBox() override {}
    void ClearPeerConnections() override {}
    void ClearChatWindows() override {}
    int WindowLeft() const override { return 0; }
    int ScreenWidth() const override { return 1024; }
    void MoveWindowLeft(int) override {}
};

} // namespace

using ChatRoomWindow = RoomFixture;

TEST_F(ChatRoomWindow, RegistersJoinsAfterTheMotdAndShowsTheRoom)
{
    const QString u = url();
    StatusLine status;
    // The view is a local object, so the pointer is set back to null below, before the object
    // goes.
    SetForm1View(&status);
    OnsiteRunning = false;
    OpenChatRoom(u);
    EXPECT_TRUE(OnsiteRunning);
    EXPECT_EQ(status.calls, QStringList{"Status One Moment"});
    OpenChatRoom(url("&name=Other")); // dropped while the first one runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OnsiteRunning; }, 5000));
    EXPECT_EQ(status.calls, (QStringList{"Status One Moment", "UpdateStatusLine"}));
    SetForm1View(nullptr);
    // One key only: the second request left no window and was not kept for later either.
    EXPECT_EQ(ChatWindows().Keys(), QStringList{u});
    TForm14* w = ChatWindows().Find(u);
    ASSERT_TRUE(w);

    EXPECT_TRUE(w->RoomMode);
    EXPECT_EQ(w->windowTitle(), "Orvik Onsite");
    EXPECT_EQ(w->StatusText(), "Connecting...");
    EXPECT_EQ(w->size(), QSize(474, 380));
    EXPECT_TRUE(w->RoomsMenu->menuAction()->isVisible());
    EXPECT_TRUE(w->Panel1->isVisible());
    EXPECT_TRUE(w->ListPanel->isVisible());
    for (QWidget* b : {static_cast<QWidget*>(w->ComboBox1), static_cast<QWidget*>(w->SpeedButton1),
                       static_cast<QWidget*>(w->SpeedButton5), static_cast<QWidget*>(w->SpeedButton8)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Registration goes out on connecting, before the server has said anything.
    EXPECT_EQ(take(3), kDefaultLogin);

    sayAll({":irc.test 001 orvik_user :Welcome", ":irc.test 375 orvik_user :- MOTD", ":irc.test 376 orvik_user :End"});
    // The join waits for 376, the end of the message of the day, and none of that message reaches
    // the transcript.
    EXPECT_EQ(take(1), QList<QByteArray>{"join #lobby"});
    EXPECT_EQ(transcript(w), "");
    sayAll({":orvik_user!~o@h JOIN :#lobby", ":irc.test 332 orvik_user #lobby :Talk {here}",
            ":irc.test 353 orvik_user = #lobby :orvik_user  @bob ",
            ":irc.test 366 orvik_user #lobby :End of NAMES list"});
    EXPECT_EQ(w->windowTitle(), "Orvik Onsite - Lobby");
    EXPECT_EQ(w->StatusText(), "Room \"lobby\"");
    EXPECT_EQ(w->StatusPanels[2]->text(), "orvik_user");
    // The own nickname comes twice, by its JOIN and in the 353 names reply, but is listed once.
    // The double blank and the trailing one in the reply add no empty entries.
    EXPECT_EQ(w->Persons(), (QStringList{"@bob", "orvik_user"}));
    EXPECT_EQ(w->Panel2->text(), "Persons (2)");
    EXPECT_EQ(transcript(w), "   orvik_user has joined this conference\nLobby says \"Talk {here}\" \n");

    // The same URL again only fronts the window.
    w->showMinimized();
    OpenChatRoom(u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !OnsiteRunning; }, 5000));
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(ChatWindows().Count(), 1);
}

TEST_F(ChatRoomWindow, TakesTheAliasAndRetriesATakenNicknameWithANumber)
{
    dirs.writeWindowsFile("my friends/ann/user.dat", "[user]\r\nalias=Ann_The_Great\r\n");
    TForm14* w = openRoom(url());
    EXPECT_EQ(take(3), (QList<QByteArray>{"PASS ann@example.org", "NICK Ann_The_Great", "USER Ann_The_Great X Y: Ann_The_Great"}));
    const QRegularExpression numbered("^Ann_The_Great([0-9]+)$");
    // Each refusal brings a fresh registration with a new number. BaseNick stays the bare alias,
    // so the numbers replace one another: after "Ann_The_Great12" may come "Ann_The_Great7", not
    // "Ann_The_Great127".
    for (int round = 0; round < 3; ++round) {
        say(":irc.test 433 * " + orvik::Ansi::encode(w->Nick) + " :Nickname already in use");
        const QList<QByteArray> lines = take(3);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.at(0), "PASS ann@example.org");
        // mid(5) drops "NICK " and leaves the nickname.
        const QRegularExpressionMatch m = numbered.match(QString::fromLatin1(lines.at(1).mid(5)));
        ASSERT_TRUE(m.hasMatch()) << lines.at(1).constData();
        EXPECT_GE(m.captured(1).toInt(), 1);
        EXPECT_LE(m.captured(1).toInt(), 1000);
        EXPECT_EQ(lines.at(2), "USER " + lines.at(1).mid(5) + " X Y: " + lines.at(1).mid(5));
        EXPECT_EQ(w->Nick, QString::fromLatin1(lines.at(1).mid(5)));
        EXPECT_EQ(w->BaseNick, "Ann_The_Great");
    }
}

TEST_F(ChatRoomWindow, WithoutAUsableServerOrPortSaysSoAndCloses)
{
    struct Case {
        const char* name;
        QString url;
        QByteArray adsIdx;
    };
    // A "+" in the address reads as a blank, so "+++" is a server given but empty. It is refused
    // even though the ads index names a chatserver, which stands in only when the address has no
    // server at all.
    const Case cases[] = {
        {"no server anywhere", "orvik:chatroom?name=x", "[Orvik]\r\nonsite=http://x/\r\n"},
        {"blank server", "orvik:chatroom?server=+++&name=x", "[Orvik]\r\nchatserver=irc.example\r\n"},
        {"blank port", "orvik:chatroom?server=irc.example&port=++", ""},
        {"port no number", "orvik:chatroom?server=irc.example&port=seven", ""},
    };
    for (const Case& c : cases) {
        dirs.writeProgramFile("ads/ads.idx", c.adsIdx);
        boxes.expect("\rUnable to create a valid connection to this server.", platform::BoxKind::Information,
                     platform::BoxButtons::Ok, platform::BoxResult::Ok);
        // Guarded, because the window may delete itself while it closes; the check below accepts a
        // window that is gone or hidden.
        QPointer<TForm14> w = openRoom(c.url);
        EXPECT_EQ(boxes.pending(), 0) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w || !w->isVisible(); }, 2000)) << c.name;
        EXPECT_FALSE(ChatWindows().Contains(c.url)) << c.name;
    }
}

TEST_F(ChatRoomWindow, TheChatServerComesFromTheAdsIndexWhenTheUrlNamesNone)
{
    dirs.writeProgramFile("ads/ads.idx", "[Orvik]\r\nchatserver=127.0.0.1\r\n");
    openRoom(QStringLiteral("orvik:chatroom?port=%1&defaultRoom=Fun").arg(server.port()));
    EXPECT_EQ(take(3), kDefaultLogin);
    // 422 says there is no message of the day and has to trigger the join just as 376 does. A room
    // waiting for 376 alone would never be entered on such a server.
    sayAll({":irc.test 422 orvik_user :MOTD File is missing"});
    EXPECT_EQ(take(1), QList<QByteArray>{"join #Fun"});
}

TEST_F(ChatRoomWindow, AFailedConnectLeavesTheWindowClosedForText)
{
    // Read before the server closes, so that the address names a port on which nobody listens any
    // more.
    const quint16 port = server.port();
    server.close();
    const QString u = QStringLiteral("orvik:chatroom?server=127.0.0.1&port=%1&name=Lobby").arg(port);
    TForm14* w = openRoom(u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->StatusText() == "Disconnected"; }, 5000));
    EXPECT_FALSE(w->RoomMode);
    EXPECT_EQ(w->windowTitle(), "Orvik Onsite - closed");
    EXPECT_EQ(transcript(w), " Connecting...\n*** Unable to successfully connect to Lobby Connection aborted");
    ASSERT_TRUE(ChatWindowHooks().SendRoomText);
    // True although nothing was sent: the hook still claims the text, or TSendText would go on and
    // deliver it as a chat line. The user gets a beep and the transcript stays as it was.
    EXPECT_TRUE(ChatWindowHooks().SendRoomText(w, "hello"));
    EXPECT_EQ(boxes.beeps(), 1);
    EXPECT_EQ(transcript(w), " Connecting...\n*** Unable to successfully connect to Lobby Connection aborted");
}

TEST_F(ChatRoomWindow, ShowsRoomAndPrivateTextsAsTextOnly)
{
    TForm14* w = joinedRoom();
    w->Memo2->clear();
    struct Case {
        const char* name;
        QByteArray line;
        QString shown; // "" for nothing
    };
    // Channel and nickname are matched without regard to case, and "orvik_user2" shows that a
    // nickname must match whole. The action literal is split after \x01 because the compiler would
    // read the A and C of ACTION as further hex digits. The address with colons shows that the
    // text does not start at just any colon.
    const Case cases[] = {
        {"room", ":bob!~b@h PRIVMSG #LOBBY :hello, you all", "bob says \"hello, you all\" \n"},
        {"private", ":bob!~b@h PRIVMSG Orvik_User :just you", "<PRIVATE MESSAGE from bob> says \"just you\" \n"},
        {"action", ":bob!~b@h PRIVMSG #lobby :\x01" "ACTION waves\x01", "bob waves \n"},
        {"rtf stays text", ":bob!~b@h PRIVMSG #lobby :{\\rtf1 \\b x}", "bob says \"{\\rtf1 \\b x}\" \n"},
        {"byte 0xEF", ":b\xef!~b@h PRIVMSG #lobby :na\xefve", "b\u00ef says \"na\u00efve\" \n"},
        {"host with colons", ":bob!~b@2001:db8::1 PRIVMSG #lobby :a: b", "bob says \"a: b\" \n"},
        {"other room", ":bob!~b@h PRIVMSG #other :elsewhere", ""},
        {"to another nick", ":bob!~b@h PRIVMSG orvik_user2 :not us", ""},
        {"notice", ":bob!~b@h NOTICE #lobby :noticed", ""},
        {"error", "ERROR :Closing soon", "Lobby says \"Closing soon\" \n"},
    };
    for (const Case& c : cases) {
        w->Memo2->clear();
        sayAll({c.line});
        EXPECT_EQ(transcript(w), c.shown) << c.name;
    }
}

TEST_F(ChatRoomWindow, CommandWordsInsideNicknamesAndTextsDoNothing)
{
    TForm14* w = joinedRoom();
    w->Memo2->clear();
    // The numbers and command words stand in nicknames and texts here. A search of the whole line
    // would register again on 433, join on 376 or end the room on KICK; only the word in the
    // command's place may count.
    sayAll({":x433!~x@h PRIVMSG #lobby :376 KICK 433", ":KICK376!~k@h JOIN :#lobby",
            ":x353!~x@h PART #lobby :KICK"});
    EXPECT_EQ(got, QList<QByteArray>{}); // no registration again, no join
    EXPECT_TRUE(w->memo3->isEnabled());
    EXPECT_EQ(w->StatusText(), "Room \"lobby\"");
    EXPECT_EQ(transcript(w), "x433 says \"376 KICK 433\" \n   KICK376 has joined this conference\n");
    EXPECT_EQ(w->Persons(), (QStringList{"@bob", "KICK376", "orvik_user"}));
}

TEST_F(ChatRoomWindow, KeepsThePersonsListWithModePrefixes)
{
    TForm14* w = joinedRoom();
    // Bob and the own nickname are already listed and must not double. The later JOIN of cid
    // carries no prefix and must not cost "+cid" its mark. JOIN comes with and without a colon
    // before the channel, and eve's is for another channel.
    sayAll({":irc.test 353 orvik_user = #lobby :@bob orvik_user +cid", ":cid!~c@h JOIN #lobby",
            ":dan!~d@h JOIN :#lobby", ":eve!~e@h JOIN :#other"});
    EXPECT_EQ(w->Persons(), (QStringList{"+cid", "@bob", "dan", "orvik_user"}));
    // "BOB" has to remove "@bob", so both case and prefix are ignored. Dan leaves another channel
    // and stays listed here.
    sayAll({":BOB!~b@h QUIT :\"bye\"", ":dan!~d@h PART #other :", ":cid!~c@h PART #lobby :"});
    EXPECT_EQ(w->Persons(), (QStringList{"dan", "orvik_user"}));
    EXPECT_EQ(w->Panel2->text(), "Persons (2)");
}

namespace {
// A names reply for #lobby with the nicknames prefix + first ... prefix + (first + count - 1).
QByteArray NamesReply(const char* prefix, int first, int count)
{
    // NamesReply("n", 0, 3) ends in "n0000 n0001 n0002 ". The padding to four digits keeps the
    // order of the names that of their numbers.
    QByteArray line = ":irc.test 353 orvik_user = #lobby :";
    for (int i = first; i < first + count; ++i)
        line += prefix + QByteArray::number(i).rightJustified(4, '0') + ' ';
    return line;
}
} // namespace

// One long names reply is listed a few names per step, a step per turn here, and the lines
// after it wait until it is done.
TEST_F(ChatRoomWindow, ALongNamesReplyIsListedInStepsBeforeTheLinesAfterIt)
{
    TForm14* w = joinedRoom();
    ChatRoom* room = ChatRoom::Of(w);
    ASSERT_TRUE(room);
    platform::SteppingClock clock(platform::WorkSliceMs); // a step per turn
    const int names = 300;
    // Emitted directly, so both lines are waiting before the event loop turns once.
    emit room->TextClient1->lineReceived(nullptr, NamesReply("n", 0, names));
    emit room->TextClient1->lineReceived(nullptr, ":n0005!~n@h PART #lobby :");
    QList<qsizetype> counts{w->ListBox1->count()};
    platform::TurnCounter turns([&] { counts << w->ListBox1->count(); });
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000));
    turns.stop();
    // The list is counted once per turn, so no growth between two counts may exceed one step.
    for (qsizetype i = 1; i < counts.size(); ++i)
        EXPECT_LE(counts[i] - counts[i - 1], RoomNamesPerStep) << i;
    // Two persons from joinedRoom and 300 names, less n0005, make 301. Had the PART overtaken the
    // names reply, n0005 would have been listed after it and stayed.
    EXPECT_EQ(w->ListBox1->count(), 2 + names - 1);
    EXPECT_FALSE(w->HoldsPerson("n0005"));
    EXPECT_TRUE(w->HoldsPerson("N0299"));
    EXPECT_EQ(w->Panel2->text(), QString("Persons (%1)").arg(2 + names - 1));
}

// Past PersonsMax names newcomers are not listed, which the room says once; a place that
// comes free is taken again.
TEST_F(ChatRoomWindow, ThePersonsListIsBoundedAndSaysSoOnce)
{
    TForm14* w = joinedRoom();
    w->Memo2->clear();
    // 1200 names after the two already listed, meant to go past PersonsMax. The last to fit has
    // the number listed - 1: a maximum of 1000 would give 998, so n0997 is in and n0998 is not.
    sayAll({NamesReply("n", 0, 400), NamesReply("@n", 400, 400), NamesReply("n", 800, 400)});
    const int listed = PersonsMax - 2; // @bob and orvik_user came first
    EXPECT_EQ(w->ListBox1->count(), PersonsMax);
    EXPECT_EQ(w->Panel2->text(), QString("Persons (%1)").arg(PersonsMax));
    EXPECT_TRUE(w->HoldsPerson(QString("n%1").arg(listed - 1, 4, 10, QChar('0'))));
    EXPECT_FALSE(w->HoldsPerson(QString("n%1").arg(listed, 4, 10, QChar('0'))));
    EXPECT_EQ(transcript(w).count(RoomPersonsFullText), 1);

    sayAll({":zed!~z@h JOIN :#lobby"});
    EXPECT_FALSE(w->HoldsPerson("zed"));
    // A newcomer without a place is still announced, and the notice of the full list is not
    // repeated.
    EXPECT_TRUE(transcript(w).contains("zed has joined this conference"));
    EXPECT_EQ(transcript(w).count(RoomPersonsFullText), 1);
    // Two leave and zed joins, which makes PersonsMax - 1. The QUIT names "N0401" while the list
    // holds "@n0401", so this removal too has to ignore case and prefix.
    sayAll({":n0000!~n@h PART #lobby :", ":N0401!~n@h QUIT :bye", ":zed!~z@h JOIN :#lobby"});
    EXPECT_FALSE(w->HoldsPerson("n0000"));
    EXPECT_FALSE(w->HoldsPerson("@n0401"));
    EXPECT_TRUE(w->HoldsPerson("zed"));
    EXPECT_EQ(w->ListBox1->count(), PersonsMax - 1);
    EXPECT_EQ(transcript(w).count(RoomPersonsFullText), 1);
}

TEST_F(ChatRoomWindow, AnothersKickLeavesTheListAndOursEndsTheRoom)
{
    TForm14* w = joinedRoom();
    // The second kick names the own nickname but another channel, so it must not end this room.
    sayAll({":op!~o@h KICK #lobby bob :bye bob", ":op!~o@h KICK #other orvik_user :elsewhere"});
    EXPECT_EQ(w->Persons(), QStringList{"orvik_user"});
    EXPECT_TRUE(w->memo3->isEnabled());
    say(":op!~o@h KICK #lobby Orvik_User :behave");
    // The server did not hang up here; the window closes the connection itself after its own kick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peerGone; }, 5000));
    EXPECT_EQ(transcript(w), "Lobby : behave");
    EXPECT_FALSE(w->memo3->isEnabled());
    EXPECT_FALSE(w->Button1->isEnabled());
    EXPECT_EQ(w->StatusText(), "Disconnected");
    EXPECT_EQ(w->Panel2->text(), "Persons (0)");
    EXPECT_TRUE(ChatWindowHooks().SendRoomText(w, "too late"));
    EXPECT_EQ(transcript(w), "Lobby : behave");
}

TEST_F(ChatRoomWindow, AFloodIsHandledInSlicesOfTimeAndTheTranscriptStaysBounded)
{
    TForm14* w = joinedRoom();
    ChatRoom* room = ChatRoom::Of(w);
    ASSERT_TRUE(room);
    // Each look at the clock finds it kMsPerLook later: a slice ends after WorkSliceMs of that.
    constexpr qint64 kMsPerLook = 5;
    qint64 ticks = platform::TickCount();
    // The replacement clock refers to the local ticks. It is therefore put back before the first
    // ASSERT below, which could leave the test early.
    const platform::ClockSource real = platform::SetClockSource({{}, [&ticks] { return ticks += kMsPerLook; }});
    // One read that found many lines: none is handled inside it.
    const int total = TranscriptMaxBlocks + 500;
    for (int i = 0; i < total; ++i)
        emit room->TextClient1->lineReceived(nullptr, ":bob!~b@h PRIVMSG #lobby :line " + QByteArray::number(i));
    EXPECT_EQ(room->Backlog(), total);
    // Sampled once per turn of the event loop: each turn handles at most a slice.
    QList<qsizetype> samples{room->Backlog()};
    // A queued call runs in a later turn of the event loop, so each sample follows at most one
    // slice of work. The function queues itself again only while lines are waiting, so it stops
    // with the backlog and does not outlive the locals it refers to.
    std::function<void()> sample = [&] {
        samples << room->Backlog();
        if (samples.back() > 0)
            QMetaObject::invokeMethod(qApp, sample, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(qApp, sample, Qt::QueuedConnection);
    const bool done = QTest::qWaitFor([&] { return samples.back() == 0; }, 60000);
    platform::SetClockSource(real);
    ASSERT_TRUE(done);
    // The most lines one slice can take, as each costs at least one look at the clock. With a
    // slice of 20 ms it would be 20 / 5 = 4.
    const qsizetype slice = platform::WorkSliceMs / kMsPerLook;
    for (qsizetype i = 1; i < samples.size(); ++i)
        EXPECT_LE(samples[i - 1] - samples[i], slice) << i;
    // At most slice lines a turn means at least total / slice samples. Fewer would show that some
    // turn did more than its share.
    EXPECT_GE(samples.size(), total / slice);
    EXPECT_LE(w->Memo2->document()->blockCount(), TranscriptMaxBlocks);
    // 500 more lines than the transcript may hold were sent, so the oldest must be gone and the
    // newest kept.
    EXPECT_FALSE(transcript(w).contains("\"line 0\""));
    EXPECT_TRUE(transcript(w).contains("bob says \"line " + QString::number(total - 1) + "\""));
    EXPECT_EQ(w->StatusText(), "Room \"lobby\"");
}

TEST_F(ChatRoomWindow, APingIsAnsweredAsItComesWhateverWaitsBeforeIt)
{
    TForm14* w = joinedRoom();
    ChatRoom* room = ChatRoom::Of(w);
    ASSERT_TRUE(room);
    // A clock that runs a whole slice per look: one line per turn of the event loop.
    qint64 ticks = platform::TickCount();
    const platform::ClockSource real =
        platform::SetClockSource({{}, [&ticks] { return ticks += platform::WorkSliceMs; }});
    const int total = 500;
    for (int i = 0; i < total; ++i)
        emit room->TextClient1->lineReceived(nullptr, ":bob!~b@h PRIVMSG #lobby :line " + QByteArray::number(i));
    emit room->TextClient1->lineReceived(nullptr, "PING :now");
    // Ends on the answer or on an empty backlog, whichever comes first. A PONG that waited its
    // turn then fails on the count below instead of running into the time limit.
    const bool answered = QTest::qWaitFor([&] { return got.contains("PONG :now") || room->Backlog() == 0; }, 20000);
    const qsizetype waiting = room->Backlog();
    const bool drained = QTest::qWaitFor(settled, 60000);
    platform::SetClockSource(real);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(got.contains("PONG :now"));
    EXPECT_GT(waiting, total / 2) << "the PONG came after the lines before the PING were handled";
    ASSERT_TRUE(drained);
    // The PING is not answered a second time when the lines before it have been handled.
    EXPECT_EQ(got.count("PONG :now"), 1);
    EXPECT_TRUE(transcript(w).contains("bob says \"line " + QString::number(total - 1) + "\""));
    EXPECT_FALSE(transcript(w).contains("now"));
}

TEST_F(ChatRoomWindow, AServerTooFarAheadOrSendingTooLongALineEndsTheRoomSayingWhy)
{
    {
        TForm14* w = joinedRoom();
        ChatRoom* room = ChatRoom::Of(w);
        // Runs once more than RoomBacklogLines, without a turn of the event loop between, so no
        // line is taken off and the last one goes over the limit.
        for (qsizetype i = 0; i <= RoomBacklogLines; ++i)
            emit room->TextClient1->lineReceived(nullptr, ":bob!~b@h PRIVMSG #lobby :x");
        EXPECT_EQ(room->Backlog(), 0);
        EXPECT_EQ(w->StatusText(), "Disconnected");
        EXPECT_TRUE(transcript(w).endsWith(RoomFloodText)) << transcript(w).right(200).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peerGone; }, 5000));
        w->close();
    }
    // What the first room left in the fixture is cleared, or the second one would find peerGone
    // already true.
    got.clear();
    peerGone = false;
    TForm14* w = joinedRoom();
    // The last line the room takes, then one byte more: the room ends after what came before.
    sayAll({":bob!~b@h PRIVMSG #lobby :" + QByteArray(RoomBufferSize - 2 - 26, 'a')});
    // 26 is the length of ":bob!~b@h PRIVMSG #lobby :" and 2 that of the line end, so this line
    // fills RoomBufferSize exactly and is still shown.
    EXPECT_TRUE(transcript(w).contains(QString(RoomBufferSize - 2 - 26, 'a')));
    say(":bob!~b@h PRIVMSG #lobby :before");
    say(":bob!~b@h PRIVMSG #lobby :" + QByteArray(RoomBufferSize - 2 - 26 + 1, 'b'));
    say(":bob!~b@h PRIVMSG #lobby :after");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->StatusText() == "Disconnected"; }, 5000));
    // The long line keeps its place in the queue: what came before is shown, and what comes after
    // is dropped with the connection.
    EXPECT_TRUE(transcript(w).contains("bob says \"before\""));
    EXPECT_FALSE(transcript(w).contains("after"));
    EXPECT_TRUE(transcript(w).endsWith(RoomLineTooLongText)) << transcript(w).right(200).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return peerGone; }, 5000));
}

TEST_F(ChatRoomWindow, TheServerEndingTheConnectionEndsTheRoomWithTheTranscriptKept)
{
    TForm14* w = joinedRoom();
    sayAll({":bob!~b@h PRIVMSG #lobby :last words"});
    const QString before = transcript(w);
    peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->StatusText() == "Disconnected"; }, 5000));
    // Unlike a kick, which replaces the transcript with its reason, a connection ended by the
    // server adds and removes nothing.
    EXPECT_EQ(transcript(w), before);
    EXPECT_FALSE(w->memo3->isEnabled());
    EXPECT_TRUE(w->Persons().isEmpty());
    EXPECT_TRUE(ChatWindowHooks().SendRoomText(w, "typed later"));
    EXPECT_EQ(transcript(w), before);
}

TEST_F(ChatRoomWindow, SendsTextsWithTheirColonOnOneLineEachAndLongOnesInPieces)
{
    TForm14* w = joinedRoom();
    w->Memo2->clear();
    ASSERT_TRUE(ChatWindowHooks().SendRoomText(w, "a b, c\r\nd\u00ef"));
    // The carriage return and the line feed each become a blank, hence two between "c" and "d".
    // Left in, they would end the line and the server would read the rest as a command.
    EXPECT_EQ(take(1), QList<QByteArray>{"PRIVMSG #lobby :a b, c  d\xef"});
    EXPECT_EQ(transcript(w), "orvik_user says \"a b, c  d\u00ef\" \n");

    QString longText;
    while (longText.size() < 900)
        longText += QStringLiteral("word%1 ").arg(longText.size());
    ASSERT_TRUE(ChatWindowHooks().SendRoomText(w, longText));
    const QList<QByteArray> lines = take(3);
    // The pieces are joined without their 16-character head and must give back the text exactly,
    // so a blank at a cut may be neither lost nor doubled.
    QByteArray joined;
    for (const QByteArray& l : lines) {
        ASSERT_TRUE(l.startsWith("PRIVMSG #lobby :"));
        joined += l.mid(16);
    }
    EXPECT_EQ(joined, longText.toLatin1());
    EXPECT_TRUE(peer && peer->isOpen());
}

TEST_F(ChatRoomWindow, TheSendButtonGoesThroughThePipelineToTheRoom)
{
    TForm14* w = joinedRoom();
    w->memo3->setPlainText("typed, with blanks");
    ASSERT_TRUE(w->Button1->isEnabled());
    w->Button1Click();
    EXPECT_EQ(take(1), QList<QByteArray>{"PRIVMSG #lobby :typed, with blanks"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return transcript(w).contains("orvik_user says \"typed, with blanks\""); }, 5000));
    // SendRoomText answered true inside TSendText, which therefore stopped before DeliverChatText.
    EXPECT_TRUE(sent.isEmpty()); // no chat line to any buddy
}

TEST_F(ChatRoomWindow, WhispersToTheSelectedPersonOnly)
{
    TForm14* w = joinedRoom();
    w->Memo2->clear();
    w->memo3->setPlainText("psst, you");
    boxes.expect("\rYou must first select the person to whom you want to whisper.", platform::BoxKind::Information,
                 platform::BoxButtons::Ok, platform::BoxResult::Ok);
    w->SpeedButton10->click();
    EXPECT_EQ(boxes.pending(), 0);
    // With nobody selected the whisper is refused and the typed text stays for another try.
    EXPECT_EQ(w->memo3->toPlainText(), "psst, you");

    w->ListBox1->setCurrentRow(0); // "@bob"
    w->SpeedButton10->click();
    EXPECT_EQ(take(1), QList<QByteArray>{"PRIVMSG bob :psst, you"});
    EXPECT_EQ(w->memo3->toPlainText(), "");
    // The input is cleared but nothing is echoed: a whisper leaves no trace in the sender's own
    // transcript.
    EXPECT_EQ(transcript(w), "");
}

TEST_F(ChatRoomWindow, PrivateTextsFlashAMinimisedWindowAndSound)
{
    TForm14* w = joinedRoom();
    w->Sound1->setChecked(true);
    // The sound needs its file among the program files; the fixture's SetUp writes only two others
    // by name.
    dirs.writeProgramFile(SoundFileName(14).prepend("assets/sounds/"), "RIFF");
    // Clears what joining may have played, so that the list below holds the private text's sound
    // alone.
    sounds.clear();
    flashes.clear();
    w->showMinimized();
    sayAll({":bob!~b@h PRIVMSG orvik_user :wake up"});
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(soundNames(), QStringList{SoundFileName(14)});
}

TEST_F(ChatRoomWindow, TheRoomsMenuOffersTheCataloguesRoomsAndOpensThem)
{
    dirs.writeProgramFile("ads/ads.idx", "[Orvik]\r\nchatserver=127.0.0.1\r\n");
    // This address names no server, so the room can only open with the chatserver written to the
    // ads index above.
    const QByteArray second = "orvik:chatroom?name=Chess&defaultRoom=chess&port=" + QByteArray::number(server.port());
    dirs.writeProgramFile("channels.inf", "<menu title=\"Chat\">\r\n<item title=\"Lobby & Co\" href=\"" + url().toLatin1()
                                              + "\">\r\n<item title=\"Chess\" href=\"" + second
                                              + "\">\r\n</menu>\r\n<item title=\"Weather\" href=\"weather\">\r\n");
    TForm14* w = openRoom(url());
    const QList<QAction*> items = w->RoomsMenu->actions();
    // Weather is left out: it stands outside the Chat menu and its href is no chatroom address.
    ASSERT_EQ(items.size(), 2);
    // Qt takes a single "&" in a menu text as the mark of a shortcut letter, so a real one has to
    // be doubled.
    EXPECT_EQ(items.at(0)->text(), "Lobby && Co");
    EXPECT_EQ(items.at(1)->text(), "Chess");
    // OpenChatRoom drops a request while this flag is set, and the click would then open nothing.
    OnsiteRunning = false;
    items.at(1)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ChatWindows().Contains(QString::fromLatin1(second)); }, 5000));
    TForm14* chess = ChatWindows().Find(QString::fromLatin1(second));
    EXPECT_EQ(chess->Channel, "#chess");
    EXPECT_EQ(chess->RoomServer, "127.0.0.1");
    EXPECT_EQ(ChatWindows().Count(), 2);
}

TEST_F(ChatRoomWindow, UrlValuesNeverAddALineOrASecondChannel)
{
    struct Case {
        const char* name;
        QString room;
        QByteArray join;
    };
    // The name is cut at the first character that means something in a JOIN line. A line break
    // would start a new command, a comma a second channel, and a blank the channel's key. The NUL
    // is added as a QChar because it would end a plain string literal.
    const Case cases[] = {
        {"line break", "lobby\r\nQUIT :gone", "join #lobby"},
        {"second channel", "lobby,#secret", "join #lobby"},
        {"channel key", "lobby+key", "join #lobby"}, // "+" reads as a blank
        {"nul", QStringLiteral("lob") + QChar(0) + "by", "join #lob"},
    };
    for (const Case& c : cases) {
        got.clear();
        TForm14* w = openRoom(url("&defaultRoom=" + c.room));
        EXPECT_EQ(take(3), kDefaultLogin) << c.name;
        sayAll({":irc.test 376 orvik_user :End"});
        EXPECT_EQ(take(1), QList<QByteArray>{c.join}) << c.name;
        w->close();
        // Lets the event loop finish the closing before the next case opens its window.
        QTest::qWait(50);
    }
}
