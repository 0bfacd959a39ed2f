/*
 * Runs OpenUrl and OpenPath against a ShellRecorder and compares both the returned answer and what
 * the recorder was handed. The URL test tries a table of addresses under both uses, and the path
 * test uses a temporary directory so that one path surely exists. Each test also checks that
 * nothing arrived as the other kind of request.
 */
#include "shellopen.h"

#include "printers.h"
#include "recorders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

TEST(ShellOpen, OpensOnlyTheSchemesTheUseAllows)
{
    struct Case {
        const char* url;
        bool link;
        bool mail;
    };
    const Case cases[] = {
        {"http://www.example.com/a?b=c", true, true},
        {"HTTPS://example.com/", true, true},
        {"mailto:someone@example.com", false, true},
        {"MAILTO:someone@example.com?subject=hi", false, true},
        {"mailto:", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"orvik:Chat?x", false, false},
        {"ftp://example.com/", false, false},
        {"/usr/bin/xterm", false, false},
        {"www.example.com", false, false},
        {"http://", false, false},
        {"", false, false},
    };
    ShellRecorder recorder;
    QStringList expected;
    // Link is tried before Mail on each row, so an http address is expected twice running and a
    // mailto address once. A refused row must add nothing to the recorder.
    for (const Case& c : cases) {
        EXPECT_EQ(OpenUrl(c.url, UrlUse::Link), c.link) << c.url;
        EXPECT_EQ(OpenUrl(c.url, UrlUse::Mail), c.mail) << c.url;
        if (c.link)
            expected << c.url;
        if (c.mail)
            expected << c.url;
    }
    EXPECT_EQ(recorder.urls(), expected);
    EXPECT_TRUE(recorder.paths().isEmpty());

    // The desktop's answer is the caller's.
    recorder.setResult(false);
    EXPECT_FALSE(OpenUrl("http://example.com/", UrlUse::Link));
}

TEST(ShellOpen, OpensExistingPathsOnly)
{
    QTemporaryDir dir;
    ShellRecorder recorder;
    EXPECT_TRUE(OpenPath(dir.path()));
    EXPECT_FALSE(OpenPath(dir.filePath("missing.txt")));
    EXPECT_FALSE(OpenPath(QString()));
    EXPECT_EQ(recorder.paths(), QStringList{dir.path()});
    EXPECT_EQ(recorder.opened(), QStringList{dir.path()});
    EXPECT_TRUE(recorder.urls().isEmpty());
}
