// Both transfer windows on loopback with real sockets: a scripted peer on the peer link and,
// where one side is under test alone, a scripted sender or receiver on the data connection.
#include "transfer/filenames.h"
#include "transfer/filetransfer.h"
#include "transfer/tform4.h"

#include "session/sessionstate.h"

#include "permissions.h"
#include "transferfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace hubdesk {
namespace {

using namespace transfertest;

// The test plays the sender with a plain socket, so it checks the receiving window alone: its port
// line, its labels, the file it writes and the notices it gives at the end.
TEST_F(TransferFixture, ReceivingAnswersWithThePortLineAndKeepsAPartUntilDone)
{
    // The offered path is a Windows path with two dots in the name. Label and disk both get the
    // shortened "report.fin", while the port line has to repeat the path exactly as it was
    // offered.
    const QByteArray data = Pattern(300000);
    const QString offered = QStringLiteral("C:\\My Docs\\report.final.doc");
    QPointer<TForm4> form = StartFileReceive("ann", offered, quint64(data.size()), offerConnection);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), "Receiving...");
    // The carriage return of the text breaks the line.
    EXPECT_EQ(form->Label1->text(), "Receiving report.fin...\nfrom ann");
    EXPECT_EQ(form->Button1->text(), "&Cancel");
    const QString target = QDir(folder()).filePath("report.fin");
    EXPECT_EQ(form->TargetPath, target);
    // The ".part" exists before any sender connects, because the name is claimed before the window
    // starts to listen.
    EXPECT_TRUE(QFile::exists(target + ".part"));

    const QByteArray line = portLine();
    const quint16 port = form->FileReceiveServer->port();
    // The escape \xFB ends there only because the next letter, s, is no hex digit. A command that
    // began with a letter from a to f would be read as part of the escape.
    EXPECT_EQ(line, "\xFBstartsendfile,bob,C:\\My Docs\\report.final.doc,\"" + QByteArray::number(port) + '"');
    EXPECT_EQ(PortOf(line), port);

    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(sender.waitForConnected(WaitMs));
    // The surplus text goes out in the same write as the last data bytes. The window takes exactly
    // the offered 300000 bytes, so the comparison below fails if even one more byte reaches the
    // file.
    sender.write(data + "beyond the offered size");
    // The window deletes itself when it closes, which turns the guarded pointer null. The tests
    // use this as the sign that a transfer is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, WaitMs));

    EXPECT_EQ(ReadAll(target), data);
    EXPECT_FALSE(QFile::exists(target + ".part"));
    EXPECT_EQ(notices, QStringList{"<message.filereceived>" + target});
    EXPECT_EQ(channel, QStringList{"FILE TRANSFER COMPLETED."});
}

// Here both ends are real windows in one process. Since they share the label hook and the event
// loop, each wait must let both of them run.
TEST_F(TransferFixture, BothWindowsMoveTheFileAndEndOnTheirOwn)
{
    const QByteArray data = Pattern(2000000);
    const QString path = writeSource("notes", data);
    QPointer<TForm4> receiver = StartFileReceive("ann", path, quint64(data.size()), offerConnection);
    ASSERT_TRUE(receiver);
    // The port line has to be read before the sender is started: it is the only place from which
    // the sender learns the port.
    const quint16 port = PortOf(portLine());
    QPointer<TForm4> sender = StartFileSend("bob", path, QString::number(port), "127.0.0.1");
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->windowTitle(), "Sending...");
    EXPECT_EQ(sender->Label1->text(), "Sending notes...\nto bob");
    EXPECT_EQ(sender->FileSize, data.size());

    // The sender stays open after its last byte until the receiver closes the connection, so
    // waiting for both to vanish also checks that handshake.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver && !sender; }, WaitMs));
    const QString target = QDir(folder()).filePath("notes");
    EXPECT_EQ(ReadAll(target), data);
    EXPECT_EQ(notices, QStringList{"<message.filereceived>" + target});
    // Each window reports completion through the same hook, hence two equal entries whose order
    // does not matter.
    EXPECT_EQ(channel, (QStringList{"FILE TRANSFER COMPLETED.", "FILE TRANSFER COMPLETED."}));

    // The same file again lands beside it, numbered.
    receiver = StartFileReceive("ann", path, quint64(data.size()), offerConnection);
    ASSERT_TRUE(receiver);
    sender = StartFileSend("bob", path, QString::number(PortOf(portLine())), "127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver && !sender; }, WaitMs));
    EXPECT_EQ(ReadAll(QDir(folder()).filePath("notes(1)")), data);
}

// With a size of 0 there is nothing to take a percentage of, so the window leaves the bar alone,
// yet the file must still appear and be announced.
TEST_F(TransferFixture, ZeroByteFileArrivesWithoutMovingTheBar)
{
    const QString path = writeSource("empty.txt", {});
    QPointer<TForm4> receiver = StartFileReceive("ann", path, 0, offerConnection);
    ASSERT_TRUE(receiver);
    QPointer<TForm4> sender = StartFileSend("bob", path, QString::number(PortOf(portLine())), "127.0.0.1");
    ASSERT_TRUE(sender);
    QProgressBar* bar = receiver->ProgressBar;
    // The value -1 lies outside the bar's range of 0 to 100, so it can only survive if the signal
    // never came.
    int lastValue = -1;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { lastValue = v; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver && !sender; }, WaitMs));
    EXPECT_EQ(lastValue, -1);
    const QString target = QDir(folder()).filePath("empty.txt");
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(QFileInfo(target).size(), 0);
    EXPECT_EQ(notices, QStringList{"<message.filereceived>" + target});
}

// Cancel after a sender has connected keeps the partial data. The case where no sender came, which
// removes the ".part", has its own test below.
TEST_F(TransferFixture, CancelOnTheReceiverKeepsOnlyThePartAndTellsNobody)
{
    const QByteArray data = Pattern(100000);
    QPointer<TForm4> form = StartFileReceive("ann", "C:\\a.txt", quint64(data.size()), offerConnection);
    ASSERT_TRUE(form);
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, PortOf(portLine()));
    ASSERT_TRUE(sender.waitForConnected(WaitMs));
    sender.write(data.left(40000));
    // Cancel must wait until all 40000 bytes are counted, otherwise the length of the ".part"
    // checked at the end would depend on timing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form && form->BytesReceived == 40000; }, WaitMs));
    EXPECT_EQ(form->Label2->text(), "Receiving 40000 of 100000 bytes");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, WaitMs));
    // The sender sees the connection end.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Gives the test's own socket up to 10 ms per round to notice that the other side has
        // closed.
        sender.waitForReadyRead(10);
        return sender.state() == QAbstractSocket::UnconnectedState;
    }, WaitMs));
    const QString target = QDir(folder()).filePath("a.txt");
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(ReadAll(target + ".part"), data.left(40000));
    // The missing notice matters as much as the missing target: local listeners must not hear of a
    // file that is incomplete.
    EXPECT_EQ(notices, QStringList());
    EXPECT_EQ(channel, QStringList{"CANCELLED"});
}

// The sender's Cancel reaches the receiver only as a lost connection, so the receiver must end by
// itself and keep what it has.
TEST_F(TransferFixture, CancelOnTheSenderEndsBothWindows)
{
    // A sparse source: large enough to be mid-way when Cancel comes.
    const QString path = QDir(source.path()).filePath("big.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Setting the length gives 2147483648 bytes without writing them. The shift is done in 64
        // bits because that value does not fit in a 32-bit signed int.
        ASSERT_TRUE(file.resize(qint64(1) << 31));
    }
    QPointer<TForm4> receiver = StartFileReceive("ann", path, quint64(1) << 31, offerConnection);
    ASSERT_TRUE(receiver);
    QPointer<TForm4> sender = StartFileSend("bob", path, QString::number(PortOf(portLine())), "127.0.0.1");
    ASSERT_TRUE(sender);
    // Waits for the first bytes, so that Cancel interrupts a running transfer and not the connect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver && receiver->BytesReceived > 0; }, WaitMs));
    sender->Button1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver && !sender; }, WaitMs));
    const QString target = QDir(folder()).filePath("big.bin");
    EXPECT_FALSE(QFile::exists(target));
    const qint64 part = QFileInfo(target + ".part").size();
    EXPECT_GT(part, 0);
    EXPECT_LT(part, qint64(1) << 31);
    EXPECT_EQ(notices, QStringList());
    // There is one entry, not two: the receiver ends through the disconnect, which sets no label.
    EXPECT_EQ(channel, QStringList{"CANCELLED"});
}

// Three clients try the same port in turn: one from a wrong address, the buddy, and one that comes
// too late. Only the second may deliver bytes.
TEST_F(TransferFixture, OnlyTheBuddysAddressMayConnectAndOnlyOnce)
{
    const QByteArray data = Pattern(50000);
    QPointer<TForm4> form = StartFileReceive("ann", "C:\\a.txt", quint64(data.size()), offerConnection);
    ASSERT_TRUE(form);
    const quint16 port = PortOf(portLine());

    // A third host (another loopback address) connects first and is closed at once.
    QTcpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress("127.0.0.2"), 0));
    stranger.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(stranger.waitForConnected(WaitMs));
    stranger.write("forged bytes");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        stranger.waitForReadyRead(10);
        return stranger.state() == QAbstractSocket::UnconnectedState;
    }, WaitMs));
    // Turning the stranger away must neither end the window nor count its bytes, and the port must
    // stay open for the buddy.
    ASSERT_TRUE(form);
    EXPECT_EQ(form->BytesReceived, 0);

    QTcpSocket buddy;
    buddy.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(buddy.waitForConnected(WaitMs));
    buddy.write(data.left(10));
    // Ten counted bytes prove that the buddy's connection was accepted, and only then is the
    // listener expected to be gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form && form->BytesReceived == 10; }, WaitMs));
    // Listening stopped with the first: a later one is refused.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(2000));
    // The accepted connection outlives the listener: the remaining 49990 bytes still arrive and
    // complete the file.
    buddy.write(data.mid(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, WaitMs));
    EXPECT_EQ(ReadAll(QDir(folder()).filePath("a.txt")), data);
}

// The receiver is promised 1000 bytes and the source holds 500. The last argument of the sender
// carries the offered size, which lets it see that the receiver will never reach its count.
TEST_F(TransferFixture, AFileThatShrankEndsTheTransferWithoutANotice)
{
    const QString path = writeSource("a.txt", Pattern(500));
    QPointer<TForm4> receiver = StartFileReceive("ann", path, 1000, offerConnection);
    ASSERT_TRUE(receiver);
    // 1000 bytes were offered; the sender finds 500 and, short of the count the receiver waits
    // for, ends its side after the last byte.
    QPointer<TForm4> sender =
        StartFileSend("bob", path, QString::number(PortOf(portLine())), "127.0.0.1", 1000);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver && !sender; }, WaitMs));
    const QString target = QDir(folder()).filePath("a.txt");
    EXPECT_FALSE(QFile::exists(target));
    // What did arrive is kept under the ".part" name, and no file appears under the final name.
    EXPECT_EQ(ReadAll(target + ".part"), Pattern(500));
    EXPECT_EQ(notices, QStringList());
}

// A bare server stands in for the receiver and deliberately never closes, so only the sender's own
// deadline can end the window. The fake clock lets the test reach that deadline without waiting
// for it.
TEST_F(TransferFixture, TheSendingWindowWaitsForTheReceiverToCloseUpToItsBound)
{
    platform::FakeClock clock;
    const QByteArray data = Pattern(5000);
    const QString path = writeSource("a.txt", data);
    QTcpServer receiver;
    ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, 0));
    QPointer<TForm4> sender =
        StartFileSend("bob", path, QString::number(receiver.serverPort()), "127.0.0.1", data.size());
    ASSERT_TRUE(sender);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.hasPendingConnections(); }, WaitMs));
    QTcpSocket* data_ = receiver.nextPendingConnection();
    QByteArray got;
    // The wait covers the label as well as the bytes. The window sets the label and arms its
    // deadline in the same handler, so once the label is there, the clock can be advanced without
    // moving the deadline along with it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += data_->readAll();
        return got.size() >= data.size() && !channel.isEmpty();
    }, WaitMs));
    EXPECT_EQ(got, data);
    EXPECT_EQ(channel, QStringList{"FILE TRANSFER COMPLETED."});
    // Every byte is out, and the window and its connection wait for the receiver: until a
    // moment before the bound...
    clock.advance(SentCloseBoundMs - 1);
    // Calling the check directly avoids waiting for the window's timer. One millisecond short of
    // the deadline it must do nothing.
    sender->CheckBound();
    ASSERT_TRUE(sender);
    EXPECT_TRUE(sender->FileSender->isConnected());
    // ...and no longer: the window closes its side, and goes.
    clock.advance(1);
    // This time nothing is called by hand: the window's own timer has to notice the deadline while
    // the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        data_->readAll();
        return data_->state() == QAbstractSocket::UnconnectedState && !sender;
    }, WaitMs));
}

TEST_F(TransferFixture, TheWindowIsCentredAndAnimatesOnlyWhileShown)
{
    QPointer<TForm4> form = StartFileReceive("ann", "C:\\a.txt", 10, offerConnection);
    ASSERT_TRUE(form);
    const QRect area = form->screen()->availableGeometry();
    // A few pixels are allowed for rounding, since the centre of an even-sized rectangle falls
    // between two pixels.
    EXPECT_LE((form->geometry().center() - area.center()).manhattanLength(), 4)
        << form->geometry().center().x() << "," << form->geometry().center().y();
    EXPECT_TRUE(form->Animating());
    form->hide();
    EXPECT_FALSE(form->Animating());
    form->show();
    EXPECT_TRUE(form->Animating());
    form->showMinimized();
    // Minimising can reach the window later than the call, as a state change through the event
    // loop, so this check waits where the one for hide() does not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Animating(); }, WaitMs));
    form->close();
}

// Both ways out have to remove the ".part", since it was made when the name was claimed and no
// byte ever went into it.
TEST_F(TransferFixture, AReceivingWindowThatNoSenderReachedLeavesNoPart)
{
    // Closed by Cancel, and by the time-out.
    QPointer<TForm4> form = StartFileReceive("ann", "C:\\a.txt", 10, offerConnection);
    ASSERT_TRUE(form);
    const QString target = QDir(folder()).filePath("a.txt");
    ASSERT_TRUE(QFile::exists(target + ".part"));
    // The result is dropped on purpose: this takes the first window's line off the peer link, so
    // that the later call reads the line of the second window.
    portLine();
    form->Button1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, WaitMs));
    EXPECT_FALSE(QFile::exists(target + ".part"));

    // The sender never comes: the window waits up to its bound and not a moment longer.
    platform::FakeClock clock;
    form = StartFileReceive("ann", "C:\\a.txt", 10, offerConnection);
    ASSERT_TRUE(form);
    const quint16 port = PortOf(portLine());
    ASSERT_TRUE(QFile::exists(target + ".part"));
    clock.advance(ReceiveAcceptBoundMs - 1);
    form->CheckBound();
    ASSERT_TRUE(form);
    // One millisecond before the deadline the window is still there and a sender could still
    // connect.
    EXPECT_TRUE(form->FileReceiveServer->isListening());
    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form; }, WaitMs));
    EXPECT_FALSE(QFile::exists(target + ".part"));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(2000)) << "the port is free again";
    // Only the window ended by Cancel writes the label. The one that timed out ends silently.
    EXPECT_EQ(channel, QStringList{"CANCELLED"});
}

// The first loop fills the bound of one buddy and the second the bound of all. Every refusal must
// still send an answer, and every line is read at once so that the next check sees its own.
TEST_F(TransferFixture, OpenReceivingWindowsAreBoundedPerBuddyAndInAll)
{
    const QByteArray rejected = "\xFBrejected,bob,\"file\",\"\"";
    QList<QPointer<TForm4>> windows;
    for (int i = 0; i < MaxReceivingWindowsPerBuddy; ++i) {
        windows << StartFileReceive("ann", "C:\\a.txt", 10, offerConnection);
        ASSERT_TRUE(windows.back()) << i;
        EXPECT_TRUE(portLine().startsWith("\xFBstartsendfile,"));
    }
    // "Ann" counts as the same buddy as "ann", so a change of case does not open more windows.
    EXPECT_EQ(StartFileReceive("Ann", "C:\\a.txt", 10, offerConnection), nullptr);
    EXPECT_EQ(portLine(), rejected);
    // Other buddies still get windows, up to the bound of all.
    int others = 0;
    for (; windows.size() < MaxReceivingWindows; ++others) {
        // The division gives each buddy just as many windows as he may have. With a bound of 4,
        // for example, offers 0 to 3 go to b0 and 4 to 7 to b1, so the bound per buddy never stops
        // this loop.
        const QString buddy = "b" + QString::number(others / MaxReceivingWindowsPerBuddy);
        windows << StartFileReceive(buddy, "C:\\a.txt", 10, offerConnection);
        ASSERT_TRUE(windows.back()) << buddy.toStdString();
        EXPECT_TRUE(portLine().startsWith("\xFBstartsendfile,"));
    }
    // This buddy has no window open, so only the bound of all can refuse him.
    EXPECT_EQ(StartFileReceive("zed", "C:\\a.txt", 10, offerConnection), nullptr);
    EXPECT_EQ(portLine(), rejected);
    // A window that ends makes room again.
    windows.front()->Button1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.front(); }, WaitMs));
    // One closed window frees a place under both bounds, as ann was at her own limit too.
    QPointer<TForm4> again = StartFileReceive("ann", "C:\\a.txt", 10, offerConnection);
    EXPECT_TRUE(again);
    windows << again;
    // The first entry is null by now, as its window was cancelled, so each pointer is tested
    // before use.
    for (const QPointer<TForm4>& w : windows) {
        if (w)
            w->close();
    }
}

// The offered name has 246 + 4 = 250 characters and is stored with 239 + 4 = 243. The stem gives
// up seven and the extension stays whole.
TEST_F(TransferFixture, AnOfferWithALongNameIsReceived)
{
    const QString name = QString(246, 'n') + ".txt";
    const QByteArray data = Pattern(100);
    const QString path = writeSource(name, data);
    QPointer<TForm4> receiver = StartFileReceive("ann", path, quint64(data.size()), offerConnection);
    ASSERT_TRUE(receiver);
    QPointer<TForm4> sender = StartFileSend("bob", path, QString::number(PortOf(portLine())), "127.0.0.1");
    ASSERT_TRUE(sender);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver && !sender; }, WaitMs));
    EXPECT_EQ(ReadAll(QDir(folder()).filePath(QString(239, 'n') + ".txt")), data);
}

// Another server holds the first port to be tried, so the window has to move on and announce the
// port it really got.
TEST_F(TransferFixture, AnOccupiedPortMovesToTheNext)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    TransferListenPort = occupant.serverPort();
    QPointer<TForm4> form = StartFileReceive("ann", "C:\\a.txt", 10, offerConnection);
    ASSERT_TRUE(form);
    const quint16 port = PortOf(portLine());
    EXPECT_GT(port, occupant.serverPort());
    // Only a range is checked, because other programs may hold the following ports as well.
    EXPECT_LE(port, occupant.serverPort() + ListenPortTries);
    form->close();
}

TEST_F(TransferFixture, AWindowThatCannotBeSetUpAnswersRejected)
{
    // A sender's name that is no folder name: no folder, no box.
    for (const char* sender : {"..", "a/b", ""}) {
        // Each bad name is refused without a window, but the peer still gets an answer, so the
        // sender is not left waiting for a port.
        EXPECT_EQ(StartFileReceive(QString::fromUtf8(sender), "C:\\a.txt", 10, offerConnection), nullptr) << sender;
        EXPECT_EQ(portLine(), "\xFBrejected,bob,\"file\",\"\"") << sender;
    }
    EXPECT_EQ(QDir(desktop.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // A desktop under a folder nobody may write: the receiver is told which folder and why.
    const QString locked = QDir(desktop.path()).filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // The owner may read and enter the folder but not create anything in it, so making the Desktop
    // folder below it fails.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    Transfer().desktopFolder = [&] { return locked + "/Desktop"; };
    // The text names two paths: the whole folder that was wanted, and in brackets the first one on
    // the way that could not be made.
    boxes.expect("\rThe file from ann cannot be received: the folder " + locked +
                     "/Desktop/Orvik\u00AE Files/ann cannot be made (" + locked + "/Desktop: Permission denied).",
                 platform::BoxKind::Error, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    {
        // Permission bits do not stop a superuser, who would simply make the folder. The guard's
        // scope covers just this one call.
        PermissionsApply asAnyUser;
        EXPECT_EQ(StartFileReceive("ann", "C:\\a.txt", 10, offerConnection), nullptr);
    }
    EXPECT_EQ(portLine(), "\xFBrejected,bob,\"file\",\"\"");
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Gives the owner write access back before the temporary folder is torn down.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Neither "home" nor anything below it exists, so every level down to the buddy's folder has to be
// made before the file can be claimed.
TEST_F(TransferFixture, AFileReachesAReceiverWhoseDesktopDidNotExist)
{
    const QString home = QDir(desktop.path()).filePath("home");
    Transfer().desktopFolder = [&] { return home + "/bob/Desktop"; };
    const QByteArray data = Pattern(70000);
    const QString path = writeSource("a.txt", data);
    QPointer<TForm4> receiver = StartFileReceive("ann", path, quint64(data.size()), offerConnection);
    ASSERT_TRUE(receiver);
    QPointer<TForm4> sender = StartFileSend("bob", path, QString::number(PortOf(portLine())), "127.0.0.1");
    ASSERT_TRUE(sender);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver && !sender; }, WaitMs));
    const QString target = home + "/bob/Desktop/Orvik\u00AE Files/ann/a.txt";
    EXPECT_EQ(ReadAll(target), data);
    EXPECT_EQ(notices, QStringList{"<message.filereceived>" + target});
}

// The bad ports fail before any connection is tried, so they give no window and no box. An
// unreachable receiver shows up only later, when the window already exists.
TEST_F(TransferFixture, SendingRefusesBadPortsAndReportsAnUnreachableReceiver)
{
    const QString path = writeSource("a.txt", "x");
    // 0 and 65536 lie just outside the valid range of 1 to 65535. The other three do not convert
    // to an unsigned number at all.
    for (const char* port : {"0", "65536", "-1", "80x", ""})
        EXPECT_EQ(StartFileSend("bob", path, port, "127.0.0.1"), nullptr) << port;
    EXPECT_EQ(StartFileSend("bob", QDir(source.path()).filePath("gone"), "1234", "127.0.0.1"), nullptr);

    // A port nobody listens on: refused, which counts as the time-out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Listening briefly and closing again yields a port number that was free a moment ago, so a
    // connect to it is refused.
    const quint16 closed = probe.serverPort();
    probe.close();
    boxes.expect("ORVIK\u00AE was unable to send this file to bob. transfer aborted.",
                 platform::BoxKind::Information, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    QPointer<TForm4> sender = StartFileSend("bob", path, QString::number(closed), "127.0.0.1");
    ASSERT_TRUE(sender);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sender; }, WaitMs));
    // A failed connect is told by the box alone and leaves the label untouched.
    EXPECT_EQ(channel, QStringList());
}

// Each refusal happens on the sender's side: a box, one sound and no recorded offer.
TEST_F(TransferFixture, OfferRefusalsBeforeAnyLine)
{
    const QString quoted = writeSource("say \"hi\".txt", "x");
    struct Case {
        QString path;
        QString text;
        platform::BoxKind kind;
    };
    // The texts show the file name in capitals whatever its case on disk. A file that does not
    // exist gets the same text as one that is in use.
    const QList<Case> cases = {
        {source.path(), "\rFolder transfers not permitted. Please select file(s) individually.",
         platform::BoxKind::Warning},
        {QDir(source.path()).filePath("missing.doc"),
         "\rThe file MISSING.DOC is in use by another application, close file then retry.",
         platform::BoxKind::Warning},
        {quoted, "\rThe file SAY \"HI\".TXT cannot be sent: its name holds characters that cannot be transferred.",
         platform::BoxKind::Warning},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of one sound below belongs to this refusal
        // alone.
        sounds.clear();
        boxes.expect(c.text, c.kind, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        EXPECT_FALSE(SendFileRequest("ann", c.path)) << c.path.toStdString();
        ASSERT_EQ(sounds.played().size(), 1);
        EXPECT_EQ(QFileInfo(sounds.played()[0].path).fileName(), SoundFileName(6));
    }
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
}

} // namespace
} // namespace hubdesk
