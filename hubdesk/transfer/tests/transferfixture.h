#pragma once
// The transfer windows' fixture: bob's side of the peer link on loopback (the connection ann's
// offer came in on), a desktop and a source folder of their own, and the hooks recorded.
#include "transfer/filetransfer.h"
#include "transfer/tform4.h"

#include "session/sessionstate.h"

#include "linesocket.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace hubdesk::transfertest {

inline constexpr int WaitMs = 10000;

inline QByteArray Pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// bob's side of the peer link: the connection ann's offer came in on. The window writes its
// port line to `offerConnection`; ann's end reads it from `annEnd`.
class TransferFixture : public ::testing::Test {
protected:
    SuiteDirs dirs;
    QTemporaryDir desktop;
    QTemporaryDir source;
    platform::LineServer peerServer;
    QTcpSocket annEnd;
    platform::LineSocket* offerConnection = nullptr;
    QStringList notices;
    QStringList channel;
    platform::ScriptedBoxes boxes;
    platform::SoundRecorder sounds;
    TransferHooks saved;

    void SetUp() override
    {
        ASSERT_TRUE(desktop.isValid() && source.isValid());
        LoginName = QStringLiteral("bob");
        SoundOn = true;
        dirs.writeProgramFile("assets/sounds/" + SoundFileName(6), "RIFF");
        dirs.writeProgramFile("assets/sounds/" + SoundFileName(12), "RIFF");
        saved = Transfer();
        Transfer().desktopFolder = [this] { return desktop.path(); };
        Transfer().notifyLocalListeners = [this](const QString& line) { notices << line; };
        Transfer().setChannelLabel = [this](const QString& text) { channel << text; };
        TransferListenPort = 0;
        peerServer.setPort(0);
        ASSERT_TRUE(peerServer.listen("127.0.0.1"));
        QObject::connect(&peerServer, &platform::LineServer::newConnection,
                         [this](platform::LineSocket* connection) { offerConnection = connection; });
        annEnd.connectToHost(QHostAddress::LocalHost, peerServer.port());
        ASSERT_TRUE(annEnd.waitForConnected(WaitMs));
        ASSERT_TRUE(QTest::qWaitFor([this] { return offerConnection != nullptr; }, WaitMs));
    }
    void TearDown() override
    {
        Transfer() = saved;
        TransferListenPort = 0;
    }

    QString folder() const { return QDir(desktop.path()).filePath("Orvik\u00AE Files/ann"); }

    QString writeSource(const QString& name, const QByteArray& data)
    {
        const QString path = QDir(source.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // The port line bob's window wrote to ann, as raw bytes.
    QByteArray portLine()
    {
        QByteArray line;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            annEnd.waitForReadyRead(10);
            line += annEnd.readAll();
            return line.endsWith("\r\n");
        }, WaitMs)) << line.constData();
        return line.chopped(2);
    }
    static quint16 PortOf(const QByteArray& line)
    {
        const qsizetype open = line.lastIndexOf('"', line.size() - 2);
        return quint16(line.mid(open + 1, line.size() - open - 2).toUInt());
    }
};

} // namespace hubdesk::transfertest
