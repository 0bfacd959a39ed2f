/*
 * Runs one table of names through both name rules and prints the name when a result differs.
 */
#include "buddyname.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace hubdesk;

namespace {

// A name valid for a user is also safe as a file name in this table, but not the reverse: "ann
// smith" and "a:b" are safe yet not valid. Names that fail both are empty, made of dots alone, or
// hold a slash, a backslash or a control character.
TEST(BuddyNameRule, UserNamesAndSafeFileNames)
{
    struct Case {
        QString name;
        bool valid; // IsValidUserName
        bool safe;  // IsSafeFileName
    } cases[] = {
        {"ann", true, true},
        {"Ann_01", true, true},
        {"_work", true, true},
        {"J\u00F6rg", true, true},
        {"a.b", true, true},
        {".ann", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", false, false},
        {"../evil", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"..\\..\\x", false, false},
        {QString("a") + QChar(0) + "b", false, false},
        {"a\tb", false, false},
        {"a\nb", false, false},
        {"a\x7f", false, false},
        {" ", false, true},
        {"ann smith", false, true},
        {" ann", false, true},
        {"a:b", false, true},
        {"a*b", false, true},
        {"a?b", false, true},
        {"a\"b", false, true},
        {"a'b", false, true},
        {"a<b", false, true},
        {"a>b", false, true},
        {"a|b", false, true},
        {"a=b", false, true},
        {"ann,bob", false, true},
    };
    // Both rules are checked for each row, so a change to one shows its effect beside the other.
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUserName(c.name), c.valid) << c.name.toStdString();
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name.toStdString();
    }
}

} // namespace
