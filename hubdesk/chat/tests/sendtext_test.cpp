/*
 * Follows typed text from the box of a chat window to the peer lines it sends, the transcript and
 * the sounds. A send outlasts the click that starts it, so the tests run the event loop until
 * Sending drops and then look at what the fixture recorded. The recordings build up over a test
 * and are cleared before the step being checked. One-to-one chats, both sides of a conference, the
 * room hook and translation each take their own road through the same button.
 */
#include "chatfixture.h"

#include "chat/sendtext.h"

#include "serviceprocess.h"

#include "chatrtf.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace hubdesk;
using namespace hubdesk::chattest;

namespace {

class SendText : public ChatFixture {
protected:
    void type(TForm14* w, const QString& text) { QTest::keyClicks(w->memo3, text); }

    // Clicks Send and runs the event loop until the send is over; false means it hung for 15
    // seconds. If the click started nothing, Sending is already false and this returns true at
    // once, so callers must also check what was sent.
    bool sendAndWait(TForm14* w)
    {
        w->Button1Click();
        return QTest::qWaitFor([w] { return !w->Sending; }, 15000);
    }

    // Translation replies left in the temp directory. A directory that doesn't exist gives an
    // empty list.
    QStringList trnFiles() const
    {
        return QDir(dirs.windowsFile("temp")).entryList({"*.trn"}, QDir::Files);
    }

    // Must run before the window is opened, since the menu is built from translation.inf at that
    // point. The language pairs and the provider come from that file, the server's address from
    // ads.idx.
    void writeTranslationFiles(const QString& server)
    {
        dirs.writeProgramFile("translation.inf",
                              "[translation]\r\nen_fr=English to French\r\nen_de=English to German\r\n"
                              "fr_en=French to English\r\n[provider]\r\nname=Orvik Translate\r\n"
                              "link=http://example.org/translate\r\ndoit=417\r\n[languages]\r\nen=English\r\n");
        dirs.writeProgramFile("ads/ads.idx", "[Translation]\r\nserver=" + server.toLatin1() + "\r\n");
    }

    // The caption is compared with its "&", so the first entry is found as "&none". Gives nullptr
    // if no entry matches.
    QAction* entry(TForm14* w, const QString& caption)
    {
        for (QAction* a : w->TranslationEntries())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
};

} // namespace

TEST_F(SendText, OneToOneTextGoesAsOneEscapedLine)
{
    TForm14* w = open("bob");
    sounds.clear();
    EXPECT_FALSE(w->Button1->isEnabled());
    type(w, "say \"hi\" ");
    EXPECT_TRUE(w->Button1->isEnabled());
    ASSERT_TRUE(sendAndWait(w));

    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].kind, "chat");
    EXPECT_EQ(sent[0].target, "bob");
    const QByteArray& line = sent[0].text;
    EXPECT_TRUE(line.startsWith(platform::ChatRtfHeader() + "\\deflang1033\\pard\\plain\\f2\\fs20\\b\\cf0 ann: \\plain"))
        << line.toStdString();
    // Quotes and line breaks may not appear raw in the peer line. Unescaping below brings the
    // quotes back, and the typed text returns whole with its final blank.
    EXPECT_FALSE(line.contains('"'));
    EXPECT_FALSE(line.contains('\r'));
    EXPECT_FALSE(line.contains('\n'));
    EXPECT_EQ(ExtractChatSender(line), "ann");
    EXPECT_EQ(platform::ReadChatRtf(UnescapeRtfFromPeerLine(line)).plainText(), "ann: say \"hi\" ");

    EXPECT_EQ(transcript(w), "ann: say \"hi\" \n");
    EXPECT_EQ(w->memo3->toPlainText(), "");
    EXPECT_FALSE(w->Button1->isEnabled());
    EXPECT_FALSE(w->Timer2->isActive());
    EXPECT_EQ(soundNames(), QStringList{"textrcv.wav"});

    // Repeat Text puts the last text back into the box.
    w->RepeatText1->trigger();
    EXPECT_EQ(w->memo3->toPlainText(), "say \"hi\" ");
    EXPECT_TRUE(w->Button1->isEnabled());
}

TEST_F(SendText, EnterSendsAndAnEmptyBoxDoesNot)
{
    TForm14* w = open("bob");
    QTest::keyClick(w->memo3, Qt::Key_Return);
    EXPECT_FALSE(w->Sending);
    type(w, "x");
    QTest::keyClick(w->memo3, Qt::Key_Return);
    // The key press has already started the send, so this waits directly; sendAndWait would click
    // a second time.
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->Sending; }, 15000));
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(SendText, TooLongATextStaysWithAWarning)
{
    TForm14* w = open("bob");
    QByteArray rtf = "{\\rtf1 ";
    // Each of the 400 characters carries its own formatting. At 9 bytes apiece plus 8 for the
    // frame the RTF is 3608 bytes long, though the box shows 400 characters.
    for (int i = 0; i < 400; ++i)
        rtf += (i % 2 ? "\\b0\\cf0 x" : "\\b\\i\\ul y");
    rtf += "}";
    w->memo3->StreamIn(rtf);
    // The answer has to be queued before the click, because the warning comes up inside
    // Button1Click. No box pending afterwards shows that it did.
    boxes.expect("\rThis text is too long to send. Please shorten it, then retry.", platform::BoxKind::Warning,
                 platform::BoxButtons::Ok, platform::BoxResult::Ok);
    w->Button1Click();
    EXPECT_EQ(boxes.pending(), 0);
    EXPECT_FALSE(w->Sending);
    // The refused text stays in the box for the user to shorten, and neither the peer nor the
    // transcript gets it.
    EXPECT_EQ(w->memo3->toPlainText().size(), 400);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(transcript(w), "");
}

TEST_F(SendText, ConferenceRoads)
{
    // The host: to every member, never to his own entry.
    TForm14* host = open(OwnConferenceKey);
    host->AddPersonEntry("bob");
    host->AddPersonEntry("carol");
    // Drops whatever opening the window and adding the members recorded, so that the counts below
    // belong to the text alone.
    sent.clear();
    sounds.clear();
    type(host, "all");
    ASSERT_TRUE(sendAndWait(host));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].kind, "conferencehost");
    EXPECT_EQ(sent[0].target, "bob");
    EXPECT_EQ(sent[1].target, "carol");
    EXPECT_EQ(sent[0].text, sent[1].text);
    EXPECT_EQ(soundNames(), QStringList{"textsnd.wav"});

    // A guest: only to the host, with the key as target.
    TForm14* guest = open("dave*");
    // Puts the host into the guest's list, as the member line from dave's side would. The guest's
    // text goes out while that entry stands.
    DispatchPeerChatLine("dave*", Bytes(MarkerMember, "dave (Host)"), "dave");
    sent.clear();
    type(guest, "to dave");
    ASSERT_TRUE(sendAndWait(guest));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].kind, "conference");
    EXPECT_EQ(sent[0].target, "dave*");

    // Once the host has closed, nothing goes out; the text is still shown here.
    DispatchPeerChatLine("dave*", Bytes(MarkerLeft, "dave (Host)"), "dave");
    sent.clear();
    type(guest, "anyone?");
    ASSERT_TRUE(sendAndWait(guest));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(transcript(guest).endsWith("ann: anyone?\n"));
}

TEST_F(SendText, AWindowClosedDuringItsSendIsLeftAlone)
{
    TForm14* w = open("bob");
    QPointer<TForm14> watch(w);
    // Closes the window from inside its own send. Returning false says that no room took the text,
    // so the send would otherwise go on to the peer.
    ChatWindowHooks().SendRoomText = [](TForm14* form, const QString&) {
        form->close();
        return false;
    };
    type(w, "bye");
    w->Button1Click();
    // Waits on the QPointer, because sendAndWait would go on reading Sending from a window that
    // has been deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 15000));
    // Gives any step of the send still queued time to run, so that one touching the deleted window
    // or sending a line would show up here.
    QTest::qWait(50);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(SendText, ARoomTakesItsTextThroughTheHook)
{
    TForm14* w = open("bob");
    QStringList roomTexts;
    // True means the room has taken the text: the window then sends no peer line and adds nothing
    // to its transcript.
    ChatWindowHooks().SendRoomText = [&](TForm14*, const QString& text) {
        roomTexts << text;
        return true;
    };
    type(w, "room text");
    ASSERT_TRUE(sendAndWait(w));
    EXPECT_EQ(roomTexts, QStringList{"room text"});
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(transcript(w), "");
}

TEST_F(SendText, TranslationMenuFromTranslationInf)
{
    writeTranslationFiles("http://127.0.0.1:9");
    // Catches the addresses that would otherwise open in the user's browser.
    platform::ShellRecorder shell;
    TForm14* w = open("bob");
    QStringList shape;
    for (QAction* a : w->TranslationEntries())
        shape << (a->isSeparator() ? QStringLiteral("-") : a->text() + "=" + a->data().toString());
    // A separator follows "&none", stands where the source language changes from en to fr, and
    // comes before the provider.
    EXPECT_EQ(shape, (QStringList{"&none=", "-", "English to French=en_fr", "English to German=en_de", "-",
                                  "French to English=fr_en", "-", "Orvik Translate=provider"}));
    EXPECT_TRUE(w->TranslationMenu->menuAction()->isVisible());
    EXPECT_TRUE(w->TranslationEntries().first()->isChecked());
    EXPECT_EQ(TranslationServer, "http://127.0.0.1:9");

    w->TranslationMenuClick(entry(w, "English to German"));
    // The index is the position among all entries, separators included: "&none" is 0, the
    // separator 1, French 2 and German 3.
    EXPECT_EQ(w->TranslationIndex, 3);
    EXPECT_TRUE(w->Panel10->isVisible());
    EXPECT_EQ(w->Panel10Caption->text(), "          Translation: English to German");
    EXPECT_FALSE(w->TranslationEntries().first()->isChecked());
    EXPECT_TRUE(entry(w, "English to German")->isChecked());

    w->TranslationMenuClick(entry(w, "Orvik Translate"));
    // The provider entry opens its link and is no translation choice, so German stays selected.
    EXPECT_EQ(w->TranslationIndex, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.urls().isEmpty(); }, 5000));
    EXPECT_EQ(shell.urls(), QStringList{"http://example.org/translate"});

    w->TranslationMenuClick(entry(w, "&none"));
    EXPECT_EQ(w->TranslationIndex, 0);
    EXPECT_FALSE(w->Panel10->isVisible());

    // Without translation.inf lines the menu is hidden.
    dirs.writeProgramFile("translation.inf", "[provider]\r\nname=x\r\n");
    TForm14* other = open("carol");
    EXPECT_FALSE(other->TranslationMenu->menuAction()->isVisible());
}

TEST_F(SendText, TranslatedThroughTheService)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start());
    writeTranslationFiles("http://" + service.hostPort());
    QDir(dirs.windowsFile("temp")).removeRecursively(); // made when missing
    TForm14* w = open("bob");
    // Forgets requests made before this point, so that the lists below count what sending causes.
    service.clearRequests();

    // "&none": no request, no file.
    type(w, "hello");
    ASSERT_TRUE(sendAndWait(w));
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(trnFiles().isEmpty());
    sent.clear();

    w->TranslationMenuClick(entry(w, "English to French"));
    type(w, "hello \"friend\"");
    ASSERT_TRUE(sendAndWait(w));
    EXPECT_EQ(service.requests(), QStringList{"/translate.asp"});
    EXPECT_TRUE(trnFiles().isEmpty()) << "the reply file is removed after reading";
    ASSERT_EQ(sent.size(), 1);
    const QString delivered = platform::ReadChatRtf(UnescapeRtfFromPeerLine(sent[0].text)).plainText();
    // The peer gets the dagger and the translation without the original words, while the sender's
    // transcript shows the original with the translation in brackets.
    EXPECT_TRUE(delivered.startsWith(QString("ann: ") + QChar(0x2020) + " bonjour")) << delivered.toStdString();
    EXPECT_FALSE(delivered.contains("hello"));
    EXPECT_FALSE(sent[0].text.contains('"'));
    const QString echo = transcript(w).section('\n', 1, 1);
    EXPECT_TRUE(echo.startsWith(QString("ann: ") + QChar(0x2020) + " hello \"friend\" (bonjour")) << echo.toStdString();
    EXPECT_TRUE(echo.endsWith(")"));
}

TEST_F(SendText, AFailedTranslationSendsAnEmptyOne)
{
    // No service is started for this address, so the request fails. The send must still finish:
    // the peer gets a line with an empty text, and the transcript shows the original with empty
    // brackets.
    writeTranslationFiles("http://127.0.0.1:1");
    TForm14* w = open("bob");
    w->TranslationMenuClick(entry(w, "English to French"));
    type(w, "hello");
    ASSERT_TRUE(sendAndWait(w));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text, EscapeRtfForPeerLine(BuildChatRtf("ann", QString())));
    EXPECT_EQ(transcript(w), QString("ann: ") + QChar(0x2020) + " hello ()\n");
    EXPECT_TRUE(trnFiles().isEmpty());
}
