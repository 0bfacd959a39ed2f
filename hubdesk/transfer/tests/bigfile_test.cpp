// More than 4 GiB through both windows on loopback: a file past the 32-bit sizes arrives
// whole, its last bytes included. Its own program, for the time limit such a file needs.
#include "transferfixture.h"

#include <QEventLoop>
#include <QLabel>
#include <QStorageInfo>
#include <QTimer>

namespace hubdesk {
namespace {

using namespace transfertest;

TEST_F(TransferFixture, MoreThanFourGigabytesArriveWithTheirLastBytes)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "4 GiB through the sanitizers outlasts the bound; the main build streams it";
#endif
#endif
    const qint64 size = (qint64(4) << 30) + 10;
    if (QStorageInfo(desktop.path()).bytesAvailable() < size + (qint64(512) << 20))
        GTEST_SKIP() << "no room for a received file of " << size << " bytes";
    // A sparse source whose last bytes are marked.
    const QString path = QDir(source.path()).filePath("huge.img");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size - 10));
        ASSERT_TRUE(file.seek(size - 10));
        ASSERT_EQ(file.write("0123456789"), 10);
    }
    QPointer<TForm4> receiver = StartFileReceive("ann", path, quint64(size), offerConnection);
    ASSERT_TRUE(receiver);
    QPointer<TForm4> sender = StartFileSend("bob", path, QString::number(PortOf(portLine())), "127.0.0.1");
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->FileSize, size);
    QString finalLabel;
    QObject::connect(receiver, &TForm4::finished, [&] { finalLabel = receiver->Label2->text(); });
    // A real event loop: qWaitFor sleeps between its turns, which would throttle the stream.
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!receiver && !sender)
            loop.quit();
    });
    // Under ctest's limit for this program (TransferBigFileTimeout in CMakeLists.txt), so a
    // stalled stream fails here, with the states below.
    bound.start(390000);
    poll.start(50);
    loop.exec();
    ASSERT_TRUE(!receiver && !sender);
    EXPECT_EQ(finalLabel, "Receiving 4294967306 of 4294967306 bytes");
    const QString target = QDir(folder()).filePath("huge.img");
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.size(), size);
    ASSERT_TRUE(got.seek(size - 12));
    EXPECT_EQ(got.read(12), QByteArray(2, '\0') + "0123456789");
    got.close();
    QFile::remove(target);
}

} // namespace
} // namespace hubdesk
