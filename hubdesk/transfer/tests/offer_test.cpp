// Offering a file over a real peer link on loopback: the refusals, the offer line, and the
// answers ("startsendfile", "rejected") that end an offer.
#include "transfer/filetransfer.h"
#include "transfer/tform4.h"

#include "buddies/peerline.h"
#include "session/sessionstate.h"

#include "../../buddies/tests/peertestkit.h"

#include "recorders.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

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
        return data->state() == QAbstractSocket::UnconnectedState;
    }, 5000)) << "the sender ends its side after the last byte";
    got += data->readAll();
    EXPECT_EQ(got, "0123456789");
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
    EXPECT_EQ(channel, QStringList{"FILE TRANSFER COMPLETED."});

    // A second port line for the same path finds no open offer and opens nothing.
    ann->send(BuildPortLine(QString("ann"), path, QString::number(annListens.serverPort())));
    EXPECT_TRUE(drain(*ann, "ann"));
    QTest::qWait(200);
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
    EXPECT_TRUE(ann->silentFor(100)) << "no line before a refusal";
    EXPECT_TRUE(OpenOffers().offers("ann").isEmpty());
}

} // namespace
} // namespace hubdesk
