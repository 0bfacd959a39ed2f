#pragma once
// Test helpers of the eNotes: bob signed on with his peer link (peertestkit), a session of
// his own, and the note windows and stored notes the code under test made. NotesWithService
// adds the stand-in service with the accounts ann, bob, dora and eve, bob logged in there from
// loopback, and the notes host pointed at it.
#include "peertestkit.h"

#include "notes/enotes.h"
#include "notes/notewindow.h"
#include "session/mainwindowview.h"
#include "session/tests/sessionfakes.h"

#include "serviceprocess.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

namespace notestest {

// The open note windows, in no particular order.
QList<hubdesk::TForm8*> NoteWindows();
// Serves the event loop until done() or ms have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);

class NotesFixture : public peertest::PeerFixture {
protected:
    NotesFixture();
    ~NotesFixture() override;

    // The stored notes of user (file names), sorted.
    static QStringList storedNotes(const QString& user);
    static QString storedValue(const QString& user, const QString& file, const QString& key);
    // Ends the session of the window registered at the start.
    void endSession();

    // The main window as the session code sees it; only its life matters here.
    FakeMainWindow window;
};

class NotesWithService : public NotesFixture {
protected:
    NotesWithService();

    // Signs user on in this client: login name, scrambled password, the notes host.
    void signOnAs(const QString& user);
    int requestsFor(const QString& path);
    bool waitForRequests(const QString& path, int n);
    // Waits until every box expected has shown.
    bool waitForBoxes() { return WaitFor([this] { return boxes.pending() == 0; }); }

    ServiceProcess service;
};

} // namespace notestest
