/*
 * Sets the session's global state to known values before each test and reads back the windows and
 * files that the notes code leaves. The plain fixture registers its window and points the notes
 * host at a port where no server is expected; the service fixture then starts the service, adds
 * the accounts and signs bob on, which moves the notes host to the service. On the way out the
 * notes are deleted and events served while the session view is still registered.
 */
#include "notesfixture.h"

#include "session/sessionstate.h"

#include "folders.h"
#include "inifile.h"
#include "scramble.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace notestest {

// Qt's list also holds hidden widgets, so a note that was closed but not yet deleted is left out.
QList<hubdesk::TForm8*> NoteWindows()
{
    QList<hubdesk::TForm8*> notes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* note = qobject_cast<hubdesk::TForm8*>(w); note && !note->isHidden())
            notes.append(note);
    return notes;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

NotesFixture::NotesFixture()
{
    hubdesk::SetForm1View(&window, &window);
    hubdesk::SentOfflineNotes.clear();
    hubdesk::ENotesFetchRunning = false;
    hubdesk::CloseOnReply = false;
    hubdesk::SendOnEnter = true;
    hubdesk::LoginPassword = orvik::EncodePassword(QStringLiteral("secret"));
    hubdesk::NotesServer = QStringLiteral("127.0.0.1:1");
}

NotesFixture::~NotesFixture()
{
    for (hubdesk::TForm8* note : NoteWindows())
        delete note;
    QApplication::processEvents();
    endSession();
}

// Does nothing if another view is registered or the session has already ended, so a test may call
// it ahead of the destructor.
void NotesFixture::endSession()
{
    if (hubdesk::Form1View() == &window)
        hubdesk::SetForm1View(nullptr);
}

QStringList NotesFixture::storedNotes(const QString& user)
{
    return QDir(hubdesk::NotesFolder(user)).entryList(QDir::Files, QDir::Name);
}

// Gives the value as stored, with the marker bytes still in it.
QString NotesFixture::storedValue(const QString& user, const QString& file, const QString& key)
{
    return orvik::IniFile(hubdesk::NotesFolder(user) + file).readString(QStringLiteral("enote"), key);
}

NotesWithService::NotesWithService()
{
    EXPECT_TRUE(service.start());
    for (const char* name : {"ann", "bob", "dora", "eve"})
        EXPECT_TRUE(service.accounts({QStringLiteral("add"), QLatin1String(name), QStringLiteral("secret")}));
    signOnAs(QStringLiteral("bob"));
}

void NotesWithService::signOnAs(const QString& user)
{
    hubdesk::LoginName = user;
    hubdesk::LoginPassword = orvik::EncodePassword(QStringLiteral("secret"));
    hubdesk::NotesServer = service.hostPort();
    EXPECT_TRUE(peertest::LogInOn(service, user, QStringLiteral("secret"), QStringLiteral("127.0.0.1")));
}

int NotesWithService::requestsFor(const QString& path)
{
    return int(service.requests().count(path));
}

bool NotesWithService::waitForRequests(const QString& path, int n)
{
    return WaitFor([&] { return requestsFor(path) >= n; });
}

} // namespace notestest
