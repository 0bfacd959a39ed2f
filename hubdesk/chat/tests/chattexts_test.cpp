/*
 * Pins the chat text helpers to exact bytes: composed notices, the translation frame, the sender
 * name put into RTF and read back, close kinds, the quoting used on a peer line and the
 * translation request address. The tests call the helpers directly, with no window or fixture, and
 * pass no state to one another. Where they run as tables, a row holds the input and the whole
 * expected result, so a changed blank, colour index or closing brace fails that row.
 */
#include "chat/chattexts.h"
#include "chat/sendtext.h"

#include "chatrtf.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {
// The outer group is left open here, so a text appended to H must bring its own closing brace. The
// notices below select f2, which is Arial.
const QByteArray H = "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}"
                     "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fswiss Arial;}"
                     "{\\f3\\fswiss Arial;}}{\\colortbl\\red0\\green0\\blue0;}";
} // namespace

TEST(ChatTexts, ComposedTextsByteForByte)
{
    // One blank after a control word is its delimiter and not text: "\b" followed by four blanks
    // and bob shows as three blanks and bob. Joined texts end in two closing braces where the
    // other notices end in one, and the reader must still return the plain line. PartnerGone and
    // WindowClosed turn the name into capitals; the other notices keep it as given.
    const struct {
        ChatNotice notice;
        QString name;
        QByteArray text;
        QString shown;
    } cases[] = {
        {ChatNotice::Invitation, "ann",
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0\\b ann \\plain\\f2\\fs20\\cf0 invites you to join this conference\\par }",
         "ann invites you to join this conference"},
        {ChatNotice::Joined, "bob",
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0\\b    bob \\plain\\f2\\fs20\\cf0 has joined this conference\\par }}",
         "   bob has joined this conference"},
        {ChatNotice::Left, "bob",
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b    bob \\plain\\f2\\fs20\\cf1 has left this conference\\par }",
         "   bob has left this conference"},
        {ChatNotice::ConferenceClosed, "ann (Host)",
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b    Conference hosted by ann (Host) \\plain\\f2\\fs20\\cf1 has been closed.\\par }",
         "   Conference hosted by ann (Host) has been closed."},
        {ChatNotice::PartnerGone, "bob",
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b    BOB \\plain\\f2\\fs20\\cf1 is no longer online.\\par }",
         "   BOB is no longer online."},
        {ChatNotice::WindowClosed, "bob",
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b BOB'S \\plain\\f2\\fs20\\cf1 chat window is closed.\\par }",
         "BOB'S chat window is closed."},
        {ChatNotice::Refusal, "carol",
         H + "\\deflang1033\\pard\\plain\\f2\\fs22\\cf1\\b ***Sorry carol \\plain\\f2\\fs22\\cf1 is unavailable to chat at this time.\\par }",
         "***Sorry carol is unavailable to chat at this time."},
        // Names are escaped: braces and backslashes stay text, a high letter travels as \'hh.
        {ChatNotice::Joined, QString("x}{\\par ") + QChar(0xEF),
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0\\b    x\\}\\{\\\\par \\'ef \\plain\\f2\\fs20\\cf0 has joined this conference\\par }}",
         QString("   x}{\\par ") + QChar(0xEF) + " has joined this conference"},
    };
    for (const auto& c : cases) {
        const QByteArray text = ComposeChatText(c.notice, c.name);
        EXPECT_EQ(text, c.text) << c.name.toStdString();
        EXPECT_TRUE(IsChatRtf(text));
        // The closing \par adds no newline to the plain text, which is why the shown strings end
        // without one.
        EXPECT_EQ(platform::ReadChatRtf(text).plainText(), c.shown);
    }
}

TEST(ChatTexts, FixedFrameOfATranslation)
{
    // The line break at the end of the translation is dropped, while its quotes stay as they are.
    // Quotes are replaced only by EscapeRtfForPeerLine.
    EXPECT_EQ(BuildChatRtf("ann", "bonjour \"toi\"\r\n"),
              H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b ann: \x86 \\plain\\f2\\fs20\\cf1 bonjour \"toi\"\\par }");
    // Escaping makes "{\object}" arrive as visible characters instead of opening a group in the
    // reader.
    EXPECT_EQ(BuildChatRtf("ann", "{\\object}"),
              H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b ann: \x86 \\plain\\f2\\fs20\\cf1 \\{\\\\object\\}\\par }");
}

TEST(ChatTexts, SenderNameInsertion)
{
    // The inserted run sets its own font and bold, and the \plain already in the text after \pard
    // ends the bold again, so only "ann: " is bold and "hi" is not. With two paragraphs only the
    // first \pard gets the name.
    const struct {
        const char* name;
        QByteArray rtf;
        QString login;
        QByteArray expected;
    } cases[] = {
        {"after the first \\pard", H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0 hi\\par }", "ann",
         H + "\\deflang1033\\pard\\plain\\f2\\fs20\\b\\cf0 ann: \\plain\\f2\\fs20\\cf0 hi\\par }"},
        {"later paragraphs untouched", "{\\rtf1\\pard\\plain a\\par \\pard\\plain b\\par }", "bob",
         "{\\rtf1\\pard\\plain\\f2\\fs20\\b\\cf0 bob: \\plain a\\par \\pard\\plain b\\par }"},
        {"no \\pard: after the fifth character", "{\\rtf1 x}", "bob",
         "{\\rtfplain\\f2\\fs20\\b\\cf0 bob: f1 x}"},
        {"name escaped", "{\\rtf1\\pard\\plain x}", "a{b",
         "{\\rtf1\\pard\\plain\\f2\\fs20\\b\\cf0 a\\{b: \\plain x}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertSenderName(c.rtf, c.login), c.expected) << c.name;
}

TEST(ChatTexts, ExtractChatSender)
{
    // The name is read between "b\cf0" and the next colon, with its escapes undone, so the colon
    // in "hi: there" does no harm. In the last two rows the colon is absent or stands before the
    // marker, and the result is empty.
    const struct {
        QByteArray rtf;
        QString sender;
    } cases[] = {
        {InsertSenderName(H + "\\deflang1033\\pard\\plain\\f2\\fs20\\cf0 hi: there\\par }", "bob"), "bob"},
        {InsertSenderName("{\\rtf1\\pard\\plain x}", "a{b}\\c"), "a{b}\\c"},
        {InsertSenderName("{\\rtf1\\pard\\plain x}", QString("j") + QChar(0xF6) + "rg"), QString("j") + QChar(0xF6) + "rg"},
        {"{\\rtf1 no colon b\\cf0 x}", ""},
        {"{\\rtf1 a:b\\cf0 later}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractChatSender(c.rtf), c.sender) << c.rtf.toStdString();
    // A translated text has no "b\cf0": no usable name comes out of it.
    EXPECT_NE(ExtractChatSender(BuildChatRtf("ann", "x")), "ann");
}

TEST(ChatTexts, CloseKinds)
{
    EXPECT_EQ(ChatCloseKind("bob"), "chatclose");
    EXPECT_EQ(ChatCloseKind("bob*"), "conferenceleave");
    // This key ends in a star too, so the star alone does not decide between leaving a conference
    // and closing one.
    EXPECT_EQ(ChatCloseKind("Conference*"), "conferenceclose");
    EXPECT_EQ(ChatCloseKind("orvik:chatroom?x"), "chatclose");
}

TEST(ChatTexts, PeerLineEscapes)
{
    // A quote travels as the single byte EF and line breaks are dropped. The way back restores the
    // quotes but not the breaks, which carry no text in RTF because \par ends the paragraph. The
    // written escape \'ef is four plain characters, so neither direction touches it.
    const QByteArray rtf = "{\\rtf1 say \"hi\"\r\n\\par x\\'ef}";
    const QByteArray escaped = EscapeRtfForPeerLine(rtf);
    EXPECT_EQ(escaped, "{\\rtf1 say \xefhi\xef\\par x\\'ef}");
    EXPECT_EQ(UnescapeRtfFromPeerLine(escaped), "{\\rtf1 say \"hi\"\\par x\\'ef}");
    EXPECT_EQ(TrimRtf(" \r\n\t{\\rtf1 x} \r\n"), "{\\rtf1 x}");
}

TEST(Translation, RequestValuesAreEncodedInFull)
{
    // Values are encoded one byte per character in the Windows Latin code page: the e with acute
    // gives %E9 and the euro sign %80, where UTF-8 would give two and three bytes. Without the
    // encoding, the "&lp=" inside the second text would start another lp parameter and "#" would
    // cut the address short.
    const struct {
        QString text, lang, login;
        QString url;
    } cases[] = {
        {"hello world", "en_fr", "ann",
         "http://h:1/translate.asp?urltext=hello%20world&lp=en_fr&doit=417&userID=ann"},
        {"a&lp=xx#y%z=+?", "en_fr", "a&b",
         "http://h:1/translate.asp?urltext=a%26lp%3Dxx%23y%25z%3D%2B%3F&lp=en_fr&doit=417&userID=a%26b"},
        {QString("caf") + QChar(0xE9) + QChar(0x20AC) + "\r\n", "fr_en", "bob",
         "http://h:1/translate.asp?urltext=caf%E9%80%0D%0A&lp=fr_en&doit=417&userID=bob"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslationUrl("http://h:1", c.text, c.lang, "417", c.login), c.url);
}
