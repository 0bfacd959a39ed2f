/*
 * Drives the card editor dialog the way a user does and checks what it leaves behind. A test
 * usually prepares a card file, opens the dialog in one of its modes through the fixture, types
 * and clicks, then reads the card's keys back from disk. Besides the files, the tests look at the
 * dialog's result and visibility and at the calls the editor made to its list callback, which the
 * fixture collects. Message boxes are scripted before the step that raises them, because the
 * assertions right after that step already depend on the answer.
 */
#include "entry.h"
#include "unit2.h"

#include "appsetup.h"
#include "inifile.h"
#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace cardbox;

namespace {

// One call of SetCardListItem as the fixture saw it. The index itself is not kept, only whether it
// was valid: a valid one means the listed entry is to be updated, an invalid one means a new
// entry.
struct ListCall {
    bool update; // an entry was given
    CardSummary card;
};

// Gives each test its own directories, an existing and empty book folder and an empty call list.
// The dialogs are locals of the test bodies, so they are gone before the fixture whose members
// their callback uses.
class EditorTest : public ::testing::Test {
protected:
    SuiteDirs dirs;
    // Filled while the fixture is constructed, and so before SetUp() changes the default: a
    // default-constructed QLocale is a copy of the current default.
    QLocale oldLocale;
    // Must stay below dirs, since members are initialised in declaration order and this one calls
    // dirs.programDir(). It carries no trailing slash; the tests add one where a folder path is
    // wanted.
    QString book = dirs.programDir() + "Address Book";
    QList<ListCall> calls;

    void SetUp() override
    {
        // A fixed default locale keeps whatever formats by it the same on every machine. The dates
        // expected below are written month first, so 3/4/2005 is the fourth of March.
        QLocale::setDefault(QLocale("en_US"));
        // Tests that need the book to be absent remove it themselves.
        QDir().mkpath(book);
    }
    // The default locale belongs to the whole process, so leaving it changed would reach tests
    // outside this fixture.
    void TearDown() override { QLocale::setDefault(oldLocale); }

    // An editor as the book window opens it.
    std::unique_ptr<TForm2> open(const QString& mode, const QString& path,
                                 const QPersistentModelIndex& entry = {}, bool inWindow = true)
    {
        // Mode, path and entry have to be in place before show(), and callers read the loaded
        // fields as soon as this method returns. A box raised while a card loads must therefore be
        // scripted before calling open().
        auto editor = std::make_unique<TForm2>();
        editor->EditorMode = mode;
        editor->CardPath = path;
        editor->CardListItem = entry;
        // With inWindow false the callback stays unset, as for an editor that no book window owns;
        // saving has to work without it.
        if (inWindow)
            editor->SetCardListItem = [this](const QPersistentModelIndex& e, const CardSummary& c) {
                calls.append({e.isValid(), c});
            };
        editor->show();
        return editor;
    }
    // Sends real key presses, so input limits apply as they do for a user. The field is cleared
    // first because keys are inserted at the cursor and would otherwise mix with a loaded value.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Does not check that the address was taken: the editor may refuse the text, so callers look
    // at ListBox1 or at the saved file.
    void addAddress(TForm2& e, const QString& text)
    {
        type(e.Edit5, text);
        QTest::mouseClick(e.Button3, Qt::LeftButton);
    }
    // The name may carry a subfolder, as in "friends/Public_John.kdn".
    QString cardFile(const QString& name) const { return book + "/" + name; }
    // Opens the file anew on each call, so it sees what is on disk and not what a dialog holds.
    // The default tells an absent key, or an absent file, from a key stored with an empty value,
    // which comes back as "".
    static QString key(const QString& path, const QString& section, const QString& k)
    {
        return orvik::IniFile(path).readString(section, k, "<missing>");
    }
};

} // namespace

TEST_F(EditorTest, AddWritesTheCardIntoItsFolderAndAddsAnEntry)
{
    QDir().mkpath(book + "/friends");
    // A new card's dates start at today's.
    platform::FakeClock clock(QDateTime(QDate(2026, 7, 9), QTime(10, 0)));
    // In add mode the path is the folder that receives the card, not a file.
    auto e = open(ModeAdd, book + "/friends/");
    EXPECT_EQ(e->Edit16->text(), "http://");
    EXPECT_EQ(e->Edit28->text(), "http://");
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2026, 7, 9));
    EXPECT_EQ(e->DateTimePicker2->date(), QDate(2026, 7, 9));
    EXPECT_EQ(e->ComboBox1->currentText(), "Unspecified");
    EXPECT_FALSE(e->Button7->isVisible());
    EXPECT_TRUE(e->Button2->isVisible());

    // The spaces are there to be trimmed: they reach neither the window title nor the file name
    // nor the stored FirstName. The phone number below is padded for the same reason.
    type(e->Edit1, " John ");
    type(e->Edit3, "Public");
    EXPECT_EQ(e->windowTitle(), "John Public Properties");
    type(e->Edit11, " 555 ");
    type(e->Edit23, "777");
    addAddress(*e, "john@x.test");
    addAddress(*e, "j2@x.test");
    // The middle line holds only spaces. The label counts two children, and the file gets keys 0
    // and 2 but no key 1: a key is the line's position, and skipped lines leave a gap. Reading
    // tolerates the gap, so the reopened memo shows Ann and Bob on adjacent lines.
    e->Memo3->setPlainText("Ann\n  \nBob");
    EXPECT_EQ(e->ChildrenLabel->text(), "Children (2):");
    e->Memo4->setPlainText("line one\n\nline three");
    // Only the first date is changed; the second stays at the clock's day and is stored as
    // 7/9/2026.
    e->DateTimePicker1->setDate(QDate(2005, 3, 4));
    QTest::mouseClick(e->Button2, Qt::LeftButton);

    EXPECT_EQ(e->result(), QDialog::Accepted);
    const QString path = cardFile("friends/Public_John.kdn");
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(key(path, "General", "FirstName"), "John");
    EXPECT_EQ(key(path, "General", "DisplayName"), "John Public");
    EXPECT_EQ(key(path, "General", "Email"), "john@x.test");
    EXPECT_EQ(key(path, "Mail Accounts", "0"), "john@x.test (Default E-Mail)");
    EXPECT_EQ(key(path, "Mail Accounts", "1"), "j2@x.test");
    EXPECT_EQ(key(path, "Children", "0"), "Ann");
    EXPECT_EQ(key(path, "Children", "1"), "<missing>");
    EXPECT_EQ(key(path, "Children", "2"), "Bob");
    EXPECT_EQ(key(path, "personal", "Birthday"), "3/4/2005");
    EXPECT_EQ(key(path, "personal", "Anniversary"), "7/9/2026");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].update);
    // The summary holds the trimmed values, and the address without the "(Default E-Mail)" mark
    // that the file's account list carries.
    EXPECT_EQ(calls[0].card, (CardSummary{path, "John Public", "555", "777", "john@x.test", "Public", "", "John"}));

    // Reopened, the blank note is gone and the rest is back.
    auto again = open(ModeEdit, path);
    EXPECT_EQ(again->Memo4->toPlainText(), "line one\nline three");
    EXPECT_EQ(again->Memo3->toPlainText(), "Ann\nBob");
    EXPECT_EQ(again->DateTimePicker1->date(), QDate(2005, 3, 4));
    EXPECT_EQ(again->ListBox1->count(), 2);
    EXPECT_EQ(again->Edit11->text(), "555");
}

// The file name is built from the names, so a nickname and an address alone give the card nowhere
// to go. OK still closes with Accepted, and neither a file nor a list entry appears.
TEST_F(EditorTest, WithoutNamesNothingIsWrittenAndOkStillCloses)
{
    auto e = open(ModeAdd, book + "/");
    type(e->Edit4, "buddy");
    addAddress(*e, "a@x.test");
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_EQ(e->result(), QDialog::Accepted);
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(QDir(book).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(EditorTest, RenamingInEditAddsAFileAndAnEntryAndTheOldOnesStay)
{
    const QString old = cardFile("Public_John.kdn");
    SuiteDirs::writeFile(old, "[General]\r\nFirstName=John\r\nLastName=Public\r\nCustom=kept\r\n");
    // A single cell is enough to obtain a valid index. The model has to live as long as the
    // editors that hold the index, since a persistent index turns invalid when its model is
    // destroyed.
    QStandardItemModel model(1, 1);
    const QPersistentModelIndex entry(model.index(0, 0));

    // Unchanged names update the card's own entry and keep unknown keys.
    auto same = open(ModeEdit, old, entry);
    type(same->Edit11, "123");
    QTest::mouseClick(same->Button2, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].update);
    EXPECT_EQ(key(old, "General", "Custom"), "kept");
    EXPECT_EQ(key(old, "Home", "Phone"), "123");

    // The entry is still valid here, yet the save must report a new one: Jack builds another file
    // name, so the listed entry keeps standing for the old file, which is left in place.
    auto e = open(ModeEdit, old, entry);
    EXPECT_EQ(e->Edit1->text(), "John");
    type(e->Edit1, "Jack");
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(cardFile("Public_Jack.kdn")));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_FALSE(calls[1].update);
    EXPECT_EQ(calls[1].card.path, cardFile("Public_Jack.kdn"));
}

// Runs the same collision through add, new and edit, then through a viewed card, and ends with the
// case that must not ask. The check goes by file name without regard to case: the names typed
// build Public_John.kdn while the file present is public_john.kdn.
TEST_F(EditorTest, SavingOverAnotherContactAsksFirst)
{
    const QByteArray other = "[General]\r\nFirstName=John\r\nLastName=Public\r\nNickname=old\r\n"
                             "[Notes]\r\n0=old note\r\n";
    const QString question =
        "\rA contact named 'John Public' is already in this folder. Replace its data?";
    // Named in another case, it is still that card.
    const QString path = cardFile("public_john.kdn");
    const QString mine = cardFile("Doe_Jane.kdn");
    struct Case {
        const char* name;
        QString mode;
        platform::BoxResult answer;
    };
    for (const Case& c : {Case{"add, No", ModeAdd, platform::BoxResult::No},
                          Case{"add, Yes", ModeAdd, platform::BoxResult::Yes},
                          Case{"new, No", ModeNew, platform::BoxResult::No},
                          Case{"edit renamed onto it, No", ModeEdit, platform::BoxResult::No},
                          Case{"edit renamed onto it, Yes", ModeEdit, platform::BoxResult::Yes}}) {
        SCOPED_TRACE(c.name);
        // A case answered Yes overwrites the other card, so each case starts from a rebuilt book
        // and an empty call list.
        QDir(book).removeRecursively();
        QDir().mkpath(book);
        calls.clear();
        SuiteDirs::writeFile(path, other);
        SuiteDirs::writeFile(mine, "[General]\r\nFirstName=Jane\r\nLastName=Doe\r\n");
        // Edit gets Jane's own file and is then renamed onto John's. New gets no path and saves at
        // the top of the book, add gets the book folder, so all three aim at the same file.
        auto e = open(c.mode, c.mode == ModeEdit ? mine : c.mode == ModeNew ? QString() : book + "/");
        type(e->Edit1, "John");
        type(e->Edit3, "Public");
        type(e->Edit4, "jp");
        platform::ScriptedBoxes boxes;
        boxes.expect(question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNoDefaultNo,
                     c.answer);
        QTest::mouseClick(e->Button2, Qt::LeftButton);
        if (c.answer == platform::BoxResult::No) {
            // Nothing changes, and the editor stays open for another name.
            EXPECT_EQ(SuiteDirs::readFile(path), other);
            EXPECT_TRUE(e->isVisible());
            EXPECT_TRUE(calls.isEmpty());
        } else {
            EXPECT_EQ(key(path, "General", "Nickname"), "jp");
            // Yes replaces the card and does not merge into it: the old note is gone although the
            // new card has none to put in its place.
            EXPECT_EQ(key(path, "Notes", "0"), "<missing>");
            EXPECT_FALSE(e->isVisible());
            // The other card's entry is already listed: no new one.
            EXPECT_TRUE(calls.isEmpty());
        }
        // A rename never removes the file it started from, whatever the answer.
        EXPECT_TRUE(QFileInfo::exists(mine));
        // The exact listing shows that Yes wrote into the existing public_john.kdn. On a file
        // system that tells case apart, a second Public_John.kdn would show up here.
        EXPECT_EQ(QDir(book).entryList(QDir::Files), QStringList({"Doe_Jane.kdn", "public_john.kdn"}));
    }

    // A viewed card added to the book where another of its name lies: No keeps both files.
    const QString viewed = dirs.root() + "/other/Public_John.kdn";
    SuiteDirs::writeFile(viewed, "[General]\r\nFirstName=John\r\nLastName=Public\r\nNickname=viewed\r\n");
    {
        auto view = open(ModeView, viewed, {}, false);
        platform::ScriptedBoxes boxes;
        boxes.expect(question, platform::BoxKind::Confirmation, platform::BoxButtons::YesNoDefaultNo,
                     platform::BoxResult::No);
        QTest::mouseClick(view->Button7, Qt::LeftButton);
        EXPECT_TRUE(view->isVisible());
        // After No the editor still points at the viewed file, which has not been moved.
        EXPECT_EQ(view->CardPath, viewed);
        EXPECT_TRUE(QFileInfo::exists(viewed));
        EXPECT_EQ(key(path, "General", "Nickname"), "jp");
    }

    // Saving a card onto its own file asks nothing.
    auto own = open(ModeEdit, path);
    type(own->Edit4, "again");
    QTest::mouseClick(own->Button2, Qt::LeftButton);
    EXPECT_EQ(key(path, "General", "Nickname"), "again");
    EXPECT_FALSE(own->isVisible());
}

TEST_F(EditorTest, AFailedWriteKeepsTheEditorOpenAndAddsNoEntry)
{
    platform::ScriptedBoxes boxes;
    // The folder "gone" is never created, and the save must not create it: the write fails, the
    // path is named in the box, and the typed data stays on screen.
    const QString target = book + "/gone/Public_John.kdn";
    boxes.expect("Unable to write to " + target, platform::BoxKind::Error, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    auto e = open(ModeAdd, book + "/gone/");
    type(e->Edit1, "John");
    type(e->Edit3, "Public");
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(calls.isEmpty());
}

// Every name the file system takes for a card's file saves, up to its 255 bytes (letters of
// two and three bytes too); one byte more is refused with the write error.
TEST_F(EditorTest, NamesUpToTheFileSystemsLimitSave)
{
    struct Stem {
        const char* what;
        QString text;
    };
    const Stem stems[] = {{"ASCII", "Public"}, {"two-byte letters", QString::fromUtf8("Zoë Ångström")},
                          {"three-byte signs", QString::fromUtf8("Euro€")}};
    for (const Stem& stem : stems) {
        // The range ends one byte past the limit, so 255 is the last size that saves and 256 the
        // only one refused.
        for (int bytes = 240; bytes <= 256; ++bytes) {
            SCOPED_TRACE(std::string(stem.what) + ", " + std::to_string(bytes) + " bytes");
            // The last name that makes a file name of so many bytes, cut back to whole letters.
            QString last;
            // Appends whole stems while the file name still fits, then fills up with single-byte
            // letters. The stems take 6, 15 and 7 bytes in UTF-8, so whole stems need not land on
            // the wanted size; the 'x' closes the gap without splitting a letter.
            while (QFile::encodeName(CardFileName("", "", last + stem.text)).size() <= bytes)
                last += stem.text;
            while (QFile::encodeName(CardFileName("", "", last + 'x')).size() <= bytes)
                last += 'x';
            // Guards the test itself: with a name of another length the checks below would say
            // nothing about the limit.
            ASSERT_EQ(QFile::encodeName(CardFileName("", "", last)).size(), bytes);
            const QString path = cardFile(CardFileName("", "", last));
            platform::ScriptedBoxes boxes;
            if (bytes > 255)
                boxes.expect("Unable to write to " + path, platform::BoxKind::Error, platform::BoxButtons::Ok,
                             platform::BoxResult::Ok);
            auto e = open(ModeAdd, book + "/");
            e->Edit3->setText(last);
            QTest::mouseClick(e->Button2, Qt::LeftButton);
            // For 256 bytes this proves that the error box was really shown, since it was scripted
            // and must have been used up.
            EXPECT_EQ(boxes.pending(), 0);
            EXPECT_EQ(e->isVisible(), bytes > 255);
            EXPECT_EQ(key(path, "General", "LastName"), bytes > 255 ? "<missing>" : last);
            QFile::remove(path);
            // Hidden entries are listed too, so anything left beside the card, after a refused
            // write as well, fails the test. It also confirms that the next size starts from an
            // empty folder.
            EXPECT_EQ(QDir(book).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
    }
}

TEST_F(EditorTest, AnUnreadableDateIsNamedAndEveryOtherFieldStillLoads)
{
    // The fixed day serves as the value expected for the date that cannot be read.
    platform::FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    const QString path = cardFile("Public_John.kdn");
    SuiteDirs::writeFile(path, "[General]\r\nFirstName=John\r\nLastName=Public\r\n"
                               "[personal]\r\nBirthday=31.02.99x\r\nAnniversary=5/6/2001\r\nHobby=chess\r\n"
                               "[Notes]\r\n0=keep me\r\n[Home Address]\r\n0=1 Main St\r\n"
                               "[Children]\r\n0=Ann\r\n[Mail Accounts]\r\n0=j@x.test (Default E-Mail)\r\n");
    platform::ScriptedBoxes boxes;
    // The box comes up while the card loads, so it is scripted before open() and already used up
    // when open() returns.
    boxes.expect("'31.02.99x' is not a valid date", platform::BoxKind::Error, platform::BoxButtons::Ok,
                 platform::BoxResult::Ok);
    auto e = open(ModeEdit, path);
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2026, 12, 17));
    // 5/6/2001 is read month first, as the sixth of May.
    EXPECT_EQ(e->DateTimePicker2->date(), QDate(2001, 5, 6));
    EXPECT_EQ(e->Edit29->text(), "chess");
    EXPECT_EQ(e->Memo4->toPlainText(), "keep me");
    EXPECT_EQ(e->Memo1->toPlainText(), "1 Main St");
    EXPECT_EQ(e->Memo3->toPlainText(), "Ann");
    EXPECT_EQ(e->ListBox1->count(), 1);

    // "Ok" keeps all of it.
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_EQ(key(path, "Notes", "0"), "keep me");
    EXPECT_EQ(key(path, "Mail Accounts", "0"), "j@x.test (Default E-Mail)");
    // The unreadable text does not survive the save: the day shown in its place is written, here
    // 12/17/2026.
    EXPECT_EQ(key(path, "personal", "Birthday"), "12/17/2026");
    EXPECT_EQ(key(path, "personal", "Hobby"), "chess");
}

// "Robot" is not among the choices, so the box shows no selection, and saving then stores an empty
// Gender in place of the unknown word. A check box can be checked and disabled at once: the stored
// flag sets the check, other fields decide whether it can be changed.
TEST_F(EditorTest, LoadedControlsFollowTheStoredValues)
{
    const QString path = cardFile("Doe_Jane.kdn");
    SuiteDirs::writeFile(path, "[General]\r\nFirstName=Jane\r\nLastName=Doe\r\nNickname=jd\r\nOnBuddyList=1\r\n"
                               "[Home]\r\nGender=Robot\r\n[personal]\r\nBirthdayAlert=1\r\n");
    auto e = open(ModeEdit, path);
    EXPECT_EQ(e->ComboBox1->currentIndex(), -1);
    EXPECT_TRUE(e->CheckBox1->isChecked());
    EXPECT_TRUE(e->CheckBox1->isEnabled());
    EXPECT_TRUE(e->CheckBox2->isChecked());
    EXPECT_FALSE(e->CheckBox2->isEnabled());
    EXPECT_FALSE(e->CheckBox3->isEnabled());
    // Spaces alone count as no nickname: the first check box, enabled by "jd", is switched off at
    // once, and the stored value becomes empty.
    type(e->Edit4, "  ");
    EXPECT_FALSE(e->CheckBox1->isEnabled());
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_EQ(key(path, "Home", "Gender"), "");
    EXPECT_EQ(key(path, "General", "Nickname"), "");
}

// Follows the list through adding, marking, editing and removing, comparing its whole content
// after each step. The later steps use row numbers that depend on the earlier ones.
TEST_F(EditorTest, TheAddressListKeepsOneMarkAsTheButtonsSay)
{
    auto e = open(ModeAdd, book + "/");
    EXPECT_FALSE(e->Button3->isEnabled());
    // These three act on the selected entry, so they stay disabled while nothing is selected.
    for (QPushButton* b : {e->Button4, e->Button5, e->Button6})
        EXPECT_FALSE(b->isEnabled());

    // Without "@" or "." the text stays in the field and nothing is added.
    for (const char* bad : {"nobody", "a@b", "a.b"}) {
        addAddress(*e, bad);
        EXPECT_EQ(e->Edit5->text(), bad);
        EXPECT_EQ(e->ListBox1->count(), 0);
    }
    // Trimmed on the way in, and marked because it is the first entry of an empty list. The next
    // two join a list that has entries and stay plain.
    addAddress(*e, " a@x.test ");
    EXPECT_EQ(e->Edit5->text(), "");
    addAddress(*e, "b@x.test");
    addAddress(*e, "c@x.test");
    // Reads the widget again on each call, so every comparison sees the current list.
    const auto entries = [&] {
        QStringList out;
        for (int i = 0; i < e->ListBox1->count(); ++i)
            out << e->ListBox1->item(i)->text();
        return out;
    };
    EXPECT_EQ(entries(), QStringList({"a@x.test (Default E-Mail)", "b@x.test", "c@x.test"}));

    e->ListBox1->setCurrentRow(2);
    EXPECT_TRUE(e->Button6->isEnabled());
    // Marking one entry leaves existing marks alone, so two entries can carry the mark at the same
    // time.
    QTest::mouseClick(e->Button6, Qt::LeftButton);
    EXPECT_EQ(entries(), QStringList({"a@x.test (Default E-Mail)", "b@x.test", "c@x.test (Default E-Mail)"}));
    QTest::mouseClick(e->Button6, Qt::LeftButton); // marked once only
    EXPECT_EQ(entries().last(), "c@x.test (Default E-Mail)");

    // "&Edit" takes the entry back without its mark; re-added to a non-empty list it stays plain.
    e->ListBox1->setCurrentRow(0);
    // The entry leaves the list and its bare address returns to the field. Nothing is selected
    // afterwards, so the button disables itself, and adding the address again puts it at the end.
    QTest::mouseClick(e->Button4, Qt::LeftButton);
    EXPECT_EQ(e->Edit5->text(), "a@x.test");
    EXPECT_FALSE(e->Button4->isEnabled());
    QTest::mouseClick(e->Button3, Qt::LeftButton);
    EXPECT_EQ(entries(), QStringList({"b@x.test", "c@x.test (Default E-Mail)", "a@x.test"}));

    e->ListBox1->setCurrentRow(1);
    QTest::mouseClick(e->Button5, Qt::LeftButton);
    EXPECT_EQ(entries(), QStringList({"b@x.test", "a@x.test"}));
    EXPECT_FALSE(e->Button5->isEnabled());

    // Two marks: the later one is the card's address.
    e->ListBox1->setCurrentRow(0);
    QTest::mouseClick(e->Button6, Qt::LeftButton);
    e->ListBox1->setCurrentRow(1);
    QTest::mouseClick(e->Button6, Qt::LeftButton);
    type(e->Edit1, "Ann");
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_EQ(key(cardFile("Ann.kdn"), "General", "Email"), "a@x.test");
}

// The button writes the card at the top of the book and then removes the viewed file, so the
// contact ends up in one place. The note shows that content which was only loaded and never
// touched moves along.
TEST_F(EditorTest, AddToAddressBookMovesAViewedCardIntoTheBook)
{
    const QString elsewhere = dirs.root() + "/downloads/someone.kdn";
    SuiteDirs::writeFile(elsewhere, "[General]\r\nFirstName=John\r\nLastName=Public\r\n[Notes]\r\n0=hi\r\n");
    auto e = open(ModeView, elsewhere, {}, false);
    EXPECT_FALSE(e->Button2->isVisible());
    EXPECT_TRUE(e->Button7->isVisible());
    EXPECT_EQ(platform::ApplicationTitle(), "John Public Properties");
    QTest::mouseClick(e->Button7, Qt::LeftButton);
    EXPECT_EQ(e->result(), QDialog::Accepted);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_EQ(key(cardFile("Public_John.kdn"), "Notes", "0"), "hi");
}

// The viewed file may go only once its card has been written to a different file. A card without
// names, a file without the card extension, the book's own file and a failed write all have to
// leave it in place.
TEST_F(EditorTest, AddToAddressBookKeepsTheViewedFileUnlessACardWasWrittenElsewhere)
{
    struct Case {
        const char* name;
        // An empty value and "lower" are not paths but markers, resolved in the loop to John.kdn
        // and john.kdn inside the book.
        QString viewed;
        QByteArray content;
        bool makeBook;
        bool viewedStays;
        // Only tested for null: any text means that the write error is expected.
        const char* box;
    };
    const QString other = dirs.root() + "/other/";
    const Case cases[] = {
        {"no names", other + "blank.kdn", "[General]\r\nNickname=x\r\n", true, true, nullptr},
        {"not a card file", other + "john.txt", "[General]\r\nFirstName=John\r\n", true, true, nullptr},
        {"the card itself", QString(), "[General]\r\nFirstName=John\r\n", true, true, nullptr},
        {"the card itself, named in another case", "lower", "[General]\r\nFirstName=John\r\n", true, true, nullptr},
        {"write fails", other + "john.kdn", "[General]\r\nFirstName=John\r\n", false, true, "write"},
        {"upper-case extension", other + "JOHN.KDN", "[General]\r\nFirstName=John\r\n", true, false, nullptr},
    };
    for (const Case& c : cases) {
        // The previous case may have left a folder or a plain file at this path. Each call removes
        // one of the two kinds, so both are needed.
        QDir(book).removeRecursively();
        QFile::remove(book);
        // A file where the book's folder belongs makes every write into it fail.
        if (c.makeBook)
            QDir().mkpath(book);
        else
            SuiteDirs::writeFile(book, "not a folder");
        // For "lower" the names build John.kdn while the viewed file is john.kdn. Taking them for
        // two cards would delete the card that was just saved.
        const QString viewed = c.viewed.isEmpty()   ? cardFile("John.kdn")
                               : c.viewed == "lower" ? cardFile("john.kdn")
                                                     : c.viewed;
        SuiteDirs::writeFile(viewed, c.content);
        platform::ScriptedBoxes boxes;
        if (c.box)
            boxes.expect("Unable to write to " + cardFile("John.kdn"), platform::BoxKind::Error,
                         platform::BoxButtons::Ok, platform::BoxResult::Ok);
        auto e = open(ModeView, viewed, {}, false);
        QTest::mouseClick(e->Button7, Qt::LeftButton);
        EXPECT_EQ(QFileInfo::exists(viewed), c.viewedStays) << c.name;
        // The editor closes in every case but the failed write, even when no card was written.
        EXPECT_EQ(e->isVisible(), c.box != nullptr) << c.name;
        if (c.box) {
            EXPECT_EQ(e->CardPath, viewed) << c.name;
        }
    }
}

TEST_F(EditorTest, DefaultArgumentOpensTheViewWithTheReadDefaults)
{
    platform::FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    auto e = open(ModeView, "/default", {}, false);
    EXPECT_EQ(e->Edit1->text(), "");
    EXPECT_EQ(e->Edit16->text(), "Http://");
    EXPECT_EQ(e->Edit28->text(), "http://");
    EXPECT_EQ(e->ComboBox1->currentText(), "Unspecified");
    EXPECT_EQ(e->DateTimePicker1->date(), QDate(2026, 12, 17));
    EXPECT_EQ(e->ListBox1->count(), 0);
    EXPECT_TRUE(e->Button7->isVisible());
    EXPECT_FALSE(e->Button2->isVisible());
    // Names typed in: the card goes to the top of the book; "/default" is no card to remove.
    type(e->Edit1, "Ann");
    QTest::mouseClick(e->Button7, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(cardFile("Ann.kdn")));
}

TEST_F(EditorTest, NewWritesAtTheTopOfTheBookEvenBeforeTheBookExists)
{
    // Unlike a missing subfolder in add mode, the missing book folder itself is created by the
    // save.
    QDir(book).removeRecursively();
    auto e = open(ModeNew, QString(), {}, false);
    type(e->Edit1, "Ann");
    type(e->Edit3, "Lee");
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_EQ(key(cardFile("Lee_Ann.kdn"), "General", "DisplayName"), "Ann Lee");
}

TEST_F(EditorTest, FindOnMapNeedsTheWholeAddressAndAHost)
{
    platform::ShellRecorder shell;
    auto e = open(ModeAdd, book + "/");
    // The line break, the blanks and the "#" are there for the encoding check at the end of the
    // test.
    e->Memo1->setPlainText("1 Main St\nApt #2");
    type(e->Edit7, "Spring field");
    type(e->Edit8, "IL");
    {
        // The ZIP is still empty, so the click must warn. The inner scope ends the script before
        // the later clicks, which are expected to show no box.
        platform::ScriptedBoxes boxes;
        boxes.expect("\rPlease enter the ADDRESS, CITY, STATE and ZIP information.",
                     platform::BoxKind::Warning, platform::BoxButtons::Ok, platform::BoxResult::Ok);
        QTest::mouseClick(e->SpeedButton3, Qt::LeftButton);
    }
    type(e->Edit9, "62701");
    // The host ships empty: nothing opens.
    QTest::mouseClick(e->SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(shell.urls().isEmpty());

    orvik::IniFile("hubdesk.ini").writeString("cardbox", "MapServiceHost", "maps.example.test");
    // The editor was opened before the host was written, so this works only because the setting is
    // read at the click.
    QTest::mouseClick(e->SpeedButton3, Qt::LeftButton);
    // Typed text is percent-encoded: the break in the street becomes %0A, "#" becomes %23 and the
    // blank in the city %20. The pluses between city, state and ZIP belong to the address pattern
    // and stay as they are.
    EXPECT_EQ(shell.urls(), QStringList{"http://maps.example.test/py/maps.py?Pyt=Tmap"
                                        "&addr=1%20Main%20St%0AApt%20%232&csz=Spring%20field%2C+IL+62701"
                                        "&Get+Map=Get+Map"});
}

TEST_F(EditorTest, StateBoxesLimitOnlyWhatIsTyped)
{
    const QString path = cardFile("Doe_Jane.kdn");
    SuiteDirs::writeFile(path, "[General]\r\nFirstName=Jane\r\nLastName=Doe\r\n"
                               "[Home]\r\nState=Ontario\r\n[business]\r\nState=Quebec\r\n");
    auto e = open(ModeEdit, path);
    EXPECT_EQ(e->Edit8->text(), "Ontario");
    EXPECT_EQ(e->Edit18->text(), "Quebec");
    // A loaded value can still be shortened, and is written back whole when left alone.
    QTest::keyClick(e->Edit18, Qt::Key_End);
    QTest::keyClick(e->Edit18, Qt::Key_Backspace);
    EXPECT_EQ(e->Edit18->text(), "Quebe");
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    EXPECT_EQ(key(path, "Home", "State"), "Ontario");
    EXPECT_EQ(key(path, "business", "State"), "Quebe");

    // Typed, at most two characters.
    auto fresh = open(ModeAdd, book + "/");
    // Surplus keys are dropped, so "Ohio" leaves "Oh".
    type(fresh->Edit8, "Ohio");
    type(fresh->Edit18, "IL");
    EXPECT_EQ(fresh->Edit8->text(), "Oh");
    EXPECT_EQ(fresh->Edit18->text(), "IL");
}

// Needs no dialog or fixture: the function maps a command-line argument to the editor's path.
TEST(EditorArgument, NewHasNoPathAndAnythingElseIsACardPath)
{
    EXPECT_EQ(EditorPathFor("/new"), "");
    // Exactly "/new": other spellings are card paths.
    EXPECT_EQ(EditorPathFor("/NEW"), "/NEW");
    EXPECT_EQ(EditorPathFor("/default"), "/default");
    EXPECT_EQ(EditorPathFor("/cards/Public_John.kdn"), "/cards/Public_John.kdn");
    // A bare name is a file of the current folder, not of the Windows folder.
    EXPECT_EQ(EditorPathFor("Public_John.kdn"), QDir::current().absoluteFilePath("Public_John.kdn"));
}
