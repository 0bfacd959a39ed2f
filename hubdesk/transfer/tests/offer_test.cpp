// Offering a file over a real peer link on loopback: the refusals, the offer line, and the
// answers ("startsendfile", "rejected") that end an offer.
#include "transfer/filetransfer.h"
#include "transfer/tform4.h"

#include "buddies/peerline.h"
#include "session/sessionstate.h"

#include "../../buddies/tests/peertestkit.h"

#include "recorders.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/stat.h>

namespace hubdesk {
namespace {

using peertest::RawPeer;

class OfferTest : public peertest::PeerFixture {
protected:
    platform::SoundRecorder sounds;
    TransferHooks saved = Transfer();

    OfferTest()
    {
        SoundOn = true;
        for (int n : {6, 12})
            dirs.writeProgramFile("assets/sounds/" + SoundFileName(n), "RIFF");
        OpenOffers().clear();
        ConnectFileOffers(*link);
        Transfer().setChannelLabel = [this](const QString& text) { channel << text; };
        addContact("ann");
    }
    ~OfferTest() override
    {
        Transfer() = saved;
        OpenOffers().clear();
    }

    QStringList channel;

    // ann online on a connection of her own.
    std::unique_ptr<RawPeer> annOnline() { return online("ann"); }
    // Nothing went to ann before now: a line written to her now is the next one she reads.
    void expectNothingSentTo(RawPeer& ann)
    {
        const QByteArray marker = BuildPeerLine(QString("ping"), QString("bob"), QString(), QString("marker"));
        platform::LineSocket* socket = link->GetBuddySocket("ann");
        ASSERT_NE(socket, nullptr);
        ASSERT_TRUE(socket->writeLine(marker));
        EXPECT_EQ(ann.readLine(), marker);
    }
    static QList<QPointer<TForm4>> SendingWindows()
    {
        QList<QPointer<TForm4>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TForm4*>(widget);
            if (form && form->Mode == TForm4::SendMode)
                windows << form;
        }
        return windows;
    }
    QStringList soundFiles() const
    {
        QStringList names;
        for (const auto& play : sounds.played())
            names << QFileInfo(play.path).fileName();
        return names;
    }
};

TEST_F(OfferTest, TheOfferLineGoesToTheBuddyAndStaysOpenUntilAnswered)
{
    platform::FakeClock clock;
    const QString path = dirs.programFile("my docs/a,b.txt");
    dirs.writeProgramFile("my docs/a,b.txt", "0123456789");
    auto ann = annOnline();
    ASSERT_TRUE(SendFileRequest("ann", path));
    EXPECT_EQ(ann->readLine(), BuildPeerLine(QString("requesttosendfile"), QString("bob"), path, QString("10")));
    EXPECT_EQ(soundFiles(), QStringList{SoundFileName(12)});
    EXPECT_EQ(OpenOffers().offers("ann"), QStringList{path});

    // ann accepts: she listens, and her port line (the path holds a comma) starts the sending
    // window, which connects to her address and sends exactly the offered file.
    QTcpServer annListens;
    ASSERT_TRUE(annListens.listen(QHostAddress::LocalHost, 0));
    ann->send(BuildPortLine(QString("ann"), path, QString::number(annListens.serverPort())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return annListens.hasPendingConnections(); }, 5000));
    QTcpSocket* data = annListens.nextPendingConnection();
    ASSERT_NE(data, nullptr);
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += data->readAll();
        return data->state() == QAbstractSocket::UnconnectedState || got.size() >= 10;
    }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += data->readAll();
        return got.size() >= 10 && !channel.isEmpty();
    }, 5000));
    EXPECT_EQ(got, "0123456789");
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
    EXPECT_EQ(channel, QStringList{"FILE TRANSFER COMPLETED."});
    // The sender waits for ann, who has the offered count, to close: a moment before its
    // bound it still does, and her close ends it.
    const QList<QPointer<TForm4>> windows = SendingWindows();
    ASSERT_EQ(windows.size(), 1);
    const QPointer<TForm4> window = windows.front();
    clock.advance(SentCloseBoundMs - 1);
    window->CheckBound();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->FileSender->isConnected());
    EXPECT_EQ(data->state(), QAbstractSocket::ConnectedState);
    data->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));

    // A second port line for the same path finds no open offer and opens nothing.
    ann->send(BuildPortLine(QString("ann"), path, QString::number(annListens.serverPort())));
    EXPECT_TRUE(drain(*ann, "ann"));
    EXPECT_TRUE(SendingWindows().isEmpty());
    EXPECT_FALSE(annListens.hasPendingConnections());
}

TEST_F(OfferTest, AFaultyPortLeavesTheOfferOpenAndARejectionEndsTheOldest)
{
    dirs.writeProgramFile("a.txt", "a");
    dirs.writeProgramFile("b.txt", "b");
    const QString a = dirs.programFile("a.txt");
    const QString b = dirs.programFile("b.txt");
    auto ann = annOnline();
    ASSERT_TRUE(SendFileRequest("ann", a));
    ASSERT_TRUE(SendFileRequest("ann", b));
    for (const char* port : {"0", "65536", "x"})
        ann->send(BuildPortLine(QString("ann"), a, QString::fromLatin1(port)));
    EXPECT_TRUE(drain(*ann, "ann"));
    EXPECT_EQ(OpenOffers().offers("ann"), (QStringList{a, b}));

    boxes.expect(QString::fromLatin1(FileRejectedText), platform::BoxKind::Information,
                 platform::BoxButtons::Ok, platform::BoxResult::Ok);
    ann->send(line("rejected", "ann", "file", ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenOffers().offers("ann").size() == 1; }, 5000));
    EXPECT_EQ(OpenOffers().offers("ann"), QStringList{b});
}

TEST_F(OfferTest, AFileNamedOutsideTheCodePageTravels)
{
    // "Привет.txt" goes out as "??????.txt", and ann's answer names that form.
    const QString name = QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt");
    dirs.writeProgramFile(name, "privet");
    const QString path = dirs.programFile(name);
    const QString wire = FileOffers::WireForm(path);
    ASSERT_TRUE(wire.endsWith("/??????.txt"));
    auto ann = annOnline();
    ASSERT_TRUE(SendFileRequest("ann", path));
    EXPECT_EQ(ann->readLine(), BuildPeerLine(QString("requesttosendfile"), QString("bob"), wire, QString("6")));

    // Another file that reads the same on the wire is refused while the first is open.
    const QString twin = QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB0\xD1\x82.txt");
    dirs.writeProgramFile(twin, "privat");
    boxes.expect("\rThe file " + twin.toUpper() +
                     " cannot be sent while another file of the same name awaits an answer from ann.",
                 platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    EXPECT_FALSE(SendFileRequest("ann", dirs.programFile(twin)));
    expectNothingSentTo(*ann);

    QTcpServer annListens;
    ASSERT_TRUE(annListens.listen(QHostAddress::LocalHost, 0));
    ann->send(BuildPortLine(QString("ann"), wire, QString::number(annListens.serverPort())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return annListens.hasPendingConnections(); }, 5000));
    QTcpSocket* data = annListens.nextPendingConnection();
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += data->readAll();
        return got.size() >= 6;
    }, 5000));
    EXPECT_EQ(got, "privet");
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
    data->close();
}

TEST_F(OfferTest, SomethingThatIsNoOrdinaryFileIsRefusedAtOnce)
{
    // Opening a named pipe to test it would wait for a writer.
    const QString pipe = dirs.programFile("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto ann = annOnline();
    boxes.expect("\rThe file PIPE cannot be sent: it is not an ordinary file.", platform::BoxKind::Warning,
                 platform::BoxButtons::Ok, platform::BoxResult::Ok);
    EXPECT_FALSE(SendFileRequest("ann", pipe));
    EXPECT_EQ(soundFiles(), QStringList{SoundFileName(6)});
    expectNothingSentTo(*ann);
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
}

TEST_F(OfferTest, RefusalsForBuddiesNotThere)
{
    dirs.writeProgramFile("a.txt", "a");
    const QString a = dirs.programFile("a.txt");
    boxes.expect("\rSorry, 'ann' is not online. You may want to try again later.",
                 platform::BoxKind::Information, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    EXPECT_FALSE(SendFileRequest("ann", a));

    auto ann = annOnline();
    buddy("ann")->Away = true;
    boxes.expect("\rThis buddy is away from their computer. Please try again later.",
                 platform::BoxKind::Information, platform::BoxButtons::Ok, platform::BoxResult::Ok);
    EXPECT_FALSE(SendFileRequest("ann", a));
    EXPECT_EQ(soundFiles(), (QStringList{SoundFileName(6), SoundFileName(6)}));
    expectNothingSentTo(*ann); // no line before a refusal
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
}

} // namespace
} // namespace hubdesk
