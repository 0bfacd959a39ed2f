/*
 * Gives a program its dialog font and message box title, and checks that the folder where the
 * suite's programs meet can be used; the answer, false only for a program that needs the others,
 * tells the caller whether to go on.
 */
#include "appsetup.h"

#include "messagebox.h"
#include "rendezvous.h"

#include <QApplication>

namespace platform {

namespace {
QString& StoredTitle()
{
    // Made on first use, so the title can be set or read at any time; until it is set it is empty.
    static QString title;
    return title;
}

QString MeetingFolderProblemText(const QString& caption, const QString& folder, const QString& reason,
                                 WithoutOthers without)
{
    const QString outcome = without == WithoutOthers::Ends
        ? QStringLiteral("%1 cannot start").arg(caption)
        : QStringLiteral("%1 runs on its own, where the suite's other programs cannot find it").arg(caption);
    // Both values go into one arg() call, which replaces in a single pass: a "%1" or "%3" within a
    // folder name stays as it is.
    return QStringLiteral("%1: the suite's programs meet in the folder\n%2\nwhich cannot be used: %3.\n\n"
                          "Remove what stands in its way, or name another folder of yours in "
                          "ORVIK_RUNTIME_DIR.")
        .arg(outcome, folder.isEmpty() ? QStringLiteral("(none)") : folder, reason);
}
} // namespace

QFont DialogFont()
{
    QFont font(DialogFontFamily);
    font.setPointSize(DialogFontPoints);
    return font;
}

void SetUpApplication()
{
    QApplication::setFont(DialogFont());
}

bool CheckMeetingFolder(const QString& caption, WithoutOthers without)
{
    QString reason;
    if (!RendezvousFolder(&reason).isEmpty())
        return true;
    MessageBox(MeetingFolderProblemText(caption, RendezvousFolderPath(), reason, without), caption,
               without == WithoutOthers::Ends ? BoxKind::Error : BoxKind::Warning, BoxButtons::Ok);
    return without == WithoutOthers::CarriesOn;
}

void SetApplicationTitle(const QString& title)
{
    StoredTitle() = title;
}

QString ApplicationTitle()
{
    return StoredTitle();
}

} // namespace platform
