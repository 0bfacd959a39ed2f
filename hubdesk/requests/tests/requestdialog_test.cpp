// The incoming request dialog over the real peer link: bob's client, raw peers speaking the
// wire, the dialog's timer driven by hand.
#include "requestfixture.h"

#include "buddies/peerline.h"

#include "ansi.h"
#include "folders.h"
#include "inifile.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace hubdesk;
using namespace peertest;
using namespace requesttest;

namespace {

// One request on the wire and what its dialog must show. The strings a and b are the two fields
// after the sender's name, and their meaning depends on the command: path and size for a file
// offer, addressee and text for a chat.
struct ModeCase {
    const char* command;
    QString a;
    QString b;
    RequestMode mode;
    QString label;
    const char* picture;
};

class RequestDialogTest : public RequestFixture {};

// Sends each kind of request over one connection and compares the dialog with the table. The
// expected texts have bare line feeds, as the label shows them; LabelText is what keeps the
// carriage returns.
TEST_F(RequestDialogTest, EachModeShowsItsTextAndPictureAndRings)
{
    // The name stands as it is in a file offer but in capitals in a chat or conference request. Of
    // the offered path just the part after the last backslash is shown, and the size is grouped.
    const QList<ModeCase> cases = {
        {"requesttosendfile", QStringLiteral("C:\\docs\\report.txt"), QStringLiteral("1234567"), RequestMode::FileOffer,
         QStringLiteral("\nann is requesting to send you a file.\nDo you want to accept?\n\nreport.txt  (1,234,567 bytes)"),
         "iconB.bmp"},
        {"chat", QStringLiteral("bob"), QStringLiteral("{\\rtf1\\ansi\\ hi}"), RequestMode::Chat,
         QStringLiteral("\nANN is requesting to chat with you.\nDo you want to accept? (y/n)"), "iconF.bmp"},
        {"conferenceopen", QStringLiteral("bob"), QStringLiteral("{\\rtf1\\ansi\\ join}"), RequestMode::ConferenceInvitation,
         QStringLiteral("\nANN is requesting you join a chat conference.\nDo you want to accept? (y/n)"), "iconG.bmp"},
    };
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.command);
        sounds.clear();
        ann->send(line(QString::fromLatin1(c.command), QStringLiteral("ann"), c.a, c.b));
        TForm7* dialog = waitForDialog(QStringLiteral("ann"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Mode, c.mode);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Incoming Request..."));
        EXPECT_EQ(dialog->Label1->text(), c.label);
        EXPECT_EQ(dialog->Image1->pixmap().size(), PictureSize(c.picture));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(rings(), 1); // at showing, though sounds are off
        dialog->CloseUnanswered();
        // A closed dialog is deleted later by a posted event. Sending that event now destroys it
        // here, so the next round starts without it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A stranger's hello.
    auto carol = hello(QStringLiteral("carol"), QStringLiteral("bob"), QStringLiteral("carol@example.org"));
    // Carol has no contact file, so her hello becomes an add-buddy request. It shows her name in
    // capitals and the e-mail address from her hello.
    TForm7* dialog = waitForDialog(QStringLiteral("carol"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Mode, RequestMode::AddBuddy);
    EXPECT_EQ(dialog->Label1->text(),
              QStringLiteral("\nCAROL is requesting to be added to your buddy list.\nEmail: carol@example.org\n"
                             "Do you want to accept?"));
    EXPECT_EQ(dialog->Image1->pixmap().size(), PictureSize("iconH.bmp"));
}

TEST_F(RequestDialogTest, MissingPictureLeavesTheDialogWithoutOne)
{
    // Removed before the request arrives, since the picture is looked for when the dialog is
    // filled. Its absence must not keep the request from being shown.
    QFile::remove(dirs.programFile(QStringLiteral("assets/images/iconF.bmp")));
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    ann->send(line(QStringLiteral("chat"), QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 x}")));
    TForm7* dialog = waitForDialog(QStringLiteral("ann"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Image1->pixmap().isNull());
    EXPECT_TRUE(dialog->isVisible());
}

// A request and the refusal it must end with. The wire names differ: a "conferenceopen" is refused
// as "conference", and the refusal of a file names neither buddy nor file.
struct TimeoutCase {
    const char* command;
    QString b;
    std::function<QByteArray()> refusal;
};

// The ticks are made by calling the handler, so 40 seconds pass at once. The timer's real interval
// and its running state are checked separately.
TEST_F(RequestDialogTest, RingsTenTimesThenRefusesOnTheRequestsConnection)
{
    const QList<TimeoutCase> cases = {
        {"chat", QStringLiteral("{\\rtf1 hi}"), [] { return Refusal(QStringLiteral("chat"), QStringLiteral("ann")); }},
        {"conferenceopen", QStringLiteral("{\\rtf1 join}"),
         [] { return Refusal(QStringLiteral("conference"), QStringLiteral("ann")); }},
        {"requesttosendfile", QStringLiteral("99"), [] { return FileRejected(); }},
    };
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(c.command);
        sounds.clear();
        view.channelNames.clear();
        ann->send(line(QString::fromLatin1(c.command), QStringLiteral("ann"), QStringLiteral("bob"), c.b));
        // A guarded pointer, because the refusal closes the dialog and the check further down
        // needs to see it become null.
        QPointer<TForm7> dialog = waitForDialog(QStringLiteral("ann"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Timer1->interval(), 4000);
        EXPECT_TRUE(dialog->Timer1->isActive());
        // Nine ticks, at 4, 8, ... 36 seconds. With the ring at showing they make ten rings, while
        // "MESSAGE..." is noted nine times, as showing does not add one.
        for (int second = 4; second <= 36; second += 4)
            dialog->Timer1Timer();
        EXPECT_EQ(rings(), 10);
        EXPECT_EQ(view.channelNames, QStringList(9, QStringLiteral("MESSAGE...")));
        EXPECT_TRUE(ann->silentFor(100));
        ASSERT_TRUE(dialog);

        // The tenth tick finds the nine rings used up and refuses instead of ringing. It must also
        // clear the buddy's pending flags, or his next chat or conference request would be
        // dropped.
        dialog->Timer1Timer(); // 40 s
        EXPECT_EQ(ann->readLine(), c.refusal());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
        EXPECT_FALSE(buddy(QStringLiteral("ann"))->ChatPending);
        EXPECT_FALSE(buddy(QStringLiteral("ann"))->ConferencePending);
    }
}

// Thirty ticks, three times what refuses the other kinds, leave the dialog open. With the ring at
// showing that makes 31. The name stays pending in the peer link for as long as nobody answers.
TEST_F(RequestDialogTest, AddBuddyRequestStillRingsAfterTwoMinutes)
{
    auto carol = hello(QStringLiteral("carol"));
    QPointer<TForm7> dialog = waitForDialog(QStringLiteral("carol"));
    ASSERT_NE(dialog, nullptr);
    for (int second = 4; second <= 120; second += 4)
        dialog->Timer1Timer();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(rings(), 31);
    EXPECT_TRUE(carol->silentFor(100));
    EXPECT_TRUE(link->IsRequestPending(QStringLiteral("carol")));
}

// The contact files decide here, so no dialog remains after either request. An automatic answer
// has to do all that a click does, including the clearing of the pending flag.
TEST_F(RequestDialogTest, ContactFileAnswersAutomatically)
{
    addContact(QStringLiteral("ann"), "AutoAns=1\r\n");
    addContact(QStringLiteral("dave"), "AutoReject=1\r\n");
    auto ann = online(QStringLiteral("ann"));
    auto dave = online(QStringLiteral("dave"));

    ann->send(line(QStringLiteral("chat"), QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("{\\rtf1\\ansi\\ hi}")));
    // Accepting a chat sends no line that could be waited for, so the test waits for the chat
    // window itself.
    ASSERT_TRUE(QTest::qWaitFor([] { return ChatWindows().Contains(QStringLiteral("ann")); }, 5000));
    EXPECT_EQ(dialogsOf(QStringLiteral("ann")), 0);
    EXPECT_FALSE(buddy(QStringLiteral("ann"))->ChatPending);

    dave->send(line(QStringLiteral("chat"), QStringLiteral("dave"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 hi}")));
    EXPECT_EQ(dave->readLine(), Refusal(QStringLiteral("chat"), QStringLiteral("dave")));
    EXPECT_EQ(dialogsOf(QStringLiteral("dave")), 0);
    EXPECT_FALSE(buddy(QStringLiteral("dave"))->ChatPending);
    // The guard is clear again: the next request is answered the same way.
    dave->send(line(QStringLiteral("chat"), QStringLiteral("dave"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 hi}")));
    EXPECT_EQ(dave->readLine(), Refusal(QStringLiteral("chat"), QStringLiteral("dave")));
}

// While a chat request rings, the buddy's pending flag makes a second one vanish without a
// refusal. Rejecting the first clears the flag, and the same line then brings up a new dialog.
TEST_F(RequestDialogTest, SecondChatWhileOneRingsIsDroppedAndAfterRejectANewOneShows)
{
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    const QByteArray chat = line(QStringLiteral("chat"), QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 hi}"));
    ann->send(chat);
    TForm7* first = waitForDialog(QStringLiteral("ann"));
    ASSERT_NE(first, nullptr);
    ann->send(chat);
    // Waits until the second chat has been handled. Without this the count of one could just mean
    // that the line had not arrived yet.
    ASSERT_TRUE(drain(*ann, QStringLiteral("ann")));
    EXPECT_EQ(dialogsOf(QStringLiteral("ann")), 1);
    EXPECT_TRUE(ann->silentFor(50));

    first->SpeedButton1->click();
    EXPECT_EQ(ann->readLine(), Refusal(QStringLiteral("chat"), QStringLiteral("ann")));
    // Destroys the rejected dialog, so the one counted at the end can only be the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ann->send(chat);
    ASSERT_TRUE(drain(*ann, QStringLiteral("ann")));
    EXPECT_EQ(dialogsOf(QStringLiteral("ann")), 1);
}

TEST_F(RequestDialogTest, AcceptOfAChatOpensTheWindowWithTheFirstText)
{
    // Listed with a capital while the wire says "ann". Names are matched without regard to case,
    // and the window takes the listed spelling.
    addContact(QStringLiteral("Ann"));
    auto ann = online(QStringLiteral("ann"));
    ann->send(line(QStringLiteral("conferenceopen"), QStringLiteral("ann"), QStringLiteral("bob"),
                   QStringLiteral("{\\rtf1\\ansi\\ come in}")));
    TForm7* dialog = waitForDialog(QStringLiteral("ann"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(buddy(QStringLiteral("ann"))->ConferencePending);
    dialog->SpeedButton2->click();
    // The window is keyed by the buddy's name as listed, with the conference's "*".
    EXPECT_TRUE(ChatWindows().Contains(QStringLiteral("Ann*")));
    EXPECT_EQ(ChatWindows().Keys(), QStringList{QStringLiteral("Ann*")});
    EXPECT_FALSE(buddy(QStringLiteral("ann"))->ConferencePending);
    // Accepting opens the window on this side and writes nothing to the peer.
    EXPECT_TRUE(ann->silentFor(50));
}

TEST_F(RequestDialogTest, FileSizeThatIsNoSixtyFourBitDecimalIsRejectedWithoutADialog)
{
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    // Digits alone are taken, so signs, blanks and fractions fail even where common number parsers
    // would let "+5" or " 12" pass. 9223372036854775808 is 2^63, one more than the largest size.
    for (const char* size : {"", "-1", "+5", " 12", "12a", "1.5", "0x10", "9223372036854775808", "99999999999999999999"}) {
        SCOPED_TRACE(size);
        sounds.clear();
        ann->send(line(QStringLiteral("requesttosendfile"), QStringLiteral("ann"), QStringLiteral("C:\\a.txt"),
                       QString::fromLatin1(size)));
        EXPECT_EQ(ann->readLine(), FileRejected());
        EXPECT_EQ(dialogsOf(QStringLiteral("ann")), 0);
        EXPECT_EQ(rings(), 0);
    }
    // Zero is a size like any other. 4294967306 is 2^32 + 10 and would show as 10 if the size were
    // anywhere cut to 32 bits.
    for (const char* size : {"0", "2147483647", "4294967306"}) {
        SCOPED_TRACE(size);
        ann->send(line(QStringLiteral("requesttosendfile"), QStringLiteral("ann"), QStringLiteral("C:\\a.txt"),
                       QString::fromLatin1(size)));
        TForm7* dialog = waitForDialog(QStringLiteral("ann"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->Label1->text().endsWith(
            QStringLiteral("a.txt  (") + FormatOfferedSize(QByteArray(size).toLongLong()) + QStringLiteral(" bytes)")));
        dialog->CloseUnanswered();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The loop above builds its expected text with the same function, so the grouping itself is
    // checked here against a written-out value.
    EXPECT_EQ(FormatOfferedSize(2147483647), QStringLiteral("2,147,483,647"));
}

TEST_F(RequestDialogTest, AcceptOfAFileOfferCallsTheReceiveHookAndWithoutItRefuses)
{
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    const QByteArray offer =
        line(QStringLiteral("requesttosendfile"), QStringLiteral("ann"), QStringLiteral("C:\\docs\\big.bin"), QStringLiteral("1234567"));

    QStringList opened;
    QPointer<platform::LineSocket> given;
    // The hook is shared by the whole program and the function refers to this test's local
    // variables, so it has to be emptied again before they go.
    RequestDialogHooks().openFileReceiveWindow = [&](const QString& buddy, const QString& path, qint64 size,
                                                     QPointer<platform::LineSocket> connection) {
        opened << buddy + '|' + path + '|' + QString::number(size);
        given = connection;
    };
    ann->send(offer);
    TForm7* dialog = waitForDialog(QStringLiteral("ann"));
    ASSERT_NE(dialog, nullptr);
    dialog->SpeedButton2->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("ann|C:\\docs\\big.bin|1234567")});
    EXPECT_NE(given.data(), nullptr);
    // The hook must get the very connection the offer came on, because the receiving side sends
    // its "startsendfile" there. The link still knows it as ann's.
    EXPECT_EQ(link->ConnectionSender(given.data()), QStringLiteral("ann"));
    // Accept leaves the answer to the receiving window, and this hook sends none.
    EXPECT_TRUE(ann->silentFor(50));

    // With no hook nothing could take the bytes, so the same click now answers as a refusal.
    RequestDialogHooks().openFileReceiveWindow = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ann->send(offer);
    dialog = waitForDialog(QStringLiteral("ann"));
    ASSERT_NE(dialog, nullptr);
    dialog->SpeedButton2->click();
    EXPECT_EQ(ann->readLine(), FileRejected());
}

TEST_F(RequestDialogTest, PluginRequestShowsThePluginsTextAndAnswersOnTheBuddysConnection)
{
    const QString folder = dirs.programFile(QStringLiteral("plugins/chess/"));
    // The table gives the folder for each plug-in key, ending in a slash. Its plugin.inf supplies
    // the words that follow the buddy's name in the dialog.
    dirs.writeProgramFile(QStringLiteral("plugins.inf"), "[table]\r\nCHESS1=" + folder.toLatin1() + "\r\n");
    dirs.writeProgramFile(QStringLiteral("plugins/chess/plugin.inf"), "[Orvik.Plugin]\r\nRequest=wants to play chess\r\n");
    // The test knows the plug-in's own icon by its size of 20 by 21.
    QImage icon(20, 21, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    dirs.writeProgramFile(QStringLiteral("plugins/chess/icon.bmp"), Bmp(icon));
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));

    ann->send(line(QStringLiteral("plugin.start"), QStringLiteral("ann"), QString(), QStringLiteral("CHESS1")));
    TForm7* dialog = waitForDialog(QStringLiteral("ann"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Mode, RequestMode::PluginStart);
    EXPECT_EQ(dialog->Label1->text(), QStringLiteral("\n\nann wants to play chess"));
    EXPECT_EQ(dialog->Image1->pixmap().size(), QSize(20, 21));
    dialog->SpeedButton1->click();
    // The answer carries bob's name, his address and the plug-in's key, so the peer can tell which
    // start was refused.
    EXPECT_EQ(ann->readLine(), Wire("plugin.reject", "bob", "bob@example.com", "CHESS1"));

    // Not installed: answered at once, nothing shown.
    ann->send(line(QStringLiteral("plugin.start"), QStringLiteral("ann"), QString(), QStringLiteral("NOPE")));
    EXPECT_EQ(ann->readLine(), Wire("plugin.invalid", "bob", "bob@example.com", "NOPE"));
    EXPECT_EQ(dialogsOf(QStringLiteral("ann")), 0);
}

// The sender's name becomes part of the plug-in's command line, where a blank would begin a
// further switch. Accepting "ann /x" must therefore start nothing, though its dialog is shown.
TEST_F(RequestDialogTest, PluginAcceptPutsOnlyAUserNameIntoTheCommandLine)
{
    const QString folder = dirs.programFile(QStringLiteral("plugins/chess/"));
    dirs.writeProgramFile(QStringLiteral("plugins.inf"), "[table]\r\nCHESS1=" + folder.toLatin1() + "\r\n");
    dirs.writeProgramFile(QStringLiteral("plugins/chess/plugin.inf"), "[Orvik.Plugin]\r\nRequest=x\r\nStartup=chess.exe\r\n");
    platform::ProgramRecorder programs;
    struct Case {
        QString name;
        bool started;
    };
    for (const Case& c : {Case{QStringLiteral("ann"), true}, Case{QStringLiteral("ann /x"), false}}) {
        SCOPED_TRACE(c.name.toStdString());
        programs.clear();
        // The request is handed over directly, because a name with a blank would not get this far
        // through a hello.
        PeerRequest request;
        request.mode = RequestMode::PluginStart;
        request.buddy = c.name;
        request.param1 = QStringLiteral("CHESS1");
        ASSERT_TRUE(ShowRequestDialog(request, nullptr));
        TForm7* dialog = waitForDialog(c.name);
        ASSERT_NE(dialog, nullptr);
        dialog->SpeedButton2->click();
        EXPECT_EQ(programs.starts().size(), c.started ? 1 : 0);
        if (c.started && !programs.starts().isEmpty()) {
            // All switches are expected together in one single argument, since contains compares
            // whole list entries and not parts of them.
            EXPECT_TRUE(programs.starts().first().arguments.contains(QStringLiteral("/ext /c /sender:ann")))
                << programs.starts().first().arguments.join('|').toStdString();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RequestDialogTest, AcceptOfAStrangerMakesHimAnOnlineBuddyAndSendsTheAwayMessage)
{
    // Set before the hello, because accepting her sends the away message right after the one-byte
    // acceptance. A new buddy so learns at once that bob is away.
    AwayMode = true;
    AwayMessage = QStringLiteral("at lunch");
    auto carol = hello(QStringLiteral("carol"), QStringLiteral("bob"), QStringLiteral("carol@example.org"));
    TForm7* dialog = waitForDialog(QStringLiteral("carol"));
    ASSERT_NE(dialog, nullptr);
    dialog->SpeedButton2->click();
    EXPECT_EQ(carol->readLine(), QByteArray(1, HelloAccepted));
    EXPECT_EQ(carol->readLine(), Wire("away", "bob", "bob@example.com", "at lunch"));
    EXPECT_TRUE(model().IsBuddyOnline(QStringLiteral("carol")));
    EXPECT_TRUE(QFile::exists(contactPath(QStringLiteral("carol"))));
    // No second connection is made: the one her hello came on becomes the one bob sends to her on.
    EXPECT_EQ(link->ConnectionSender(link->GetBuddySocket(QStringLiteral("carol"))), QStringLiteral("carol"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(link->IsRequestPending(QStringLiteral("carol")));
    // The away mode is a global, so it is put back for the tests that follow.
    AwayMode = false;
}

TEST_F(RequestDialogTest, RejectOfAStrangerDeclinesAndWritesNoFile)
{
    auto carol = hello(QStringLiteral("carol"));
    TForm7* dialog = waitForDialog(QStringLiteral("carol"));
    ASSERT_NE(dialog, nullptr);
    dialog->SpeedButton1->click();
    // Unlike the plug-in answers, the refusal of a stranger leaves the e-mail field empty, so
    // bob's address is not given to him.
    EXPECT_EQ(carol->readLine(), Wire("decline", "bob", "", ""));
    EXPECT_FALSE(QFile::exists(contactPath(QStringLiteral("carol"))));
    EXPECT_EQ(model().FindBuddy(QStringLiteral("carol")), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(link->IsRequestPending(QStringLiteral("carol")));
}

// A name later becomes a file name, and a "*" at its end marks a conference window, so such names
// are dropped at the hello. The peer gets no line at all, not even a refusal.
TEST_F(RequestDialogTest, StrangersWithBadNamesNeverReachADialogNorTheDisk)
{
    const QStringList before = QDir(orvik::UserFolder(LoginName)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : {QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("a\\b"),
                                QStringLiteral("a b"), QStringLiteral("x:y"), QStringLiteral("a*b"),
                                QStringLiteral("a'b")}) {
        SCOPED_TRACE(name.left(20).toStdString());
        auto peer = hello(name);
        EXPECT_TRUE(peer->silentFor(100));
        EXPECT_TRUE(OpenRequestDialogs().isEmpty());
        EXPECT_FALSE(link->IsRequestPending(name));
    }
    EXPECT_EQ(QDir(orvik::UserFolder(LoginName)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // "../x.cnt" would lie outside the user's folder, where the comparison of the two listings
    // cannot see it.
    EXPECT_FALSE(QFile::exists(orvik::JoinPath(orvik::UserFolder(LoginName), QStringLiteral("../x.cnt"))));
}

TEST_F(RequestDialogTest, FloodLimitsPerRequesterAndInAll)
{
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    // File offers are used to fill the limits because they pile up. A second chat from one buddy
    // would be dropped while the first still rings.
    const auto offer = [](const QString& from) {
        return line(QStringLiteral("requesttosendfile"), from, QStringLiteral("C:\\f.txt"), QStringLiteral("10"));
    };
    for (int i = 0; i < MaxRequestsPerRequester; ++i)
        ann->send(offer(QStringLiteral("ann")));
    ASSERT_TRUE(drain(*ann, QStringLiteral("ann")));
    EXPECT_EQ(dialogsOf(QStringLiteral("ann")), MaxRequestsPerRequester);
    EXPECT_TRUE(ann->silentFor(50));
    sounds.clear();
    ann->send(offer(QStringLiteral("ann")));
    EXPECT_EQ(ann->readLine(), FileRejected());
    // The limit counts dialogs of every kind together, so a chat is refused while four file offers
    // are open. The refusal must leave the pending flag clear, or chats would stay blocked after
    // the offers are gone.
    ann->send(line(QStringLiteral("chat"), QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 x}")));
    EXPECT_EQ(ann->readLine(), Refusal(QStringLiteral("chat"), QStringLiteral("ann")));
    EXPECT_FALSE(buddy(QStringLiteral("ann"))->ChatPending);
    EXPECT_EQ(rings(), 0);

    // Three more buddies fill the dialogs up to the limit in all.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const QString& name : {QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}) {
        addContact(name);
        peers.push_back(online(name));
        for (int i = 0; i < MaxRequestsPerRequester; ++i)
            peers.back()->send(offer(name));
        ASSERT_TRUE(drain(*peers.back(), name));
    }
    // Ann's four and four from each of the three others make 16.
    ASSERT_EQ(OpenRequestDialogs().size(), MaxRequestDialogs);
    sounds.clear();
    // Dave has no dialog open, so his refusal can only come from the limit for all requesters
    // together.
    addContact(QStringLiteral("dave"));
    auto dave = online(QStringLiteral("dave"));
    dave->send(line(QStringLiteral("conferenceopen"), QStringLiteral("dave"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 x}")));
    EXPECT_EQ(dave->readLine(), Refusal(QStringLiteral("conference"), QStringLiteral("dave")));
    EXPECT_FALSE(buddy(QStringLiteral("dave"))->ConferencePending);

    // A stranger's hello past the limit: no answer, his connection closed, nothing pending,
    // no file.
    auto carol = hello(QStringLiteral("carol"));
    EXPECT_TRUE(carol->waitForDisconnect());
    // A wait of zero just looks at what has already arrived. The connection is closed by now, so
    // nothing more can come.
    EXPECT_FALSE(carol->readLine(0));
    EXPECT_FALSE(link->IsRequestPending(QStringLiteral("carol")));
    EXPECT_FALSE(QFile::exists(contactPath(QStringLiteral("carol"))));
    EXPECT_EQ(OpenRequestDialogs().size(), MaxRequestDialogs);
    EXPECT_EQ(rings(), 0);

    // Bob still answers his buddies.
    dave->send(line(QStringLiteral("away"), QStringLiteral("dave"), QString(), QStringLiteral("out")));
    ASSERT_TRUE(drain(*dave, QStringLiteral("dave")));
    EXPECT_TRUE(buddy(QStringLiteral("dave"))->Away);
}

TEST_F(RequestDialogTest, SignOffClosesEveryDialogUnansweredAndLateAnswersAreDropped)
{
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    ann->send(line(QStringLiteral("chat"), QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 x}")));
    auto carol = hello(QStringLiteral("carol"));
    QPointer<TForm7> chat = waitForDialog(QStringLiteral("ann"));
    QPointer<TForm7> stranger = waitForDialog(QStringLiteral("carol"));
    ASSERT_TRUE(chat && stranger);

    // Sign-off closes the dialogs first, while buddies and connections still exist, so the pending
    // marks can be cleared. The list of open dialogs is empty at once, though the objects live
    // until their deletion is sent below.
    CloseRequestDialogs();
    EXPECT_TRUE(OpenRequestDialogs().isEmpty());
    EXPECT_FALSE(link->IsRequestPending(QStringLiteral("carol")));
    EXPECT_FALSE(buddy(QStringLiteral("ann"))->ChatPending);
    link->CloseConnections();
    link->FreeBuddies();
    // The dialogs are destroyed after the buddies have been freed, so their destruction must not
    // reach for a buddy any more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(chat);
    EXPECT_FALSE(stranger);
    // Nothing was answered.
    EXPECT_FALSE(ann->readLine(100).value_or(QByteArray()).startsWith(char(0xFB)));
    // A wait that runs out gives an empty line, which passes too. Other lines may arrive, but none
    // that begins with this byte.
    EXPECT_FALSE(carol->readLine(100).value_or(QByteArray()).startsWith(char(0xFB)));
}

TEST_F(RequestDialogTest, AnswersAfterTheConnectionOrTheBuddyIsGoneTouchNothing)
{
    addContact(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    ann->send(line(QStringLiteral("chat"), QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 x}")));
    QPointer<TForm7> dialog = waitForDialog(QStringLiteral("ann"));
    ASSERT_TRUE(dialog);
    ann->close();
    // The close reaches bob's side through the event loop, and the dialog's weak pointer may by
    // then be null or name a closed socket. Either way the click below has nowhere to write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->PeerSocket || !dialog->PeerSocket->isOpen(); }, 5000));
    model().DeleteBuddy(QStringLiteral("ann"), false);
    EXPECT_EQ(buddy(QStringLiteral("ann")), nullptr);
    dialog->SpeedButton1->click(); // nothing to write to, no buddy to clear
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The click must still close the dialog, even though neither the answer nor the buddy had a
    // place to go.
    EXPECT_FALSE(dialog);
}

} // namespace

namespace {

// Ann holds two connections and asks on the second. The refusal must go out there, and closing
// that connection afterwards must not upset anything left over from the dialog.
TEST_F(RequestDialogTest, ATimedOutRequestsConnectionMayCloseAfterwards)
{
    addContact(QStringLiteral("ann"));
    auto first = online(QStringLiteral("ann"));
    auto ann = online(QStringLiteral("ann"));
    ann->send(line(QStringLiteral("chat"), QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("{\\rtf1 hi}")));
    QPointer<TForm7> dialog = waitForDialog(QStringLiteral("ann"));
    ASSERT_TRUE(dialog);
    // Nine rings and the refusing tenth tick, as if 40 seconds had passed.
    for (int i = 0; i < 10; ++i)
        dialog->Timer1Timer();
    EXPECT_EQ(ann->readLine(), Refusal(QStringLiteral("chat"), QStringLiteral("ann")));
    // Runs the event loop for a moment, so the refused dialog is finished with before its
    // connection closes.
    QTest::qWait(50);
    ann->close();
    // She stays online on her first connection while it stands.
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().IsBuddyOnline(QStringLiteral("ann")); }, 5000));
    QTest::qWait(50);
    // A new stranger's request shows that the link still works after both of ann's connections
    // have ended.
    auto again = hello(QStringLiteral("carol"));
    EXPECT_NE(waitForDialog(QStringLiteral("carol")), nullptr);
}

} // namespace
