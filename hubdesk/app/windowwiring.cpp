#include "windowwiring.h"

#include "awaywiring.h"
#include "pluginwiring.h"
#include "reminderwiring.h"

#include "alerts/alerts.h"
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "chat/chatroom.h"
#include "chat/chatwindows.h"
#include "dialogs/about.h"
#include "dialogs/setup.h"
#include "guide/guide.h"
#include "guide/guidesession.h"
#include "guide/guidestore.h"
#include "guide/newchannel.h"
#include "mainwindow/heartbeat.h"
#include "mainwindow/mainwindow.h"
#include "news/news.h"
#include "news/searchbar.h"
#include "news/ticker.h"
#include "notes/enotes.h"
#include "reminders/reminderedit.h"
#include "reminders/tasks.h"
#include "requests/presencewindows.h"
#include "requests/requestdialog.h"
#include "services/mailcheck.h"
#include "services/mailhooks.h"
#include "services/onlinemail.h"
#include "services/portalmenu.h"
#include "services/skinpackages.h"
#include "services/sponsers.h"
#include "session/login.h"
#include "session/mainwindowview.h"
#include "transfer/filetransfer.h"

#include "ansi.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace hubdesk {
namespace {

// The buddy view's and the peer link's entries into eNotes, chats, requests and file transfer.
void WireBuddyView(TForm1* window)
{
    BuddyView* view = window->frCanvas1;
    // eNotes: a note to a buddy, or to every member of a group of that name.
    view->extensions().ComposeENote = [window](const QString& to, QPoint, const QString& text, const QString& link) {
        ComposeENote(window->Link->Model().FindBuddy(to), to, link, text);
    };
    window->Link->Extensions().storeENote = [](const QString& sender, const QByteArray& a, const QByteArray& b) {
        StoreENote(sender, orvik::Ansi::decode(a), orvik::Ansi::decode(b));
    };
    // The chat windows: the buddy menu's "&Chat" and the peer link's chat words.
    view->extensions().OpenChatWindow = [](const QString& name, const QString& text) {
        OpenChatWindow(name, orvik::Ansi::encode(text));
    };
    ConnectChatWindows(window, *window->Link);
    ChatRoom::InstallHooks();
    ConnectRequestDialogs(window, *window->Link);
    // File transfer: "&Send File", dropped files, the open offers and the sending window.
    const QPointer<TForm1> owner(window);
    ConnectFileTransfer(*window->Link, [owner](const QString& text) {
        if (owner && owner->ChnName)
            owner->ChnName->setText(text);
    });
    view->extensions().SendFileRequest = [owner](const QString& name) { SendFile1Click(owner, name); };
    QObject::connect(window, &TForm1::fileOfferRequested, window,
                     [](const QString& path, const QString& buddy) { SendFileRequest(buddy, path); });
    // An accepted offer opens the receiving window on the connection the offer came on.
    RequestDialogHooks().openFileReceiveWindow = ReceiveAcceptedOffer;
}

// The session's lists, the eNote fetch, the mail check's calls, the quick tips and the mail
// alert's "Read Mail" as the mail button.
void WireSessionParts(TForm1* window)
{
    SentOfflineNotes.clear();
    StartReminders();
    // The fetch a log-in ends with and the one the check button starts are one.
    const auto fetchENotes = [] { FetchENotes(); };
    SetFetchENotesHook(fetchENotes);
    MailHooks().FetchENotes = fetchENotes;
    MailHooks().RunSearch = [](const QString& query, const QString& engine) { RunSearch(query, engine); };
    MailHooks().ShowMailAlert = [] { ShowMailAlert(); };
    QObject::connect(window, &TForm1::quickTipRequested, window, [](const QString& key) { ShowQuickTip(key); });
    window->frCanvas1->extensions().ShowQuickTip = [](const QString& key) { ShowQuickTip(key); };
    SetReadMailHook([owner = QPointer<TForm1>(window)] {
        if (owner)
            owner->EmailClick();
    });
    // A skin package installed while the window exists reloads its skin.
    SetSkinReloadHook([] {
        if (Form1)
            Form1->LoadSkin();
    });
}

// What the window's commands and its session's end ask of the capabilities, and the skin
// buttons that belong to them.
void WireCommands(TForm1* window)
{
    MainWindowHooks& hooks = window->hooks();
    hooks.showing = [] { TrimOldNewsFile(); };
    hooks.openOnlineMail = [](const QString& client) { OpenOnlineMail(client); };
    hooks.runSetup = [] {
        TSetup setup;
        setup.exec();
    };
    hooks.showAbout = [] { Tabout::ShowAbout(); };
    // The sliding banner Tsponsers, owned by the window; the window active before stays so.
    hooks.showSponsorBanner = [window] { ShowSponsorBanner(window); };
    hooks.tickerStep = [](int direction) { TickerStep(direction); };
    WireAwayDialog(hooks);
    hooks.clearChatWindows = [] { ChatWindows().Clear(); };
    hooks.endingSession = [window] {
        StopMailCheck();
        StopNewsUpdate();
        // Request dialogs closed unanswered, the away-message dialog and pop-up freed, the
        // strip closed.
        ClosePresenceWindows(window->frCanvas1, window->Link);
        DisposeTicker();
        CloseSearchBar();
    };
    hooks.buddiesFreed = [] { FreeGuide(); };
    hooks.sessionClosed = [] {
        // An offer of this session must not start a transfer in the next one.
        OpenOffers().clear();
        FreeReminders();
    };

    const auto release = [window](const char* name, std::function<void(Qt::MouseButton)> action) {
        window->SkinButtons.SetReleaseAction(QLatin1String(name), std::move(action));
    };
    release("button.add", [](Qt::MouseButton) { AddBrowserPageToWizard(); });
    release("button.conf", [](Qt::MouseButton) {
        CloseGuideUnlessLocked();
        // The user's own conference opens, or a warning while one is open.
        OpenOwnConference();
    });
    release("button.portal", [window](Qt::MouseButton) { ShowPortalMenu(window); });
    release("button.find", [window](Qt::MouseButton) { ToggleSearchBar(window, window->filter->text()); });
    release("button.check", [](Qt::MouseButton) {
        if (MailHooks().FetchENotes)
            MailHooks().FetchENotes();
        StartMailCheck(true);
    });
    release("button.guide", [](Qt::MouseButton) { ToggleGuide(); });
    release("button.remind", [](Qt::MouseButton) { OpenReminderEditor(QString()); });
}

// The heartbeat's later jobs: the mail check, the reminders and the news.
void WireHeartbeatJobs(TForm1* window)
{
    HeartbeatHooks& hooks = window->Beat->Hooks();
    hooks.startMailCheck = [](bool manual) { StartMailCheck(manual); };
    hooks.checkReminders = [] { CheckReminders(); };
    hooks.newsUpdateDue = [] { return NewsUpdateDue(); };
    hooks.startAutoNewsUpdate = [] { StartAutoNewsUpdate(); };
}

} // namespace

TForm1* CreateMainWindow(QWidget* owner)
{
    auto* window = new TForm1(owner);
    WireBuddyView(window);
    WireSessionParts(window);
    WireCommands(window);
    WireHeartbeatJobs(window);
    WirePluginHost(window);
    return window;
}

void CreateGuide(TForm1* mainWindow)
{
    QObject::connect(mainWindow, &TForm1::searchRequested, mainWindow,
                     [](const QString& text, const QString& engine) {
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
    SetAddENoteToGuide([](const QString& from, const QString& fileName, const QString& date,
                          const QString& linkField, const QString& message) {
        AddENoteToGuide(from, date, message, linkField, fileName);
    });
    guide->CreateWizard = [window](const QString& url, const QString& name) {
        if (window)
            RunCreateWizard(&window->Link->Model(), window, url, name);
    };
}

void CreatePresenceWindows(TForm1* mainWindow)
{
    const QPointer<TForm1> window(mainWindow);
    PresenceWindowsPlace place;
    place.owner = mainWindow;
    place.buddyPanel = mainWindow->Panel2;
    place.view = mainWindow->frCanvas1;
    place.link = mainWindow->Link;
    place.drawAwayButton = [window](bool down) {
        if (window)
            window->DrawAwayButton(down);
    };
    CreatePresenceWindows(place);
}

void CreateNewsAndTicker(TForm1* mainWindow)
{
    NewsHooks& hooks = NewsExtensions();
    QPointer<TForm1> window(mainWindow);
    hooks.MainWindowExists = [window] { return !window.isNull(); };
    hooks.SetChannelCaption = [](const QString& caption) {
        if (MainWindowView* view = Form1View())
            view->SetChannelName(caption);
    };
    hooks.SetNewsSources = [](const QStringList& names) {
        if (Form5)
            Form5->SetNewsSources(names);
    };
    hooks.ReloadTicker = [] { ReloadTicker(); };
    hooks.NotifyLocalListeners = [](const QString& line) { NotifyLocalListeners(line); };
    hooks.ShowNewsAlert = [](const QStringList& alertLines) { ShowNewsAlert(alertLines); };
    if (Form5)
        Form5->hooks().LoadNewsSources = [] { LoadNewsSources(); };
    CreateTicker(mainWindow->PaintBox1);
}

} // namespace hubdesk
