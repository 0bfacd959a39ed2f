#include "dialogs/about.h"
#include "session/sessionstate.h"

#include "folders.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"
#include "systemmemory.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class AboutTest : public ::testing::Test {
protected:
    AboutTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        dirs.writeWindowsFile("hubdesk.ini", "[Main]\r\nVersion=4.2.1\r\nuserName=Ann\r\n");
        hubdesk::LoadClientSettings();
        previousMemory = platform::SetMemorySource([this] { return memory; });
    }
    ~AboutTest() override
    {
        if (Tabout())
            delete Tabout();
        platform::SetMemorySource(previousMemory);
        QLocale::setDefault(QLocale::c());
    }
    static hubdesk::Tabout* Tabout() { return hubdesk::Tabout::Current(); }

    SuiteDirs dirs;
    platform::ScriptedBoxes boxes; // no box is expected: any box fails the test
    platform::SoundRecorder sounds;
    quint64 memory = 4194304ULL * 1024;
    platform::MemorySource previousMemory;
};

} // namespace

TEST(AboutMemory, KilobytesWithThousandsSeparators)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        quint64 kb;
        const char* text;
    } cases[] = {{4194304, "4,194,304 KB"}, {999, "999 KB"}, {1000, "1,000 KB"},
                 {17179869184ULL, "17,179,869,184 KB"}};
    for (const auto& c : cases)
        EXPECT_EQ(hubdesk::FormatMemoryKb(c.kb), c.text);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(hubdesk::FormatMemoryKb(4194304), "4.194.304 KB");
    QLocale::setDefault(QLocale::c());
}

TEST_F(AboutTest, ShowsVersionMemoryAndPlaysItsSoundUntilClosed)
{
    hubdesk::Tabout* box = hubdesk::Tabout::ShowAbout();
    EXPECT_EQ(box->windowTitle(), "About");
    EXPECT_EQ(box->Label2->text(), "Version 4.2.1");
    EXPECT_EQ(box->PhysMem->text(), "4,194,304 KB");
    EXPECT_EQ(box->Label5->text(), QStringLiteral("ORVIK\u00AE"));
    EXPECT_EQ(box->Label1->text(), "Memory Available:");
    EXPECT_EQ(box->Credits.height(), box->Memo1.size() * 15 + 330);
    EXPECT_EQ(box->Credits.width(), 357);
    EXPECT_EQ(box->Timer1->interval(), 45);
    EXPECT_TRUE(box->Timer1->isActive());
    // The file is not installed here: the request is made and nothing is shown for it.
    EXPECT_EQ(sounds.loops(),
              QStringList{"loop " + orvik::JoinPath(dirs.programDir(), "assets/sounds/aboutSound.wav")});

    // A second request brings the same box forward.
    EXPECT_EQ(hubdesk::Tabout::ShowAbout(), box);

    QPointer<hubdesk::Tabout> watch = box;
    box->Button1->click();
    EXPECT_EQ(sounds.loops().last(), "stop");
    EXPECT_EQ(sounds.loops().size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 5000));
    EXPECT_EQ(Tabout(), nullptr);

    // Closed by its close box the sound stops too.
    box = hubdesk::Tabout::ShowAbout();
    box->close();
    EXPECT_EQ(sounds.loops().last(), "stop");
    EXPECT_EQ(sounds.loops().size(), 4);
}

TEST_F(AboutTest, TheCreditsScrollOnePixelAndStartAgainAfterTheLastRow)
{
    hubdesk::Tabout* box = hubdesk::Tabout::ShowAbout();
    box->Timer1->stop();
    EXPECT_EQ(box->CreditsTop, 0);
    box->Timer1Timer();
    EXPECT_EQ(box->CreditsTop, 1);
    const QImage first = box->PaintBox1->frame();
    EXPECT_EQ(first.size(), QSize(357, 204));
    box->Timer1Timer();
    // The picture moved up one row: each row of this frame was the next row of the last one.
    EXPECT_EQ(box->PaintBox1->frame().copy(0, 0, 357, 203), first.copy(0, 1, 357, 203));

    // Some row of the picture holds text, below the blank top of 180 rows.
    bool inked = false;
    for (int y = 180; y < 195 && !inked; ++y)
        for (int x = 0; x < 357 && !inked; ++x)
            inked = box->Credits.pixelColor(x, y) != Qt::white;
    EXPECT_TRUE(inked);

    box->CreditsTop = box->Credits.height();
    box->Timer1Timer();
    EXPECT_EQ(box->CreditsTop, 0);
    box->Timer1Timer();
    EXPECT_EQ(box->CreditsTop, 1);
    // Back at the blank top: the first 180 rows shown are white.
    const QImage top = box->PaintBox1->frame().copy(0, 0, 357, 180);
    QImage blank(top.size(), top.format());
    blank.fill(Qt::white);
    EXPECT_EQ(top, blank);
}

TEST(AboutSound, AMissingFileIsSilentWithoutAnError)
{
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    hubdesk::Tabout* box = hubdesk::Tabout::ShowAbout();
    EXPECT_TRUE(box->isVisible());
    QPointer<hubdesk::Tabout> watch = box;
    box->Button1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 5000));
    EXPECT_TRUE(boxes.shown().isEmpty());
}
