#pragma once
// A real main window on loopback with free ports, signed on as Ann and logged in, its buddies
// from contact files; scripted raw TCP clients stand in for plug-ins (on PluginServer) and for
// buddies (hello on PipeServer). Every wait serves the event loop, so the window runs.
#include "app/sessionwiring.h"
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "buddies/peerline.h"
#include "buddies/tbuddy.h"
#include "buddies/tests/peertestkit.h"
#include "app/windowwiring.h"
#include "mainwindow/mainwindow.h"
#include "plugins/pluginhost.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "recorders.h"
#include "scramble.h"
#include "scriptedboxes.h"
#include "suitedirs.h"
#include "waitfor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace plugintest {

using testsupport::WaitFor;

// A scripted plug-in or buddy: a raw TCP line connection on loopback.
class Client : public peertest::RawPeer {
public:
    using RawPeer::RawPeer;
    // Sends a line and reads the one reply.
    std::optional<QByteArray> ask(const QByteArray& line)
    {
        send(line);
        return readLine();
    }
    bool silentFor(int ms = 150) { return RawPeer::silentFor(ms); }
};

class PluginWindowTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::ProgramRecorder programs;
    platform::SoundRecorder sounds;
    std::unique_ptr<QWidget> owner;
    QPointer<hubdesk::TForm1> form;
    hubdesk::ServerPlace previousServers;

    void SetUp() override
    {
        using namespace hubdesk;
        // Hand-overs reach the URL commands as in the program.
        WireSessionHooks();
        previousServers = SetServerPlace({"127.0.0.1", 0, 0});
        const QString assets = QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/skins/active/");
        for (const char* name : {"main.bmp", "main_click.bmp", "main_disabled.bmp", "skin.inf"}) {
            const QString to = dirs.programFile(QStringLiteral("skins/active/") + name);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(assets + name, to);
        }
        for (int n = 1; n <= 16; ++n)
            dirs.writeProgramFile("assets/sounds/" + SoundFileName(n), "RIFF");
        dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nVersion=3.1\r\n");
        dirs.writeProgramFile("servers.ini", "[servers]\r\n0=svc.example\r\n");
        dirs.writeProgramFile("Channels.ini", "[Settings]\r\nSound=1\r\n");
        LoadClientSettings();
        LoginName = "Ann";
        LoginPassword = ShortText(orvik::EncodePassword("pw"));
        UserEmail = "ann@example.com";
        LocalAddress = "127.0.0.1";
        AllowRemotePlugins = false;
        LoggedIn = Connected = true;
        LoggingIn = AwayMode = LoginRunning = false;
        SoundOn = true;
        SelectedBuddy = nullptr;
    }

    void TearDown() override
    {
        delete form.data();
        owner.reset();
        hubdesk::SetServerPlace(previousServers);
        hubdesk::SelectedBuddy = nullptr;
        hubdesk::LoggedIn = hubdesk::Connected = false;
    }

    void addContact(const QString& name, const QByteArray& keys = {}) const
    {
        SuiteDirs::writeFile(orvik::JoinPath(orvik::UserFolder(hubdesk::LoginName), name + ".cnt"),
                             "[Friend]\r\nUserID=" + name.toLatin1() + "\r\n" + keys);
    }

    // The window with its servers listening and the contact files loaded.
    void open()
    {
        owner = std::make_unique<QWidget>();
        form = hubdesk::CreateMainWindow(owner.get());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        ASSERT_TRUE(form->StartServers());
        form->Link->LoadBuddies(true);
    }

    hubdesk::PluginHost& host() const { return *form->findChild<hubdesk::PluginHost*>(); }
    hubdesk::Tbuddy* buddy(const QString& name) const { return form->Link->Model().FindBuddy(name); }

    std::unique_ptr<Client> plugin(const QHostAddress& from = QHostAddress(QHostAddress::LocalHost))
    {
        auto client = std::make_unique<Client>(form->PluginServer->port(), from);
        EXPECT_TRUE(client->isConnected());
        return client;
    }
    // A plug-in connection registered under pidKey.
    std::unique_ptr<Client> registered(const QByteArray& pidKey)
    {
        auto client = plugin();
        EXPECT_EQ(client->ask("register " + pidKey), "<registered>" + pidKey);
        return client;
    }
    // A listed buddy online on a connection of his own.
    std::unique_ptr<Client> online(const QString& name)
    {
        auto peer = std::make_unique<Client>(form->PipeServer->port());
        peer->send(hubdesk::BuildPeerLine(QStringLiteral("inf"), name, name + "@example.com", hubdesk::LoginName));
        EXPECT_EQ(peer->readLine(), hubdesk::OneByteAnswer(hubdesk::HelloAccepted)) << name.toStdString();
        EXPECT_TRUE(WaitFor([&] { return buddy(name) && buddy(name)->Online; })) << name.toStdString();
        return peer;
    }
    static QByteArray peerLine(const QString& command, const QString& sender, const QString& a, const QString& b)
    {
        return hubdesk::BuildPeerLine(command, sender, a, b);
    }
};

// The window with plug-ins installed in folders of their own.
class CatalogueTest : public PluginWindowTest {
protected:
    // A plug-in folder with its plugin.inf and program, listed in plugins.inf under key.
    QString install(const QString& key, const QString& folderName, const QByteArray& inf,
                    const QString& program = "probe")
    {
        const QString folder = dirs.programFile("plugins/" + folderName);
        QDir().mkpath(folder);
        SuiteDirs::writeFile(folder + "/plugin.inf", "[Orvik.Plugin]\r\n" + inf);
        SuiteDirs::writeFile(folder + "/" + program, "#!/bin/sh\n");
        m_table += key.toUtf8() + "=" + folder.toUtf8() + "\r\n";
        dirs.writeProgramFile("plugins.inf", "[Table]\r\n" + m_table);
        return folder;
    }
    QList<platform::ProgramRecorder::Start> startsOf(const QString& folder) const
    {
        QList<platform::ProgramRecorder::Start> found;
        for (const auto& s : programs.starts())
            if (s.program.startsWith(folder + "/"))
                found << s;
        return found;
    }
    int played(const QString& file) const
    {
        int n = 0;
        for (const auto& p : sounds.played())
            n += QFileInfo(p.path).fileName() == file;
        return n;
    }
    QByteArray m_table;
};


} // namespace plugintest
