#pragma once
// A signed-on user "ann" with a program folder, a stand-in main window that records its
// channel caption, and the news hooks recording what an update shows and tells.
#include "../../session/tests/sessionfakes.h"

#include "news/news.h"
#include "news/ticker.h"
#include "printers.h"
#include "suitedirs.h"

#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "recorders.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace hubdesk::newstest {

inline const QChar Mark(0xB6);

class NewsFixture : public ::testing::Test {
protected:
    SuiteDirs dirs;
    FakeMainWindow mainWindow;
    QStringList notified;
    QStringList captions;
    QList<QStringList> sourceLists;
    QList<QStringList> alertWindows;
    int tickerReloads = 0;
    bool mainWindowExists = true;

    void SetUp() override
    {
        LoginName = QStringLiteral("ann");
        SoundOn = false;
        NewsRunning = false;
        NewsAlertsOn = true;
        NavigateCount = 0;
        AdsList.clear();
        LastNewsUpdate = QStringLiteral("2026-12-17 08:00:00");
        NewsBounds() = NewsPageBounds();
        SetForm1View(&mainWindow);
        NewsHooks& hooks = NewsExtensions();
        hooks.NotifyLocalListeners = [this](const QString& line) { notified << line; };
        hooks.SetChannelCaption = [this](const QString& text) { captions << text; };
        hooks.SetNewsSources = [this](const QStringList& names) { sourceLists << names; };
        hooks.ReloadTicker = [this] { ++tickerReloads; };
        hooks.ShowNewsAlert = [this](const QStringList& lines) { alertWindows << lines; };
        hooks.MainWindowExists = [this] { return mainWindowExists; };
    }

    void TearDown() override
    {
        // Every browser opener of the test has ended before the next one counts its own.
        QElapsedTimer openers;
        openers.start();
        while (NavigateCount != 0 && openers.elapsed() < 5000)
            QTest::qWait(10);
        NewsExtensions() = NewsHooks();
        SetForm1View(nullptr);
    }

    // News.inf with the given sources: name, src, prefix, filter, get.
    struct Source {
        QString name;
        QString src;
        QString prefix;
        QString filter = QStringLiteral("stories/");
        bool get = true;
    };
    void writeNewsInf(const QList<Source>& sources) const
    {
        QString text;
        for (const Source& s : sources)
            text += "[" + s.name + "]\r\ncaption=" + s.name + "\r\nget=" + (s.get ? "1" : "0") + "\r\nsrc="
                    + s.src + "\r\nprefix=" + s.prefix + "\r\nfilter=" + s.filter + "\r\n";
        dirs.writeProgramFile(QStringLiteral("News.inf"), text.toLatin1());
    }

    QByteArray newsIni() const { return SuiteDirs::readFile(dirs.programFile(QStringLiteral("News.ini"))); }

    // Starts an update by hand and waits for its end; false when it did not end.
    bool runUpdate(int ms = 20000)
    {
        StartNewsUpdate();
        EXPECT_TRUE(NewsRunning);
        QElapsedTimer clock;
        clock.start();
        while (NewsRunning && clock.elapsed() < ms)
            QTest::qWait(10);
        QCoreApplication::processEvents();
        return !NewsRunning;
    }
};

} // namespace hubdesk::newstest
