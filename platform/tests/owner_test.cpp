#include "owner.h"

#include "printers.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(RegisteredOwner, TheNameIsTheCommentUpToItsFirstComma)
{
    const struct {
        QByteArray comment;
        QString name;
    } cases[] = {
        {"", ""},
        {"Ann Lee", "Ann Lee"},
        {"Ann Lee,Room 4,555-1234,,", "Ann Lee"},
        {",Room 4", ""},
        {"Kim", "Kim"},
        {"J\xC3\xB6rg M\xC3\xBCller,,,", "J\u00F6rg M\u00FCller"}, // the system's own UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnerFromComment(c.comment), c.name) << c.comment.constData();
}

TEST(RegisteredOwner, AnInstalledSourceAnswersUntilItIsTakenAway)
{
    const OwnerSource before = SetOwnerSource([] { return QStringLiteral("Test Owner"); });
    EXPECT_EQ(RegisteredOwner(), "Test Owner");
    const OwnerSource mine = SetOwnerSource(before);
    ASSERT_TRUE(bool(mine));
    EXPECT_EQ(mine(), "Test Owner");
    // Without a source the answer comes from the user database, never from the last source.
    EXPECT_NE(RegisteredOwner(), "Test Owner");
}
