#pragma once
// A signed-on user "ann" with a program folder, a Favorites and a Programs folder, a messages
// folder and a stand-in main window that records what it is told.
#include "../../session/tests/sessionfakes.h"

#include "guide/guide.h"
#include "guide/guidestore.h"
#include "printers.h"
#include "suitedirs.h"

#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "recorders.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace hubdesk::guidetest {

class GuideFixture : public ::testing::Test {
protected:
    SuiteDirs dirs;
    FakeMainWindow mainWindow;
    QString favorites;
    QString programs;
    QString messages;

    void SetUp() override
    {
        LoginName = QStringLiteral("ann");
        LoginPassword = QStringLiteral("secret-scramble");
        SoundOn = false;
        NavigateCount = 0;
        favorites = dirs.windowsFile(QStringLiteral("Favorites"));
        programs = dirs.windowsFile(QStringLiteral("Start Menu/Programs"));
        QDir().mkpath(favorites);
        QDir().mkpath(programs);
        FavoritesFolder = favorites;
        ProgramsFolder = programs;
        messages = MessagesFolder();
        QDir().mkpath(messages);
        SetForm1View(&mainWindow);
    }

    void TearDown() override { SetForm1View(nullptr); }

    orvik::IniFile channels() const { return orvik::IniFile(ChannelsIniPath()); }

    void writeCategories(const QStringList& captions) const
    {
        orvik::IniFile file = channels();
        for (int i = 0; i < captions.size(); ++i)
            file.writeString(QStringLiteral("Categories"), QString::number(i), captions[i]);
    }

    // A stored eNote as the eNote store writes it (bytes in code page 1252).
    void writeNote(const QString& fileName, const QByteArray& from, const QByteArray& message,
                   const QByteArray& link, const QByteArray& date = "12/17/2026") const
    {
        SuiteDirs::writeFile(orvik::JoinPath(messages, fileName),
                             "[enote]\r\nfrom=" + from + "\r\nDate=" + date + "\r\nmessage=" + message
                                 + "\r\nLink=" + link + "\r\n");
    }

    // Waits until the browser opener jobs have handed their URLs to the shell.
    static void waitForOpeners()
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(NavigateCount), 0, 5000);
        QCoreApplication::processEvents();
    }
};

} // namespace hubdesk::guidetest
