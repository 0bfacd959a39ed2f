// The parsers of what arrives from the network, without sockets.
#include "printers.h"
#include "request.h"

#include <gtest/gtest.h>

using namespace service;

TEST(PercentDecode, DecodesBytesAndLeavesEverythingElse)
{
    const struct {
        QByteArray in, out;
    } cases[] = {
        {"a%20b", "a b"},
        {"%B6%b6", "\xB6\xB6"},            // either case of hex digit, a byte not UTF-8
        {"caf\xE9", "caf\xE9"},            // raw bytes above 0x7F stay
        {"a+b", "a+b"},                    // a plus is a plus
        {"100%", "100%"},                  // a lone "%" stays
        {"50%-off", "50%-off"},            // "%" without two hex digits stays
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"%00", QByteArray(1, '\0')},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentDecode(c.in), c.out) << c.in.constData();
}

TEST(Query, SplitsPiecesAndFindsKeysWithoutCase)
{
    // Pieces are cut at the raw "&" before anything is decoded, so "b%26c" stays inside its value.
    // Decoding first would turn "c" into a key of its own.
    const Query q = Query::parse("Login=alice&password=1-2-&buddy=bob&&BUDDY=carol&flag&empty="
                                 "&message=a=b%26c&x%3Dy=1");
    EXPECT_EQ(q.value("login"), "alice");
    EXPECT_EQ(q.value("PASSWORD"), "1-2-");
    EXPECT_EQ(q.values("buddy"), (QList<QByteArray>{"bob", "carol"}));
    EXPECT_TRUE(q.has("flag"));
    // value() gives "" for a bare key, an empty value and an absent key alike; has() is what tells
    // them apart.
    EXPECT_EQ(q.value("flag"), "");
    EXPECT_TRUE(q.has("empty"));
    EXPECT_FALSE(q.has("missing"));
    EXPECT_EQ(q.value("missing"), "");
    EXPECT_EQ(q.value("message"), "a=b&c"); // split at the first "=" only
    EXPECT_EQ(q.value("x=y"), "1");         // keys are decoded too
    EXPECT_FALSE(q.has("logi"));            // no prefix matches
    EXPECT_EQ(Query::parse("").fields().size(), 0);
    // Empty pieces between "&" signs are dropped, not kept as fields with an empty key.
    EXPECT_EQ(Query::parse("&&&").fields().size(), 0);
}

TEST(RequestHead, FindsTheEndOfTheHead)
{
    // The result is the offset where the body starts: 14 + 2 bytes of request line, 7 + 2 of Host
    // and 2 for the blank line make 27.
    EXPECT_EQ(FindHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n\r\nbody"), 27);
    EXPECT_EQ(FindHeadEnd("GET / HTTP/1.0\n\n"), 16);
    // One line end does not close a head; -1 tells the caller that more bytes are needed.
    EXPECT_EQ(FindHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), -1);
    EXPECT_EQ(FindHeadEnd(""), -1);
}

TEST(RequestHead, ReadsRequestLineAndHeaders)
{
    const auto head = ParseRequestHead(
        "GET /notein.asp?to=bob&message=caf\xE9%20ok HTTP/1.1\r\nHost:  example:80 \r\n"
        "X-Empty:\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->path, "/notein.asp");
    // The query stays encoded while the path is decoded, because Query::parse does its own
    // splitting and decoding.
    EXPECT_EQ(head->rawQuery, "to=bob&message=caf\xE9%20ok");
    EXPECT_EQ(head->versionMinor, 1);
    EXPECT_EQ(head->header("host"), "example:80");
    EXPECT_EQ(head->header("x-empty"), "");

    const auto decoded = ParseRequestHead("HEAD /Images/a%20b.gif HTTP/1.0\r\n");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->path, "/Images/a b.gif");
    EXPECT_EQ(decoded->rawQuery, "");
    EXPECT_EQ(decoded->versionMinor, 0);

    // A client that forgot to escape a blank is still understood.
    const auto blank = ParseRequestHead("GET /a b?x=1 2 HTTP/1.1");
    // Only the outer blanks part the request line: the target here is "/a b?x=1 2".
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->path, "/a b");
    EXPECT_EQ(Query::parse(blank->rawQuery).value("x"), "1 2");
}

TEST(RequestHead, RefusesMalformedHeads)
{
    // The last entry exceeds kMaxHeadSize, so the parser itself must keep the limit, whatever its
    // caller has checked.
    const QByteArray cases[] = {
        "",
        "\r\n",
        "GET",
        "GET /",
        "GET / HTTP/2.0",
        "GET / http/1.1",
        "get / HTTP/1.1",
        "GET noslash HTTP/1.1",
        "GET http://host/ HTTP/1.1",
        "GET  HTTP/1.1",
        "GET /a\x01 HTTP/1.1",
        "GET /a\x7F HTTP/1.1",
        "GET /a\tb HTTP/1.1",
        "GET / HTTP/1.1\r\nNoColon\r\n",
        "GET / HTTP/1.1\r\n: empty name\r\n",
        "GET / HTTP/1.1\r\n\r:name of a control byte only\r\n",
        "GET / HTTP/1.1\r\n\v\f: name of blanks only\r\n",
        "GET / HTTP/1.1\r\nHost: a\r\n folded\r\n",
        "G3T / HTTP/1.1",
        QByteArray("GET /") + QByteArray(kMaxHeadSize, 'a') + " HTTP/1.1",
    };
    // Cutting to 60 bytes and percent-encoding keeps control bytes and the oversized entry
    // readable in a failure message.
    for (const QByteArray& c : cases)
        EXPECT_FALSE(ParseRequestHead(c)) << c.left(60).toPercentEncoding().constData();
}
