#pragma once
// The two versions of News.ini that the news kill writer saves in turn, and its test knows.
#include "common/newsparse.h"

namespace hubdesk::newstest {

inline QList<NewsSection> NewsKillVersion(int version)
{
    QList<NewsSection> sections;
    for (const char* name : {"World News", "Technology", "Sports"}) {
        NewsSection section{QString::fromLatin1(name), {}};
        for (int i = 0; i < 200; ++i)
            section.values << QStringLiteral("Headline %1 of version %2").arg(i).arg(version) + QChar(0xB6)
                    + QStringLiteral("http://news.test/%1/%2.htm").arg(version).arg(i);
        sections << section;
    }
    return sections;
}

} // namespace hubdesk::newstest
