#pragma once
// The Properties dialog on a signed-on session with a program folder, a Windows folder and the
// user's profile of its own; boxes, programs, URLs and sounds go to recorders.
#include "dialogs/setup.h"
#include "session/sessionstate.h"
#include "session/tests/sessionfakes.h"

#include "folders.h"
#include "inifile.h"
#include "recorders.h"
#include "scramble.h"
#include "scriptedboxes.h"

#include <QDir>
#include <QTest>

#include <memory>

class DialogTest : public SessionTest {
protected:
    DialogTest()
    {
        configure(QStringLiteral("127.0.0.1:1"), QStringLiteral("http://content.example"));
        signOn(QStringLiteral("ann"), QStringLiteral("Secret1"));
        profile(QStringLiteral("ann"), QStringLiteral("secret1"));
    }
    ~DialogTest() override
    {
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog->requestRunning(); }, 15000))
                << "the dialog's request still runs at the test's end";
        }
        dialog.reset();
    }

    QString friends(const QString& relative) const { return dirs.windowsFile("my friends/" + relative); }
    void profile(const QString& name, const QString& password, const QByteArray& extra = {})
    {
        QDir().mkpath(friends(name));
        SuiteDirs::writeFile(friends(name + "/user.dat"),
                             "[user]\r\npassword=" + orvik::EncodePassword(password).toLatin1() +
                                 "\r\n" + extra);
    }
    // Opens the dialog as its opener would: the settings read first, then shown.
    void open()
    {
        hubdesk::LoadClientSettings();
        dialog = std::make_unique<hubdesk::TSetup>();
        dialog->show();
    }
    QByteArray file(const QString& path) const { return SuiteDirs::readFile(path); }
    QString channelsIni() const { return dirs.programFile("Channels.ini"); }
    QString hubdeskIni() const { return dirs.windowsFile("hubdesk.ini"); }
    QString userDat(const QString& name = "ann") const { return friends(name + "/user.dat"); }

    platform::ScriptedBoxes boxes;
    platform::ProgramRecorder programs;
    platform::ShellRecorder shell;
    platform::SoundRecorder sounds;
    std::unique_ptr<hubdesk::TSetup> dialog;
};
