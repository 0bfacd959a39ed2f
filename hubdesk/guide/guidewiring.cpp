/*
 * Ties the main window, the buddy view and the eNote code to the Guide and the Create wizard
 * through signals, callbacks and hooks set once in CreateGuide, which needs the window's frCanvas1
 * and Link to exist already. The remaining functions reach the Guide through the shared pointer
 * Form5 and do nothing while it is null.
 */
#include "guidewiring.h"

#include "guide.h"
#include "guidestore.h"
#include "newchannel.h"

#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "mainwindow/mainwindow.h"
#include "notes/enotes.h"
#include "reminders/reminderwiring.h"

#include <QPointer>
#include <QTimer>

namespace hubdesk {

void CreateGuide(TForm1* mainWindow)
{
    QObject::connect(mainWindow, &TForm1::searchRequested, mainWindow,
                     [](const QString& text, const QString& engine) {
                         // The text is tried as a keyword first; a web search runs when
                         // OpenKeywordChannel answers false.
                         if (!OpenKeywordChannel(text))
                             RunSearch(text, engine);
                     });
    BuddyExtensions& view = mainWindow->frCanvas1->extensions();
    view.CloseGuide = [] { CloseGuide(); };
    BuddyModel* model = &mainWindow->Link->Model();
    QObject::connect(mainWindow, &TForm1::createChannelRequested, mainWindow,
                     [mainWindow, model](const QString& url, const QString& name) {
                         RunCreateWizard(model, mainWindow, url, name);
                     });
    view.OpenCreateWizard = [model](const QString& name, const QString& email) {
        RunCreateBuddyWizard(model, name, email);
    };

    auto* guide = new TForm5(mainWindow);
    // The pointer turns null once the main window is destroyed, so a hook called after that does
    // nothing instead of using a dead window.
    QPointer<TForm1> window(mainWindow);
    guide->hooks().ShowSetup = [window] {
        if (window)
            window->ShowSetup();
    };
    guide->hooks().HeartbeatRunning = [window] { return window && window->Timer2->isActive(); };
    WireReminderGuideHooks(guide->hooks());
    guide->hooks().ShowENote = [](const QString& from, const QString& link, const QString& text) {
        ShowENote(from, link, text);
    };
    // The two signatures order their strings differently: the file name arrives second here but
    // goes last to AddENoteToGuide. All are QString, so the compiler would not notice a swap.
    SetAddENoteToGuide([](const QString& from, const QString& fileName, const QString& date,
                          const QString& linkField, const QString& message) {
        AddENoteToGuide(from, date, message, linkField, fileName);
    });
    guide->CreateWizard = [window](const QString& url, const QString& name) {
        if (window)
            RunCreateWizard(&window->Link->Model(), window, url, name);
    };
}

void BuildGuide()
{
    if (Form5)
        Form5->BuildGuideTree();
}

void ToggleGuide()
{
    if (Form5)
        Form5->ToggleGuide();
}

void AddBrowserPageToWizard()
{
    if (Form5)
        Form5->AddBrowserPage(0);
}

void CloseGuideUnlessLocked()
{
    if (Form5 && !Form5->Locked())
        Form5->close();
}

void CloseGuide()
{
    if (Form5 && Form5->isVisible())
        Form5->close();
}

void FreeGuide()
{
    if (!Form5)
        return;
    TForm5* guide = Form5;
    // Cleared before the close, so that code running during close() or the delete finds no Guide
    // through these functions.
    Form5 = nullptr;
    guide->close();
    delete guide;
}

} // namespace hubdesk
