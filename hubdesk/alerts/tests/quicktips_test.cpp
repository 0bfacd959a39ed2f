// Quick tips: once for the same key in a row, never after they were ticked off, nothing
// without a text or while tips are switched off.
#include "alertsfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace hubdesk;
using namespace alertstest;

namespace {

class QuickTipsTest : public AlertsFixture {
protected:
    // Only these two keys have a text, which makes qtip1001 the key without one in the table
    // below.
    QuickTipsTest()
    {
        dirs.writeProgramFile("hints.txt", "[tips]\r\nqtip1007=Visit the on-site chat.\r\n"
                                           "qtip1008=The side bar docks at the screen edge.\r\n");
    }
    orvik::IniFile channels() const { return orvik::IniFile(ChannelsIniPath()); }
    // Asks for each key in turn; whether a tip note opened for it.
    QList<bool> ask(const QStringList& keys)
    {
        QList<bool> shown;
        for (const QString& key : keys) {
            // Notes from earlier keys stay open, so a tip counts as shown only when the number of
            // open notes grows.
            const qsizetype before = OpenWindows<TForm8>().size();
            ShowQuickTip(key);
            shown << (OpenWindows<TForm8>().size() > before);
        }
        return shown;
    }
};

} // namespace

TEST_F(QuickTipsTest, ATipShowsOnceInARowAndNeverAfterItWasTickedOff)
{
    // In the row with the empty key, qtip1008 shows, the empty key then replaces it in LastTipKey,
    // and so the next qtip1008 is no repeat and shows again.
    const struct {
        const char* name;
        QStringList keys;
        QList<bool> shown;
        const char* repeat1007;  // [repeat] qtip1007, "" for none
        bool quickTips;
    } cases[] = {
        {"twice in a row", {"qtip1007", "qtip1007"}, {true, false}, "", true},
        {"another key between", {"qtip1007", "qtip1008", "qtip1007"}, {true, true, true}, "", true},
        {"ticked off", {"qtip1007", "qtip1008", "qtip1007"}, {false, true, false}, "1", true},
        {"the empty key forgets the last", {"qtip1008", "", "qtip1008"}, {true, false, true}, "", true},
        {"a key hints.txt lacks", {"qtip1001"}, {false}, "", true},
        {"tips switched off", {"qtip1007", "qtip1008"}, {false, false}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before left behind. No key in the table equals "nil", so the first
        // one asked is not dropped as a repeat.
        LastTipKey = QStringLiteral("nil");
        QuickTips = c.quickTips;
        channels().eraseSection("repeat");
        // Without a mark the erased section stays empty, and the tip reads its default of 0, not
        // ticked off.
        if (*c.repeat1007)
            channels().writeString("repeat", "qtip1007", c.repeat1007);
        // Set to 1 so that the 0 expected below must have been written by ShowQuickTip, even in
        // rows where no note opens.
        channels().writeString("Settings", "firsttimer", "1");
        EXPECT_EQ(ask(c.keys), c.shown);
        // The last key is remembered whether or not it opened a note.
        EXPECT_EQ(LastTipKey, c.keys.back());
        EXPECT_EQ(channels().readString("Settings", "firsttimer"), "0");
        for (TForm8* note : OpenWindows<TForm8>())
            delete note;
    }
}

TEST_F(QuickTipsTest, TheTipNoteSitsLeftOfTheMainWindowAndTickingItWritesTheMark)
{
    ShowQuickTip("qtip1007");
    const QList<TForm8*> notes = OpenWindows<TForm8>();
    ASSERT_EQ(notes.size(), 1);
    TForm8* note = notes.front();
    EXPECT_EQ(note->Label1->text(), "From: Orvik");
    EXPECT_EQ(note->Memo1->toPlainText(), "Visit the on-site chat.");
    EXPECT_EQ(note->gotit->text(), "&Don't show again.");
    EXPECT_FALSE(note->gotit->isHidden());
    EXPECT_EQ(note->LinkData, "qtip1007");
    // Ticking the box and then pressing the button is what leaves the mark, stored under the key
    // the note carries in LinkData.
    note->gotit->setChecked(true);
    note->SpeedButton1->click();
    QApplication::processEvents();
    EXPECT_EQ(channels().readString("repeat", "qtip1007"), "1");
    // Asking for qtip1008 first changes LastTipKey, so qtip1007 is held back by its mark and not
    // as a repeat.
    EXPECT_EQ(ask({"qtip1008", "qtip1007"}), QList<bool>({true, false}));
}

TEST_F(QuickTipsTest, WithoutHintsTxtNoTipShows)
{
    // The fixture's constructor wrote the file, so it has to be removed here.
    QFile::remove(dirs.programFile("hints.txt"));
    EXPECT_EQ(ask({"qtip1007"}), QList<bool>{false});
}

// Reads the hints from the source tree instead of the fixture's two-line file, so a key dropped
// from the real texts fails here. A text of blanks alone counts as missing.
TEST(QuickTipTexts, TheInstalledHintsHaveATextForEveryKeyTheClientAsksFor)
{
    const orvik::IniFile hints(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/catalogues/hints.txt"));
    for (const char* key : {"qtip1001", "qtip1004", "qtip1006", "qtip1007", "qtip1008"})
        EXPECT_FALSE(hints.readString("tips", key).trimmed().isEmpty()) << key;
}

// A tip tells what the client does on that gesture, so a user who follows it gets that.
TEST(QuickTipTexts, TipsNameWhatTheGestureDoes)
{
    const orvik::IniFile hints(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/catalogues/hints.txt"));
    const struct {
        const char* key;
        const char* says;
    } cases[] = {
        {"qtip1006", "Double-click a buddy to send an eNote"},
        {"qtip1008", "right-click its edge there to bring it back"},
    };
    // Looks for a phrase within the tip, so the wording around it may change freely.
    for (const auto& c : cases)
        EXPECT_TRUE(hints.readString("tips", c.key).contains(QLatin1String(c.says))) << c.key;
}
