#include "entry.h"

#include "unit1.h"
#include "unit2.h"

#include "appsetup.h"
#include "rendezvous.h"

#include <QApplication>
#include <QFileInfo>

namespace cardbox {

bool BringRunningBookToFront()
{
    const std::optional<platform::WindowRef> book = platform::FindWindow(BookTitle);
    if (!book)
        return false;
    platform::BringWindowToFront(*book);
    return true;
}

QString EditorPathFor(const QString& argument)
{
    if (argument == QLatin1String("/new"))
        return {};
    // A bare name would otherwise be looked for in the Windows folder, as settings files are.
    return QFileInfo(argument).absoluteFilePath();
}

int RunCardbox(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetUpApplication();
    QApplication::setApplicationName(QStringLiteral("cardbox"));
    const QStringList arguments = QCoreApplication::arguments();
    const QString first = arguments.value(1);
    if (!first.isEmpty()) {
        TForm2 editor;
        editor.CardPath = EditorPathFor(first);
        editor.EditorMode = first == QLatin1String("/new") ? ModeNew : ModeView;
        editor.exec();
        return 0;
    }
    // Without the meeting folder a second book window cannot be kept away; the book works.
    platform::CheckMeetingFolder(BookTitle, platform::WithoutOthers::CarriesOn);
    // One book window: a second start shows the first one and ends.
    if (BringRunningBookToFront())
        return 0;
    platform::SetApplicationTitle(BookTitle);
    TForm1 form;
    form.show();
    return QApplication::exec();
}

} // namespace cardbox
