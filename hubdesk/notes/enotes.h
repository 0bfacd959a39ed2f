#pragma once
// eNotes: sending one (over the peer link to an online buddy, else through the notes host),
// fetching those the notes host kept, and filing and showing every note that arrives. The
// note window itself (composing and the pop-ups) is notewindow.h; its entry points are
// declared here too, so other parts of the client need only this header.
//
// Everything here runs on the user-interface thread, the jobs' end handlers included.
#include "enoteformat.h"

#include "workerjob.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace hubdesk {

// The notes host's replies are bounded: past this size or this time a post or a fetch stops
// and counts as failed.
inline constexpr qint64 ENoteReplyMaxBytes = 4 * 1024 * 1024;
inline constexpr int ENoteRequestTimeoutMs = 60000;

// The bounds every post and fetch gets when it is made; tests shorten them.
struct ENoteRequestBounds {
    qint64 maxBytes = ENoteReplyMaxBytes;
    int timeoutMs = ENoteRequestTimeoutMs;
};
ENoteRequestBounds& ENoteBounds();

class TForm8;
class Tbuddy;

// The kinds of pop-up ShowNotePopup shows.
enum NotePopupMode : int {
    NoteModeENote = 0,
    NoteModeTip = 1,
    NoteModeReminder = 2,
};

// Keys lower-case(recipient + text) of the notes already sent to an offline buddy this
// session: the same note goes to him once. Emptied when the main window is created.
extern QStringList SentOfflineNotes;

// Sends one note from the signed-on user (from is LoginName). confirm asks for the delivery
// box when it goes through the notes host. offlineKey is the SentOfflineNotes key that Send
// added for it; a failed post takes it out again so that a resend goes out.
void SendENote(const QString& to, const QString& from, const QString& text, const QString& link,
               bool confirm, const QString& offlineKey = {});
// Sends one note to each member (without the delivery box); the members it could not reach
// are named together in one box once every post has ended.
void SendGroupENote(const QStringList& members, const QString& from, const QString& text, const QString& link,
                    const QString& offlineKey);
// Files one arriving note (link is the link field), adds it to the Guide and shows it. Dropped
// when the sender is a buddy marked IgnoreMessages or his name may not name a file.
void StoreENote(const QString& from, const QString& link, const QString& message);
// Fetches the notes the notes host kept for the signed-on user, unless a fetch runs.
void FetchENotes();
// A stored or arriving note in its pop-up: ShowNotePopup(from, link, text, NoteModeENote).
void ShowENote(const QString& from, const QString& link, const QString& text);

// The note window (notewindow.cpp). ComposeENote opens a note to name, or to every member
// when group is a group entry; at (left, top) unless both are 0 (then beside the main window
// at the pointer's height). Refused, with a box, while the connection is down: null then.
TForm8* ComposeENote(const Tbuddy* group, const QString& name, const QString& link,
                     const QString& text, int left = 0, int top = 0);
// Shows a note, a tip or a reminder; null for a blank text.
TForm8* ShowNotePopup(const QString& from, const QString& link, const QString& text, int mode);

// The per-user folder the notes of user are filed in, with a trailing separator.
QString NotesFolder(const QString& user);

// Where the Guide lists a filed note: the sender, the file's name, today's date (short form),
// the link field and the message. Empty until the Guide sets it; returns the previous hook.
using AddENoteToGuideHook = std::function<void(const QString& from, const QString& fileName,
                                               const QString& date, const QString& linkField,
                                               const QString& message)>;
AddENoteToGuideHook SetAddENoteToGuide(AddENoteToGuideHook hook);

// The random number (0..999) of a stored note's file name. Tests fix it; an empty source
// means the real one. Returns the previous source.
using NoteRandomSource = std::function<int()>;
NoteRandomSource SetNoteRandomSource(NoteRandomSource source);

// The texts of the boxes.
QString DeliveryBoxText(const QString& recipient);
QString NotSentBoxText(const QString& recipient);

// The posts of one group send: their failures are told in one box.
struct ENoteSendBatch {
    int pending = 0;
    QStringList failed;
};

// Posts one note to the notes host into notesout.txt; its end handler is ENoteOutDone.
class TEnoteOutThread1 : public platform::WorkerJob {
    Q_OBJECT
public:
    TEnoteOutThread1();
    ~TEnoteOutThread1() override;

    QString ToName;
    QString FromName;
    QString Text;
    QString Link;
    bool Confirm = false;
    // Copies of the session values the job reads.
    QString NotesServer;
    QString ProgramFolder;
    QString OfflineKey;
    std::shared_ptr<ENoteSendBatch> Batch;
    ENoteRequestBounds Bounds = ENoteBounds();
    // Set by Execute: the host's own answer to this post was "success".
    bool Delivered = false;

protected:
    void Execute() override;
    void OnTerminate() override;
};

// Downloads the waiting notes into notesin.dat; its end handler is FetchENotesDone. It is not
// bound to the session: the host hands notes out once, so a fetch that outlives its session
// still files them for the user who fetched them.
class TEnotesReadThread1 : public platform::WorkerJob {
    Q_OBJECT
public:
    QString UserID;
    QString Password;
    QString NotesServer;
    QString ProgramFolder;
    platform::SessionToken Session;
    ENoteRequestBounds Bounds = ENoteBounds();
    bool Downloaded = false;

protected:
    void Execute() override;
    void OnTerminate() override;
};

void ENoteOutDone(TEnoteOutThread1* job);
// Posts made and not yet gone: at 0 every post has ended and its end handler has run (or was
// skipped with its session), so no box of a send is still to come.
int ENotePostsRunning();
void FetchENotesDone(TEnotesReadThread1* job);

} // namespace hubdesk
