#pragma once
// The buddy menu PopupMenu2: what the user can do with the buddy chosen in the buddy view
// (chat, eNote, link, mail, file, properties, block, delete), with each entry enabled for the
// kind of row under the pointer and the state of the session.
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace hubdesk {

class BuddyModel;
class BuddyView;
struct BuddyExtensions;

// The web browser's current page as the text "url","title", or empty when no browser answers.
// No browser on this system answers such a question, so the answer comes from a source that
// can be installed (tests, a later browser link); without one it is empty.
QString GetBrowserPage();
using BrowserPageSource = std::function<QString()>;
BrowserPageSource SetBrowserPageSource(BrowserPageSource source);

// Splits a browser answer "url","title" into its url and title, both trimmed; a title equal
// to the url becomes empty. An answer without the "," between the two gives an empty url.
void ParseBrowserPage(const QString& page, QString* url, QString* title);

// "Send &Link" without a browser to ask: the user gives the page's address. The prompt offers
// the clipboard's text when it is a web address and accepts only http and https addresses.
// A null text means the user cancelled. Tests install an answer in its place.
QString AskForLink(QWidget* parent, const QString& suggestion);
using LinkPrompt = std::function<QString(QWidget* parent, const QString& suggestion)>;
LinkPrompt SetLinkPrompt(LinkPrompt prompt);
// Whether a text is an address the prompt accepts.
bool IsWebLink(const QString& text);

class BuddyMenu : public QObject {
    Q_OBJECT
public:
    // Fills menu (the main window's PopupMenu2, empty) with the buddy menu's entries in their
    // order, and opens it for the view's right clicks; the view's double click sends an eNote.
    BuddyMenu(QMenu* menu, BuddyView* view);

    QMenu* PopupMenu2;
    QAction* Chat1 = nullptr;
    QAction* Enote1 = nullptr;
    QAction* SendURL = nullptr;
    QAction* Email1 = nullptr;
    QAction* SendFile1 = nullptr;
    QAction* Properties1 = nullptr;
    QAction* New1 = nullptr;
    QAction* Blocked = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* About1 = nullptr;

    // The menu opens: the chosen buddy is remembered (Channels.ini Iselected) and the entries
    // enabled for him.
    void PopupMenu2Popup();
    void UpdateBuddyMenu(const QString& name);
    // Opens the menu at a screen point without waiting for it.
    void Popup(QPoint globalPos);

    void Chat1Click();
    void Enote1Click();
    void SendURLClick();
    void Email1Click();
    void SendFile1Click();
    void Properties1Click();
    void New1Click();
    void BlockedClick();
    void Delete1Click();
    void Help1Click();
    void About1Click();

    // Opens the Create wizard for a new buddy with the name and e-mail filled in (the plug-in
    // command "createbuddy" and the "orvik:adduser?" address come here).
    void CreateBuddyDialog(const QString& name, const QString& email);

private:
    BuddyModel& model() const;
    BuddyExtensions& extensions() const;

    BuddyView* m_view;
};

} // namespace hubdesk
