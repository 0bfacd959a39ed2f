#pragma once
// Test helpers of the alerts and tips: user "ann" with a program folder, a stand-in main
// window (alerts show only while one exists), and the windows the code under test opened.
#include "alerts/alertwindow.h"
#include "alerts/alerts.h"

#include "../../session/tests/sessionfakes.h"

#include "notes/notewindow.h"
#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace alertstest {

template <typename Window>
QList<Window*> OpenWindows()
{
    QList<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && !window->isHidden())
            found.append(window);
    return found;
}

class AlertsFixture : public ::testing::Test {
protected:
    AlertsFixture()
    {
        hubdesk::LoginName = QStringLiteral("ann");
        hubdesk::SoundOn = true;
        hubdesk::QuickTips = true;
        hubdesk::LastTipKey = QStringLiteral("nil");
        hubdesk::MailCount = 0;
        hubdesk::NavigateCount = 0;
        hubdesk::SetForm1View(&window, &window);
    }
    ~AlertsFixture() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<hubdesk::TForm8*>(w) || qobject_cast<hubdesk::TForm9*>(w))
                delete w;
        hubdesk::SetForm1View(nullptr);
        QApplication::processEvents();
    }

    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::SoundRecorder sounds;
    FakeMainWindow window;
};

} // namespace alertstest
