#include "entry.h"

#include "sessionwiring.h"
#include "signon.h"

#include "skin/skininfo.h"
#include "skin/skininstall.h"

#include "appsetup.h"
#include "folders.h"
#include "fontwarmup.h"
#include "messagebox.h"
#include "picturefile.h"
#include "rendezvous.h"
#include "titles.h"

#include <QApplication>
#include <QIcon>
#include <QGuiApplication>
#include <QScreen>

namespace hubdesk {

QString UpdateInProgressText()
{
    const QString title = orvik::ClientTitle;
    return QStringLiteral("\r") + title.left(5) + QStringLiteral(" update is in progress, cannot start ")
           + title + QStringLiteral(".");
}

namespace {

// Puts a running main window back at its home place: 20 pixels from the right screen edge,
// vertically centred.
void MoveHome(const platform::WindowRef& target)
{
    // Only a window with a widget answers; the hidden application window is not moved.
    const std::optional<QSize> size = platform::WindowClientSize(target, 2000);
    if (!size || size->isEmpty())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize area = screen->geometry().size();
    platform::MoveWindowTo(target, area.width() - size->width() - 20,
                           area.height() / 2 - size->height() / 2);
}

} // namespace

StartOutcome HandOverOrContinue(const QString& firstArgument)
{
    if (platform::FindWindow(orvik::UpdaterTitle)) {
        platform::MessageBox(UpdateInProgressText(), orvik::ClientTitle,
                             platform::BoxKind::Warning, platform::BoxButtons::Ok);
        return StartOutcome::UpdateInProgress;
    }

    std::optional<platform::WindowRef> target = platform::FindWindow(orvik::SignOnTitle);
    if (!target) {
        target = platform::FindWindow(orvik::ClientTitle);
        if (target)
            MoveHome(*target);
    }
    if (!target)
        return StartOutcome::FirstInstance;

    if (firstArgument.isEmpty()) {
        platform::BringWindowToFront(*target);
        return StartOutcome::BroughtToFront;
    }
    const QString text = firstArgument.left(platform::MaxHandOverText);
    platform::PostMessage(*target, platform::WM_USER_NOTIFY, 0, HandOverAtom, text);
    return StartOutcome::HandedOver;
}

int RunHubdesk(int argc, char** argv)
{
    platform::FontConfigWarmup fonts;
    QApplication app(argc, argv);
    fonts.finish();
    platform::SetUpApplication();
    QApplication::setApplicationName(QStringLiteral("hubdesk"));
    // The program lives on without a visible window between the sign-on window and the main
    // window, and while a message box is its only window.
    QApplication::setQuitOnLastWindowClosed(false);
    // From a picture, not a file name: an icon made from a file asks every image plug-in about it.
    QApplication::setWindowIcon(QIcon(platform::LoadPicture(orvik::FindIgnoringCase(
        orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("assets/images/orvik.png"))))));

    // Without the meeting folder no tray agent could tell the client its connection is up, and
    // a second start could not find this one: it ends, with a box that says why.
    if (!platform::CheckMeetingFolder(orvik::ClientTitle, platform::WithoutOthers::Ends))
        return 1;
    const QStringList arguments = QCoreApplication::arguments();
    const QString firstArgument = arguments.size() > 1 ? arguments.at(1) : QString();
    if (HandOverOrContinue(firstArgument) != StartOutcome::FirstInstance)
        return 0;

    // The hidden application window bears the program's title from the start. It acts on no
    // message, but a close message to it ends the program as it would on Windows.
    platform::WindowEndpoint applicationWindow(orvik::ClientTitle,
                                               platform::RankApplicationWindow);

    // A skin install killed in the middle left its staging folder beside the skin folder,
    // maybe with the active skin set aside in it: that skin comes back, the rest goes.
    RecoverSkinInstalls(ActiveSkinFolder());

    // Everything the session causes above itself is connected before it can start.
    WireSessionHooks();
    TSignon signon;
    Signon = &signon;
    QObject::connect(&applicationWindow, &platform::WindowEndpoint::closeRequested, &signon,
                     &QWidget::close);
    signon.show();
    const int result = QApplication::exec();
    Signon = nullptr;
    return result;
}

} // namespace hubdesk
