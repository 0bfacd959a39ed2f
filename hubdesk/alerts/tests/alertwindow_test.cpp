// The alert window: news and mail lists, their columns, the mail limit, Alerts.txt, the ten
// minutes, opening a headline and "Read Mail".
#include "alertsfixture.h"

#include "ansi.h"
#include "killedsave.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

using namespace hubdesk;
using namespace alertstest;

namespace {

class AlertWindow : public AlertsFixture {
protected:
    // Senders count down while subjects count up, so file order is the reverse of sender order. A
    // count of 3 writes sender1003;subject 0, sender1002;subject 1 and sender1001;subject 2.
    // Starting above 1000 keeps the numbers four digits long, so sorting as text equals sorting by
    // number.
    void writeHeaders(int count)
    {
        QByteArray lines;
        for (int i = 0; i < count; ++i)
            lines += QByteArray("sender") + QByteArray::number(1000 + count - i) + ";subject " + QByteArray::number(i) + "\r\n";
        dirs.writeWindowsFile("my friends/ann/mail/headers.inf", lines);
    }
    // Joins headline and link with the character 0xB6, the separator the alert splits on.
    // Numbering starts at 1, so list row 1 holds headline 2.
    static QStringList news(int count)
    {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("Headline %1").arg(i) + QChar(0xB6) + QStringLiteral("http://news.example/%1").arg(i);
        return lines;
    }
    static int scrollBar(TForm9* alert)
    {
        return alert->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, alert->ListBox1);
    }
    static void select(TForm9* alert, int row)
    {
        alert->ListBox1->setCurrentItem(alert->ListBox1->topLevelItem(row));
    }
};

} // namespace

TEST_F(AlertWindow, MoreThanSevenItemsNarrowTheLastColumnByAScrollBar)
{
    // Seven is AlertRowsWithoutScrollBar and eight the first count above it, so the pair pins both
    // sides of the limit.
    const struct {
        int count;
        bool narrowed;
    } cases[] = {{7, false}, {8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        writeHeaders(c.count);
        TForm9* mail = ShowMailAlert();
        ASSERT_NE(mail, nullptr);
        const int sb = c.narrowed ? scrollBar(mail) : 0;
        // With a scroll bar extent of zero, the narrowed widths would equal the plain ones and the
        // comparisons would prove nothing.
        EXPECT_GT(scrollBar(mail), 0);
        EXPECT_EQ(mail->ListBox1->columnWidth(0), SenderColumnWidth);
        // The subject column takes what the fixed sender column leaves; a ninth of a row more or
        // less does not matter, only whether the scroll bar's width is taken off.
        EXPECT_EQ(mail->ListBox1->columnWidth(1), mail->ListClientWidth() - SenderColumnWidth - sb);
        TForm9* headlines = ShowNewsAlert(news(c.count));
        ASSERT_NE(headlines, nullptr);
        EXPECT_EQ(headlines->ListBox1->columnWidth(0), headlines->ListClientWidth() - sb);
        delete mail;
        delete headlines;
    }
}

TEST_F(AlertWindow, AMailAlertListsAtMost255SortedBySender)
{
    // 45 lines more than MaxMailLines, so the limit has to cut some off.
    writeHeaders(300);
    TForm9* alert = ShowMailAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Mail Alert");
    EXPECT_EQ(alert->Label1->text(), "You Have Mail!");
    EXPECT_EQ(alert->SpeedButton3->text(), "Read Mail");
    EXPECT_EQ(alert->ListBox1->headerItem()->text(0), "From");
    EXPECT_EQ(alert->ListBox1->headerItem()->text(1), "Subject");
    ASSERT_EQ(alert->ListBox1->topLevelItemCount(), 255);
    // The count follows the lines listed, not the 300 in the file.
    EXPECT_EQ(MailCount, 255);
    // The first 255 lines are senders 1300 down to 1046; sorted, 1046 comes first.
    EXPECT_EQ(alert->ListBox1->topLevelItem(0)->text(0), "sender1046");
    // 1000 + 300 - 254 = 1046, so this sender was written with subject 254: the sort moves whole
    // rows. It also shows that the limit comes before the sort, as sorting all 300 lines first
    // would put sender1001 on top.
    EXPECT_EQ(alert->ListBox1->topLevelItem(0)->text(1), "subject 254");
    EXPECT_EQ(alert->ListBox1->topLevelItem(254)->text(0), "sender1300");
    EXPECT_TRUE(alert->AlertLines.isEmpty());
    // No news sound for mail.
    EXPECT_TRUE(sounds.played().isEmpty());
}

TEST_F(AlertWindow, AMailAlertWithoutHeadersIsEmptyAndReadMailDoesTheMailButton)
{
    // Starts above zero, so the 0 expected below can only come from the alert setting it.
    MailCount = 3;
    int mailButton = 0;
    const ReadMailHook previous = SetReadMailHook([&mailButton] { ++mailButton; });
    TForm9* alert = ShowMailAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->ListBox1->topLevelItemCount(), 0);
    EXPECT_EQ(MailCount, 0);
    alert->SpeedButton3->click();
    QApplication::processEvents();
    EXPECT_EQ(mailButton, 1);
    EXPECT_TRUE(OpenWindows<TForm9>().isEmpty());
    // No Alerts.txt for mail.
    EXPECT_FALSE(QFile::exists(dirs.programFile("Alerts.txt")));
    // The test's hook refers to the local mailButton and must not stay installed once that is
    // gone.
    SetReadMailHook(previous);
}

TEST_F(AlertWindow, ClosingANewsAlertLeavesItsLinesInAlertsTxt)
{
    dirs.writeProgramFile("assets/sounds/" + SoundFileName(11), "RIFF");
    TForm9* alert = ShowNewsAlert(news(3));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "News Alert");
    EXPECT_EQ(alert->Label1->text(), "News Alert!");
    EXPECT_EQ(alert->ListBox1->headerItem()->text(0), "Breaking Headlines");
    ASSERT_EQ(alert->ListBox1->topLevelItemCount(), 3);
    EXPECT_EQ(alert->ListBox1->topLevelItem(1)->text(0), "Headline 2");
    EXPECT_EQ(alert->ListBox1->topLevelItem(1)->text(1), "http://news.example/2");
    ASSERT_EQ(sounds.paths().size(), 1);
    EXPECT_TRUE(sounds.paths().front().endsWith(SoundFileName(11)));
    // Old content lets the comparison below tell a replaced file from one that was appended to.
    dirs.writeProgramFile("Alerts.txt", "old line\r\nold line\r\nold line\r\nold line\r\n");
    // A save of it killed before its rename left its temporary: this one removes it.
    const QStringList files = testsupport::FolderEntries(dirs.programDir());
    ASSERT_EQ(testsupport::LeaveKilledSave(dirs.programFile("Alerts.txt")).toStdString(), "");
    alert->SpeedButton2->click();
    QApplication::processEvents();
    // The separator is stored as the single byte B6, not as the two bytes C2 B6 that UTF-8 would
    // give.
    EXPECT_EQ(SuiteDirs::readFile(dirs.programFile("Alerts.txt")),
              "Headline 1\xB6http://news.example/1\r\nHeadline 2\xB6http://news.example/2\r\n"
              "Headline 3\xB6http://news.example/3\r\n");
    // The listing was taken before the killed save, so a match means its temporary is gone and the
    // closing save left none of its own.
    EXPECT_EQ(testsupport::FolderEntries(dirs.programDir()), files);
}

TEST_F(AlertWindow, LeftAloneItClosesAfterTenMinutesAndAPressInTheListRestartsThem)
{
    TForm9* alert = ShowNewsAlert(news(2));
    ASSERT_NE(alert, nullptr);
    // The alert frees itself when closed; a QPointer turns null then, where the plain pointer
    // would dangle.
    QPointer<TForm9> watched(alert);
    EXPECT_EQ(alert->Timer1->interval(), 600000);
    EXPECT_TRUE(alert->Timer1->isActive());
    // Lets enough time pass to measure. After 120 ms about 599880 ms remain, below the 599900
    // checked next; a restart by the mouse press brings it back near 600000, more than 50 above
    // the earlier reading.
    QTest::qWait(120);
    const int before = alert->Timer1->remainingTime();
    EXPECT_LT(before, 600000 - 100);
    QTest::mouseClick(alert->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_GT(alert->Timer1->remainingTime(), before + 50);
    // The ten minutes run out.
    QMetaObject::invokeMethod(alert->Timer1, "timeout");
    QApplication::processEvents();
    EXPECT_TRUE(watched.isNull());
    // Closing by the timer saves the headlines just as the button does.
    EXPECT_TRUE(QFile::exists(dirs.programFile("Alerts.txt")));
}

TEST_F(AlertWindow, DetailsOpensOnlyAWebLink)
{
    platform::ShellRecorder shell;
    QStringList lines{QStringLiteral("Local") + QChar(0xB6) + "file:///etc/passwd",
                      QStringLiteral("Web") + QChar(0xB6) + "https://news.example/a"};
    TForm9* alert = ShowNewsAlert(lines);
    ASSERT_NE(alert, nullptr);
    // The file link goes first: had it been opened, it would stand in the recorded list before the
    // web link.
    select(alert, 0);
    alert->SpeedButton3->click();
    select(alert, 1);
    alert->SpeedButton3->click();
    // The link opens asynchronously, so this waits up to five seconds for the shell call and for
    // NavigateCount to return to 0 before comparing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.opened().isEmpty() && NavigateCount == 0; }, 5000));
    EXPECT_EQ(shell.opened(), QStringList{"https://news.example/a"});
    // Nothing selected: nothing opens.
    alert->ListBox1->clearSelection();
    alert->SpeedButton3->click();
    // An open started by mistake would arrive late, so checking right after the click could miss
    // it.
    QTest::qWait(50);
    EXPECT_EQ(shell.opened().size(), 1);
}

TEST_F(AlertWindow, WithoutTheMainWindowNoAlertShows)
{
    SetForm1View(nullptr);
    // Headers exist, so the null mail alert below is not down to a lack of mail.
    writeHeaders(2);
    EXPECT_EQ(ShowNewsAlert(news(1)), nullptr);
    EXPECT_EQ(ShowMailAlert(), nullptr);
    EXPECT_TRUE(OpenWindows<TForm9>().isEmpty());
}

TEST_F(AlertWindow, TheIconsComeFromTheProgramFolderAndAMissingOneLeavesTheImageEmpty)
{
    // The missing case has to run first, because the second pass writes the icons into the same
    // program folder and they stay there.
    const struct {
        bool installed;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        if (c.installed)
            for (const char* icon : {"news.ico", "mail.ico"})
                dirs.writeProgramFile(QStringLiteral("assets/images/") + icon,
                                      SuiteDirs::readFile(QStringLiteral(ORVIK_TEST_SOURCE_DIR "/assets/images/") + icon));
        // Both alerts are created before the loop body first runs; each is deleted at the end of
        // its own pass.
        for (TForm9* alert : {ShowNewsAlert(news(1)), ShowMailAlert()}) {
            ASSERT_NE(alert, nullptr);
            const QPixmap shown = alert->Image1->pixmap();
            EXPECT_EQ(shown.isNull(), !c.installed);
            if (c.installed) {
                EXPECT_EQ(shown.size(), QSize(32, 32));
            }
            delete alert;
        }
    }
}
