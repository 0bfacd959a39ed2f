/*
 * Fills a given popup menu with the buddy entries and carries out what each one does. A right
 * click in the view reaches Popup, which places the menu; as it opens, the choice is stored and
 * the entries are enabled for it. The handlers then act on the shared SelectedBuddy, either
 * through the view's model or through function hooks that may be left empty, in which case the
 * click does nothing. The free functions in front serve the link entry: they find a page address
 * through a replaceable source or prompt, or through a dialog.
 */
#include "buddymenu.h"

#include "buddydialogs.h"
#include "buddymodel.h"
#include "buddyview.h"

#include "session/sessionstate.h"

#include "folders.h"
#include "messagebox.h"
#include "titles.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace hubdesk {
namespace {

// Holds the one installed source. As a static inside the function it is built on first use, so it
// can be set or read at any point of start-up.
BrowserPageSource& browserPageSource()
{
    static BrowserPageSource source;
    return source;
}

LinkPrompt& linkPrompt()
{
    static LinkPrompt prompt;
    return prompt;
}

// Runs a modal dialog and returns the accepted address trimmed, or a null text on Cancel. Because
// OK is enabled only for a web link, an accepted answer is never empty, and the caller can tell it
// from a cancel.
QString askInDialog(QWidget* parent, const QString& suggestion)
{
    // On the stack and parent of the widgets made below, so they are all freed on return. The text
    // must therefore be read before the function ends.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Send Link"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("&Address of the web page to send:"), &dialog);
    auto* edit = new QLineEdit(suggestion, &dialog);
    edit->setMinimumWidth(320);
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    const auto check = [ok, edit] { ok->setEnabled(IsWebLink(edit->text())); };
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The initial text was set before the signal was connected, so OK gets its first state here.
    // An empty suggestion starts with OK disabled.
    check();
    edit->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return edit->text().trimmed();
}

} // namespace

QString GetBrowserPage()
{
    const BrowserPageSource& source = browserPageSource();
    return source ? source() : QString();
}

// Returns the source it replaces so that the caller can put it back later. An empty function
// switches back to no source.
BrowserPageSource SetBrowserPageSource(BrowserPageSource source)
{
    // The old value is moved out first, since both lines work on the same object.
    BrowserPageSource previous = std::move(browserPageSource());
    browserPageSource() = std::move(source);
    return previous;
}

// Splits at the first quote followed by a comma, so a later one stays part of the title. For
// "abc","Home" p is 4: the url is the 3 characters from index 1, and the rest from index 7 is Home
// with its closing quote, which chop removes. Both outputs are cleared first, so a text without
// the mark leaves them empty.
void ParseBrowserPage(const QString& page, QString* url, QString* title)
{
    url->clear();
    title->clear();
    const qsizetype p = page.indexOf(QLatin1String("\","));
    if (p < 0)
        return;
    // "url","title": the url between the first two quotes, the title after the third quote
    // less the closing one.
    *url = p >= 1 ? page.mid(1, p - 1).trimmed() : QString();
    QString rest = page.mid(p + 3);
    rest.chop(1);
    *title = rest.trimmed();
    if (*title == *url)
        title->clear();
}

// Surrounding blanks are ignored, upper case in the scheme is allowed, and a host is required. A
// bare host name without a scheme is refused, as is a mail address.
bool IsWebLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// An installed prompt replaces the dialog completely, and its answer is passed on without the
// IsWebLink check that the dialog makes.
QString AskForLink(QWidget* parent, const QString& suggestion)
{
    if (const LinkPrompt& prompt = linkPrompt())
        return prompt(parent, suggestion);
    return askInDialog(parent, suggestion);
}

LinkPrompt SetLinkPrompt(LinkPrompt prompt)
{
    LinkPrompt previous = std::move(linkPrompt());
    linkPrompt() = std::move(prompt);
    return previous;
}

// The menu is also the QObject parent, so this object is deleted with it and must not be deleted
// separately while the menu lives.
BuddyMenu::BuddyMenu(QMenu* menu, BuddyView* view)
    : QObject(menu)
    , PopupMenu2(menu)
    , m_view(view)
{
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // Two separators stand before Help, as the menu was drawn.
    PopupMenu2->setSeparatorsCollapsible(false);
    // Makes one entry and connects it to its handler. Entries that need a chosen buddy are created
    // disabled and stay so until UpdateBuddyMenu first runs; the others start enabled.
    const auto item = [this](const char* name, const char* caption, bool enabled, void (BuddyMenu::*click)()) {
        QAction* action = PopupMenu2->addAction(QString::fromUtf8(caption));
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, click);
        return action;
    };
    Chat1 = item("Chat1", "&Chat", false, &BuddyMenu::Chat1Click);
    Enote1 = item("Enote1", "Send e&Note", false, &BuddyMenu::Enote1Click);
    SendURL = item("SendURL", "Send &Link", false, &BuddyMenu::SendURLClick);
    Email1 = item("Email1", "Send &Mail", false, &BuddyMenu::Email1Click);
    SendFile1 = item("SendFile1", "&Send File", false, &BuddyMenu::SendFile1Click);
    Properties1 = item("Properties1", "&Properties", true, &BuddyMenu::Properties1Click);
    PopupMenu2->addSeparator();
    New1 = item("New1", "Tell a &Friend", true, &BuddyMenu::New1Click);
    PopupMenu2->addSeparator();
    Blocked = item("Blocked", "Bloc&k", false, &BuddyMenu::BlockedClick);
    Blocked->setCheckable(true);
    PopupMenu2->addSeparator();
    Delete1 = item("Delete1", "&Delete", false, &BuddyMenu::Delete1Click);
    PopupMenu2->addSeparator();
    PopupMenu2->addSeparator();
    Help1 = item("Help1", "&Help", true, &BuddyMenu::Help1Click);
    Help1->setShortcut(QKeySequence(Qt::Key_F1));
    PopupMenu2->addSeparator();
    About1 = item("About1", "Abo&ut...", true, &BuddyMenu::About1Click);

    // Bound to the menu's own signal, so the entries are brought up to date however the menu is
    // opened, and before it appears.
    connect(PopupMenu2, &QMenu::aboutToShow, this, &BuddyMenu::PopupMenu2Popup);
    connect(m_view, &BuddyView::menuRequested, this, &BuddyMenu::Popup);
    // The double click does not pass through the menu entry, so its enabled state has no say here
    // and the handler checks the selection itself.
    connect(m_view, &BuddyView::sendENoteRequested, this, &BuddyMenu::Enote1Click);
}

// Asked of the view on each use instead of being kept, so there is one holder of the model.
BuddyModel& BuddyMenu::model() const
{
    return m_view->model();
}

BuddyExtensions& BuddyMenu::extensions() const
{
    return m_view->extensions();
}

void BuddyMenu::Popup(QPoint globalPos)
{
    // The place is made for a menu of BuddyMenuWidth pixels ending at the main window's left
    // edge; a wider menu moves left by the difference instead of covering the main window.
    const int wider = PopupMenu2->sizeHint().width() - BuddyMenuWidth;
    // A menu 30 pixels too wide moves 30 to the left; a narrower one stays where it was asked for.
    if (wider > 0)
        globalPos.rx() -= wider;
    PopupMenu2->popup(globalPos);
}

// Without a chosen buddy an empty name is stored, which overwrites the last remembered one, and
// the buddy entries are switched off.
void BuddyMenu::PopupMenu2Popup()
{
    if (!SelectedBuddy) {
        model().RememberSelectedBuddy(QString());
        UpdateBuddyMenu(QString());
        return;
    }
    if (AwayHintPopup* hint = extensions().AwayHint)
        hint->Cancel();
    const QString name = SelectedBuddy->Name;
    model().RememberSelectedBuddy(name);
    UpdateBuddyMenu(name);
}

// Chat and file need the buddy online and not away. Link, mail and note need only the Internet
// connection, so they also work for an offline buddy. Block and delete need neither.
void BuddyMenu::UpdateBuddyMenu(const QString& name)
{
    if (m_view->SelectedBuddyName.isEmpty() || name.isEmpty() || !LoggedIn) {
        // Properties is not in this list and stays enabled. The check mark is still refreshed from
        // the contact file if there is a buddy, so a disabled Blocked entry shows his true state.
        for (QAction* action : {Delete1, Chat1, SendFile1, Email1, Enote1, SendURL, Blocked})
            action->setEnabled(false);
        if (SelectedBuddy)
            Blocked->setChecked(model().ReadBlocked(SelectedBuddy->Name));
        m_view->ShowBuddyView(BuddyScrollTop);
        return;
    }
    const bool online = SelectedBuddy && SelectedBuddy->Online;
    Chat1->setEnabled(online);
    SendFile1->setEnabled(online);
    Blocked->setEnabled(true);
    Blocked->setChecked(model().ReadBlocked(name));
    Properties1->setEnabled(true);
    SendURL->setEnabled(Connected);
    Email1->setEnabled(Connected);
    Enote1->setEnabled(Connected);
    Delete1->setEnabled(true);
    // Comes after the online test because an away buddy is still online; it takes back what was
    // enabled above.
    if (SelectedBuddy && SelectedBuddy->Away) {
        SendFile1->setEnabled(false);
        Chat1->setEnabled(false);
    }
}

void BuddyMenu::Chat1Click()
{
    if (!SelectedBuddy)
        return;
    const QString name = SelectedBuddy->Name;
    // Override cursors are stacked, so this needs exactly one matching restore on the way out.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Extension point (chat window): OpenChatWindow(name, no text).
    if (extensions().OpenChatWindow)
        extensions().OpenChatWindow(name, QString());
    QGuiApplication::restoreOverrideCursor();
}

void BuddyMenu::Enote1Click()
{
    if (!SelectedBuddy)
        return;
    // Extension point (note window): ComposeENote near the pointer, without text or link.
    if (extensions().ComposeENote)
        extensions().ComposeENote(SelectedBuddy->Name, QCursor::pos(), QString(), QString());
}

// Takes the page from the browser source if it answers, else from the user, and hands title and
// url to the note hook.
void BuddyMenu::SendURLClick()
{
    if (!SelectedBuddy)
        return;
    // A copy, because the address dialog below runs its own event loop, during which the list may
    // change and the record be freed.
    const QString name = SelectedBuddy->Name;
    QString url;
    QString title;
    const QString page = GetBrowserPage();
    if (!page.isEmpty()) {
        ParseBrowserPage(page, &url, &title);
    } else {
        // No browser to ask: the user names the page, offered from the clipboard.
        const QString clip = QGuiApplication::clipboard()->text().trimmed();
        const QString link = AskForLink(m_view->window(), IsWebLink(clip) ? clip : QString());
        // Null means cancelled and ends quietly. An empty text that is not null goes on to the
        // warning below.
        if (link.isNull())
            return;
        url = link.trimmed();
    }
    if (!url.isEmpty()) {
        // Extension point (note window): ComposeENote with the title as text and the url as link.
        if (extensions().ComposeENote)
            extensions().ComposeENote(name, QCursor::pos(), title, url);
        return;
    }
    // Reached when no url came out, for instance from a browser answer that ParseBrowserPage could
    // not split.
    PlaySoundNo(6);
    platform::MessageBox(
        QStringLiteral("\rThis feature works with your Web browser. Please open Browser, then retry."),
        orvik::ClientTitle, platform::BoxKind::Warning, platform::BoxButtons::Ok);
}

void BuddyMenu::Email1Click()
{
    if (SelectedBuddy)
        model().EmailBuddy(SelectedBuddy->Name);
}

void BuddyMenu::SendFile1Click()
{
    if (!SelectedBuddy)
        return;
    // Extension point (file transfer): the file-send request to the chosen buddy.
    if (extensions().SendFileRequest)
        extensions().SendFileRequest(SelectedBuddy->Name);
}

// A group has its own dialog, after which the list is updated from the files without a fresh load,
// so online states are kept. Any other case, even no selection, opens the buddy dialog.
void BuddyMenu::Properties1Click()
{
    if (SelectedBuddy && SelectedBuddy->IsGroup) {
        const QString name = SelectedBuddy->Name;
        ShowGroupDialog(m_view->window(), model(), name);
        // The dialog writes only the contact file.
        model().LoadBuddies(false);
        m_view->RefreshBuddyList();
        return;
    }
    ShowBuddyPropertiesDialog(model(), extensions().CloseGuide);
}

// The path is quoted because the program folder may contain spaces; the switch stays outside the
// quotes.
void BuddyMenu::New1Click()
{
    // seeker.exe is not one of ours; it runs when the installation brings one.
    RunProgram(QStringLiteral("\"") + orvik::JoinPath(orvik::GetExeDir(), QStringLiteral("seeker.exe"))
               + QStringLiteral("\" /mail"));
}

void BuddyMenu::BlockedClick()
{
    Tbuddy* entry = SelectedBuddy;
    if (!entry)
        return;
    if (entry->Blocked)
        model().UnblockBuddy(entry);
    else
        model().BlockBuddy(entry);
    // A checkable action flips itself on a click, so the mark is set again from the record, which
    // has the final word. Blocking a group also changes its listed members, hence the refresh of
    // the whole list.
    Blocked->setChecked(entry->Blocked);
    m_view->RefreshBuddyList();
}

void BuddyMenu::Delete1Click()
{
    if (!SelectedBuddy)
        return;
    // A copy: the record goes with the entry.
    const QString name = SelectedBuddy->Name;
    // The model asks for confirmation, clears the selection and repaints through its callbacks, so
    // nothing is left to do here on either answer.
    model().DeleteBuddy(name, true);
}

void BuddyMenu::Help1Click()
{
    // The main window's help page.
    if (extensions().OpenHelpPage)
        extensions().OpenHelpPage();
}

void BuddyMenu::About1Click()
{
    // Extension point (About box).
    if (extensions().ShowAboutBox)
        extensions().ShowAboutBox();
}

// Works without a selected buddy, since the name and e-mail come from the caller. Both go through
// ShortText before the wizard gets them.
void BuddyMenu::CreateBuddyDialog(const QString& name, const QString& email)
{
    // Extension point (Create wizard): opened on its buddy page, "&Finish" as its next button,
    // the name in its user-name box and the e-mail kept for the new buddy; run modally.
    if (extensions().OpenCreateWizard)
        extensions().OpenCreateWizard(ShortText(name), ShortText(email));
}

} // namespace hubdesk
