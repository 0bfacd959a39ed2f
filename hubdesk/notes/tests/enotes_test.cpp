// Sending, storing and fetching eNotes: the peer road to a scripted buddy, and the notes host
// road against the stand-in service.
#include "notesfixture.h"

#include "session/sessionstate.h"

#include "ansi.h"
#include "folders.h"
#include "recorders.h"
#include "usdates.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

using namespace hubdesk;
using namespace notestest;

namespace {

// Turns single-byte text into a QString, so an expectation can spell the marker bytes \xB6, \xB7
// and \xBF as escapes and still compare with decoded text.
QString Bytes(const QByteArray& bytes)
{
    return orvik::Ansi::decode(bytes);
}

// Month, day and the 12-hour clock's hour all have one digit here, so a padded date or time would
// show up at once: the text form is 3/7/2026 3:04:05 PM.
const QDateTime Now(QDate(2026, 3, 7), QTime(15, 4, 5));

// Scripts the draws of the note code while it lives: {5, 5, 5, 9} gives 5, 5, 5, 9 and then 9 for
// good, since the last number is not taken out. The list must not be empty. The installed source
// points back at this object, so the object has to stay where it is until the destructor puts the
// former source back.
struct FixedRandom {
    explicit FixedRandom(QList<int> numbers)
        : previous(SetNoteRandomSource([this, numbers]() mutable {
              ++draws;
              return numbers.size() > 1 ? numbers.takeFirst() : numbers.first();
          }))
    {
    }
    ~FixedRandom() { SetNoteRandomSource(previous); }
    int draws = 0;
    NoteRandomSource previous;
};

// A notes host that answers without end, or not at all.
class BadNotesHost : public QObject {
public:
    explicit BadNotesHost(bool endless)
    {
        // No port is named, so the system picks a free one and hostPort() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this, endless] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                if (!endless)
                    continue; // holds the connection and says nothing
                // The header carries no Content-Length, so the reader can only take the closing of
                // the connection as the end, and this host does not close it.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
                // The timer is a child of the socket and stops with it once the socket is deleted.
                auto* more = new QTimer(socket);
                connect(more, &QTimer::timeout, socket, [socket] {
                    // Tops the stream up only while less than 1 MiB waits to be sent; a client
                    // that stops reading would otherwise let the buffer grow without limit.
                    if (socket->bytesToWrite() < 1024 * 1024)
                        socket->write(QByteArray(64 * 1024, 'x'));
                });
                more->start(1);
            }
        });
    }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// Replaces the shared request bounds for one scope. The old value is copied in the initialiser,
// before the body writes the new one through the reference that ENoteBounds() returns.
struct ShortBounds {
    explicit ShortBounds(ENoteRequestBounds bounds) : previous(ENoteBounds()) { ENoteBounds() = bounds; }
    ~ShortBounds() { ENoteBounds() = previous; }
    ENoteRequestBounds previous;
};

using ENotes = NotesFixture;
using ENotesWithService = NotesWithService;

} // namespace

// With ann online the note goes out as one peer line: the blanks around her name and after the
// text are dropped, quotes become \xBF and the line break \xB7. The confirm flag is set, yet no
// box may come, as the delivery box belongs to the notes host road.
TEST_F(ENotes, ToAnOnlineBuddyOnePeerLineAndNoBox)
{
    addContact("ann");
    auto ann = online("ann");
    platform::FakeClock clock(Now);
    SendENote(" ann ", "bob", "Tom & \"Jerry\"\nbye ", "http://example.org/?a=1&b=2", true);
    const std::optional<QByteArray> line = ann->readLine();
    ASSERT_TRUE(line);
    // The literal is split after \xB6 and \xB7 because a hex escape takes in every hex digit that
    // follows; the 3 of the date and the b of bye would become part of it.
    EXPECT_EQ(*line, "\xFBnote,bob,\"http://example.org/?a=1&b=2\xB6" "3/7/2026 3:04:05 PM\",\"Tom & \xBFJerry\xBF\xB7" "bye\"");
    EXPECT_TRUE(ann->silentFor(300));
    EXPECT_EQ(boxes.shown().size(), 0);
}

// Follows one incoming note to its three ends: the file, the guide hook and the popup. File and
// hook get the message with its marker bytes, the window shows real quotes and a line break.
TEST_F(ENotes, StoresTheFileInOrderAndShowsIt)
{
    platform::FakeClock clock(Now);
    FixedRandom random({7});
    QStringList guide;
    const auto previous = SetAddENoteToGuide(
        [&](const QString& from, const QString& file, const QString& date, const QString& link, const QString& message) {
            guide << from << file << date << link << message;
        });
    // The sending time in the link differs from the faked clock, which tells the two apart below:
    // the file name is built from the clock, the window's date label from the link.
    const QString link = Bytes("x\xB6") + "3/7/2026 3:00:00 PM";
    StoreENote("ann", link, Bytes("hi \xBFthere\xBF\xB7next"));
    // The hook holds references to locals of this test, so it is taken out before the first ASSERT
    // can leave the function.
    SetAddENoteToGuide(previous);

    // The name is the sender, then 3/7/2026 as 372026, 3:04:05 as 30405, and the drawn 7.
    ASSERT_EQ(storedNotes("bob"), QStringList({"ann_372026304057.txt"}));
    const QByteArray file = SuiteDirs::readFile(NotesFolder("bob") + "ann_372026304057.txt");
    EXPECT_EQ(file, "[enote]\r\nfrom=ann\r\nDate=3/7/2026\r\nmessage=hi \xBFthere\xBF\xB7next\r\nLink=x\xB6"
                    "3/7/2026 3:00:00 PM\r\n");
    EXPECT_EQ(guide, QStringList({"ann", "ann_372026304057.txt", "3/7/2026", link, Bytes("hi \xBFthere\xBF\xB7next")}));
    const QList<TForm8*> notes = NoteWindows();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->Label1->text(), "From: ann");
    EXPECT_EQ(notes[0]->Memo1->toPlainText(), "hi \"there\"\nnext");
    EXPECT_EQ(notes[0]->Label2->text(), "3/7/2026 3:00:00 PM");
}

// The clock stands still, so only the drawn digit can tell the two names apart. The first note
// takes 5; the second draws 5 twice, finds that name in use each time, and settles on 9.
TEST_F(ENotes, NameClashDrawsAgainAndOverwritesNothing)
{
    platform::FakeClock clock(Now);
    FixedRandom random({5, 5, 5, 9});
    StoreENote("ann", "x", "first");
    StoreENote("ann", "x", "second");
    EXPECT_EQ(storedNotes("bob"), QStringList({"ann_372026304055.txt", "ann_372026304059.txt"}));
    EXPECT_EQ(storedValue("bob", "ann_372026304055.txt", "message"), "first");
    EXPECT_EQ(storedValue("bob", "ann_372026304059.txt", "message"), "second");
}

// carl is ignored by his contact settings, whatever the case of the name. The other senders are
// empty or hold characters such as dots, slashes, blanks or colons, and a sender's name becomes
// part of the file name.
TEST_F(ENotes, DroppedSendersLeaveNoFileAndNoPopup)
{
    addContact("carl", "IgnoreMessages=1\r\n");
    struct Case {
        const char* from;
    };
    const Case cases[] = {{"carl"}, {"CARL"}, {""}, {"../evil"}, {"a b"}, {".."}, {"x:y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        StoreENote(QString::fromLatin1(c.from), "x", "hello");
    }
    EXPECT_EQ(storedNotes("bob"), QStringList());
    EXPECT_EQ(NoteWindows().size(), 0);
    // storedNotes() looks only into bob's notes folder, so a file or folder that the ../ name
    // might have made elsewhere is looked for by itself.
    EXPECT_FALSE(QFileInfo::exists(orvik::JoinPath(orvik::GetWindowsFolder(), "my friends", "evil")));
}

// Three blanks count as no text for the popup, but the note is still kept on disk.
TEST_F(ENotes, ABlankNoteIsFiledButNotShown)
{
    StoreENote("ann", "x", "   ");
    EXPECT_EQ(storedNotes("bob").size(), 1);
    EXPECT_EQ(NoteWindows().size(), 0);
}

// Takes one note the whole way: bob posts it, the client then signs on as ann, fetches, files and
// shows it.
TEST_F(ENotesWithService, PostThenFetchGivesTheNoteOnceAndWhole)
{
    // These characters suffer first from a wrong encoding: & would split a form field, and %41
    // would come back as A if the text were decoded once too often.
    const QString typed = "Tom & Jerry \"said\" 50%41\nline two";
    const QString link = "http://example.org/page?a=1&b=2";
    boxes.expect(DeliveryBoxText("ann"), platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    SendENote("ann", "bob", typed, link, true);
    ASSERT_TRUE(waitForBoxes());
    EXPECT_EQ(requestsFor("/notein.asp"), 1);
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("notesout.txt")), "success\r\n");

    signOnAs("ann");
    FetchENotes();
    // The flag must be up as soon as the call returns, before any event is served; the second call
    // below relies on it.
    EXPECT_TRUE(ENotesFetchRunning);
    // A second fetch while one runs starts none.
    FetchENotes();
    ASSERT_TRUE(WaitFor([] { return !ENotesFetchRunning; }));
    EXPECT_EQ(requestsFor("/getnotes.asp"), 1);

    const QStringList stored = storedNotes("ann");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].startsWith("bob_"));
    EXPECT_EQ(storedValue("ann", stored[0], "from"), "bob");
    EXPECT_EQ(storedValue("ann", stored[0], "message"), Bytes("Tom & Jerry \xBFsaid\xBF 50%41\xB7line two"));
    // The field holds link and sending time in one value, so each half is taken out by its own
    // helper. The time comes from the real clock here and is only checked for being readable.
    const QString field = storedValue("ann", stored[0], "Link");
    EXPECT_EQ(LinkOfField(field), link);
    EXPECT_TRUE(orvik::ReadDateTimeText(TimeOfField(field)).isValid()) << TimeOfField(field).toStdString();
    EXPECT_EQ(storedValue("ann", stored[0], "Date"), orvik::ShortDateText(QDate::currentDate()));
    EXPECT_FALSE(QFileInfo::exists(dirs.programFile("notesin.dat")));

    const QList<TForm8*> notes = NoteWindows();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->Memo1->toPlainText(), typed);
    EXPECT_EQ(notes[0]->Label1->text(), "From: bob");
    EXPECT_FALSE(notes[0]->Button1->isHidden());

    // The host handed it out once: a second fetch adds nothing.
    FetchENotes();
    ASSERT_TRUE(WaitFor([] { return !ENotesFetchRunning; }));
    EXPECT_EQ(requestsFor("/getnotes.asp"), 2);
    EXPECT_EQ(storedNotes("ann").size(), 1);
    EXPECT_EQ(NoteWindows().size(), 1);
}

// A post that fails must take its key out of SentOfflineNotes, or the same text could not be sent
// again. The warning comes even where confirm is false, since that flag only governs the delivery
// box.
TEST_F(ENotesWithService, AFailedPostWarnsAndAllowsAResend)
{
    struct Case {
        const char* name;
        const char* to;
        bool confirm;
        bool deadHost;
    };
    const Case cases[] = {
        {"unknown recipient, confirm", "nobody", true, false},
        {"unknown recipient, no confirm", "nobody", false, false},
        {"dead notes host", "ann", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotesServer = c.deadHost ? QStringLiteral("127.0.0.1:1") : service.hostPort();
        const QString key = QString::fromLatin1(c.to) + "hello";
        // The entry "other" stands for an earlier note and must survive: only the failed key, such
        // as annhello, is removed.
        SentOfflineNotes = QStringList({"other", key});
        boxes.expect(NotSentBoxText(QString::fromLatin1(c.to)), platform::BoxKind::Warning, platform::BoxButtons::Ok,
                     platform::BoxResult::Ok);
        SendENote(QString::fromLatin1(c.to), "bob", "hello", NoLink, c.confirm, key);
        ASSERT_TRUE(waitForBoxes());
        EXPECT_EQ(SentOfflineNotes, QStringList({"other"}));
    }
    EXPECT_FALSE(boxes.shown().isEmpty());
}

// Files one note from the real service first, so that there is something a broken fetch could
// damage, then runs a fetch against each kind of bad host.
TEST_F(ENotesWithService, AnEndlessOrSilentNotesHostEndsTheFetchAndKeepsTheNotes)
{
    boxes.expect(DeliveryBoxText("ann"), platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    SendENote("ann", "bob", "first", NoLink, true);
    ASSERT_TRUE(waitForBoxes());
    signOnAs("ann");
    FetchENotes();
    ASSERT_TRUE(WaitFor([] { return !ENotesFetchRunning; }));
    ASSERT_EQ(storedNotes("ann").size(), 1);

    // Small bounds let both cases end quickly: the endless host soon passes 256 KiB, while the
    // silent one sends nothing and can only run out of time.
    const ShortBounds bounds({256 * 1024, 1500});
    for (const bool endless : {true, false}) {
        SCOPED_TRACE(endless ? "endless" : "silent");
        BadNotesHost host(endless);
        NotesServer = host.hostPort();
        QElapsedTimer clock;
        clock.start();
        FetchENotes();
        ASSERT_TRUE(WaitFor([] { return !ENotesFetchRunning; }));
        // This limit is below the 10 seconds WaitFor() allows by default, so a fetch that ends
        // late still fails here.
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_FALSE(QFileInfo::exists(dirs.programFile("notesin.dat")));
        EXPECT_EQ(storedNotes("ann").size(), 1);
    }

    // The next fetch runs and gets what came meanwhile.
    NotesServer = service.hostPort();
    // Without confirm no delivery box comes to wait for, so the test waits for the request itself;
    // it is the second, after the post at the start.
    SendENote("ann", "bob", "second", NoLink, false);
    ASSERT_TRUE(waitForRequests("/notein.asp", 2));
    FetchENotes();
    ASSERT_TRUE(WaitFor([] { return !ENotesFetchRunning; }));
    EXPECT_EQ(storedNotes("ann").size(), 2);
}

TEST_F(ENotesWithService, AFetchOutlivingItsSessionFilesTheNotesQuietly)
{
    boxes.expect(DeliveryBoxText("ann"), platform::BoxKind::Information, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    SendENote("ann", "bob", "kept", NoLink, true);
    ASSERT_TRUE(waitForBoxes());

    signOnAs("ann");
    FetchENotes();
    // The download is done, its end handler not yet run (no events are served meanwhile);
    // then the session ends.
    const QString reply = dirs.programFile("notesin.dat");
    // Sleeps instead of calling WaitFor(), which would serve events and so run the end handler
    // before the session is over. It gives up after 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !QFileInfo::exists(reply); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(reply));
    endSession();
    // The flag belongs to the ended session; the notes still land in ann's folder.
    ASSERT_TRUE(WaitFor([] { return storedNotes("ann").size() == 1; }));
    ASSERT_TRUE(WaitFor([this] { return !QFileInfo::exists(dirs.programFile("notesin.dat")); }));
    EXPECT_EQ(storedValue("ann", storedNotes("ann")[0], "message"), "kept");
    // The note is filed, but with its session gone no window may open for it.
    EXPECT_EQ(NoteWindows().size(), 0);
}
