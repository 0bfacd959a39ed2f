#include "enotes.h"

#include "notewindow.h"

#include "buddies/buddyname.h"
#include "buddies/contactfile.h"
#include "buddies/peerlink.h"
#include "session/mainwindowview.h"
#include "session/servicerequests.h"
#include "session/sessionstate.h"

#include "clock.h"
#include "folders.h"
#include "inifile.h"
#include "messagebox.h"
#include "titles.h"
#include "usdates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScopeGuard>

namespace hubdesk {

QStringList SentOfflineNotes;

namespace {

constexpr const char* NotesOutFile = "notesout.txt";
constexpr const char* NotesInFile = "notesin.dat";
constexpr const char* NoteSection = "enote";

AddENoteToGuideHook g_guideHook;
NoteRandomSource g_random;

// Posts of one program share notesout.txt: each reads its own answer before the next writes.
QMutex g_notesOutFile;

int DrawRandom()
{
    return g_random ? g_random() : int(QRandomGenerator::global()->bounded(1000));
}

QString NotesHostUrl(const QString& notesServer, const QString& request)
{
    return QStringLiteral("http://") + TrimText(notesServer) + request;
}

// A name in the notes folder no stored note has: the clock's stamp and a random number, drawn
// again while it is taken.
QString FreeNoteName(const QString& folder, const QString& from, const QDateTime& now)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = NoteFileName(from, now, DrawRandom());
        if (!QFileInfo::exists(folder + name))
            return name;
    }
    for (int n = 0; n < 1000; ++n) {
        const QString name = NoteFileName(from, now, n);
        if (!QFileInfo::exists(folder + name))
            return name;
    }
    // A thousand notes from one sender in one second: a longer number.
    for (int n = 1;; ++n) {
        const QString name = NoteFileName(from, now, 999).chopped(4) + QLatin1Char('_')
                             + QString::number(n) + QStringLiteral(".txt");
        if (!QFileInfo::exists(folder + name))
            return name;
    }
}

// Writes the note's file into user's notes folder; the file's name, even when writing failed.
QString FileNote(const QString& user, const QString& from, const QString& linkField, const QString& message,
                 const QDateTime& now)
{
    const QString folder = NotesFolder(user);
    orvik::ForceFolders(folder);
    const QString name = FreeNoteName(folder, from, now);
    orvik::IniFile file(folder + name);
    // In this order: from, Date, message, Link. A failure is not the sender's concern.
    file.writeString(NoteSection, QStringLiteral("from"), from) &&
        file.writeString(NoteSection, QStringLiteral("Date"), orvik::ShortDateText(now.date())) &&
        file.writeString(NoteSection, QStringLiteral("message"), message) &&
        file.writeString(NoteSection, QStringLiteral("Link"), linkField);
    return name;
}

platform::HttpOptions RequestOptions(const ENoteRequestBounds& bounds, const std::atomic<bool>* stop)
{
    platform::HttpOptions options;
    options.stop = stop;
    options.totalTimeoutMs = bounds.timeoutMs;
    options.maxBytes = bounds.maxBytes;
    return options;
}

// Sends one note; a post made for a group send counts in its batch.
void SendOneENote(const QString& to, const QString& from, const QString& text, const QString& link, bool confirm,
                  const QString& offlineKey, const std::shared_ptr<ENoteSendBatch>& batch)
{
    const QString escaped = TrimText(EscapeENoteText(text));
    const QString linkField = NoteLinkField(link, platform::Now());
    const QString recipient = TrimText(to);

    PeerLink* peers = Peers();
    const Tbuddy* entry = peers ? peers->Model().FindBuddy(recipient) : nullptr;
    if (entry && entry->Online) {
        peers->Model().SendPeerCommand(recipient, QLatin1String(PeerWord::Note), linkField, false, escaped);
        return;
    }

    auto* job = new TEnoteOutThread1;
    job->ToName = recipient;
    job->FromName = TrimText(from);
    job->Text = escaped;
    job->Link = TrimText(linkField);
    job->Confirm = confirm;
    job->NotesServer = NotesServer;
    job->ProgramFolder = orvik::GetExeDir();
    job->OfflineKey = offlineKey;
    job->Batch = batch;
    if (batch)
        ++batch->pending;
    // Its box belongs to the session that sent it.
    job->bindTo(CurrentSession());
    job->setFreeOnTerminate(true);
    job->start();
}

bool IgnoredByBuddyList(const QString& from)
{
    if (PeerLink* link = Peers())
        if (const Tbuddy* entry = link->Model().FindBuddy(from))
            return entry->IgnoreMessages;
    return false;
}

// A note fetched for a session that has ended: filed for the user who fetched it, not shown.
void FileFetchedNote(const QString& user, const FetchedNote& note)
{
    if (!IsValidUserName(note.from) || !IsValidUserName(user))
        return;
    const ContactFile contact(orvik::UserFolder(user), note.from);
    if (contact.exists() && contact.ignoreMessages())
        return;
    FileNote(user, note.from, note.linkField, note.message, platform::Now());
}

} // namespace

ENoteRequestBounds& ENoteBounds()
{
    static ENoteRequestBounds bounds;
    return bounds;
}

QString NotesFolder(const QString& user)
{
    return orvik::JoinPath(orvik::UserFolder(user), QStringLiteral("messages")) + QDir::separator();
}

AddENoteToGuideHook SetAddENoteToGuide(AddENoteToGuideHook hook)
{
    std::swap(g_guideHook, hook);
    return hook;
}

NoteRandomSource SetNoteRandomSource(NoteRandomSource source)
{
    std::swap(g_random, source);
    return source;
}

QString DeliveryBoxText(const QString& recipient)
{
    return QStringLiteral("\rYour eNote was sent and will be delivered the next time ") + recipient.toUpper()
           + QStringLiteral(" is online.");
}

QString NotSentBoxText(const QString& recipient)
{
    return QStringLiteral("\rYour eNote could not be sent to ") + recipient.toUpper()
           + QStringLiteral(". Please try again later.");
}

// ---- sending ----

void SendENote(const QString& to, const QString& from, const QString& text, const QString& link, bool confirm,
               const QString& offlineKey)
{
    SendOneENote(to, from, text, link, confirm, offlineKey, nullptr);
}

void SendGroupENote(const QStringList& members, const QString& from, const QString& text, const QString& link,
                    const QString& offlineKey)
{
    // With the notes host down every offline member fails: one box says so, not one each.
    const auto batch = std::make_shared<ENoteSendBatch>();
    for (const QString& member : members)
        SendOneENote(member, from, text, link, false, offlineKey, batch);
}

namespace {
int g_postsRunning = 0;
} // namespace

// Made and deleted on the user-interface thread.
TEnoteOutThread1::TEnoteOutThread1()
{
    ++g_postsRunning;
}

TEnoteOutThread1::~TEnoteOutThread1()
{
    --g_postsRunning;
}

int ENotePostsRunning()
{
    return g_postsRunning;
}

void TEnoteOutThread1::Execute()
{
    const QString url = NotesHostUrl(NotesServer, NoteInRequest(ToName, FromName, NotesHostText(Text), Link));
    const QString file = ProgramFolder + QLatin1String(NotesOutFile);
    QMutexLocker lock(&g_notesOutFile);
    if (!DownloadToFileEncoded(url, file, RequestOptions(Bounds, &stopFlag())))
        return;
    QFile reply(orvik::FindIgnoringCase(file));
    if (!reply.open(QIODevice::ReadOnly))
        return;
    const QByteArray firstLine = reply.readLine(Bounds.maxBytes).trimmed();
    Delivered = firstLine == "success";
}

void TEnoteOutThread1::OnTerminate()
{
    ENoteOutDone(this);
}

void ENoteOutDone(TEnoteOutThread1* job)
{
    // The last post of a group send tells the failures of all of them.
    const auto batchEnded = qScopeGuard([batch = job->Batch] {
        if (batch && --batch->pending == 0 && !batch->failed.isEmpty()) {
            batch->failed.sort(Qt::CaseInsensitive);
            platform::MessageBox(NotSentBoxText(batch->failed.join(QStringLiteral(", "))), orvik::ClientTitle,
                                 platform::BoxKind::Warning, platform::BoxButtons::Ok);
        }
    });
    if (job->Delivered) {
        if (job->Confirm)
            platform::MessageBox(DeliveryBoxText(job->ToName), orvik::ClientTitle, platform::BoxKind::Information,
                                 platform::BoxButtons::Ok);
        return;
    }
    // The note did not reach the host: the same note may be sent again.
    if (!job->OfflineKey.isEmpty())
        SentOfflineNotes.removeAll(job->OfflineKey);
    if (job->Batch) {
        job->Batch->failed << job->ToName;
        return;
    }
    platform::MessageBox(NotSentBoxText(job->ToName), orvik::ClientTitle, platform::BoxKind::Warning,
                         platform::BoxButtons::Ok);
}

// ---- storing ----

void StoreENote(const QString& from, const QString& link, const QString& message)
{
    if (IgnoredByBuddyList(from))
        return;
    // The sender's name becomes a file name: one that could reach elsewhere is dropped.
    if (!IsValidUserName(from) || !IsValidUserName(LoginName))
        return;
    const QDateTime now = platform::Now();
    const QString name = FileNote(LoginName, from, link, message, now);
    if (g_guideHook)
        g_guideHook(from, name, orvik::ShortDateText(now.date()), link, message);
    ShowENote(from, link, message);
}

void ShowENote(const QString& from, const QString& link, const QString& text)
{
    ShowNotePopup(from, link, text, NoteModeENote);
}

// ---- fetching ----

void FetchENotes()
{
    if (ENotesFetchRunning)
        return;
    ENotesFetchRunning = true;
    auto* job = new TEnotesReadThread1;
    job->UserID = TrimText(LoginName);
    job->Password = TrimText(LoginPassword);
    job->NotesServer = NotesServer;
    job->ProgramFolder = orvik::GetExeDir();
    job->Session = CurrentSession();
    job->setFreeOnTerminate(true);
    job->start();
}

void TEnotesReadThread1::Execute()
{
    // Only while the session that asked is on.
    if (Session.ended() || stopRequested())
        return;
    const QString url = NotesHostUrl(NotesServer, GetNotesRequest(UserID, Password));
    // A failed, slow or oversized reply leaves no file: the flag clears and nothing is filed.
    Downloaded = DownloadToFileEncoded(url, ProgramFolder + QLatin1String(NotesInFile),
                                       RequestOptions(Bounds, &stopFlag()));
}

void TEnotesReadThread1::OnTerminate()
{
    FetchENotesDone(this);
}

void FetchENotesDone(TEnotesReadThread1* job)
{
    const bool sameSession = !job->Session.ended();
    // A later session has its own flag (sign-on cleared it).
    const auto finish = [sameSession] {
        if (sameSession)
            ENotesFetchRunning = false;
    };
    const QString path = orvik::FindIgnoringCase(job->ProgramFolder + QLatin1String(NotesInFile));
    QFile file(path);
    if (!job->Downloaded || !file.open(QIODevice::ReadOnly)) {
        finish();
        return;
    }
    const QByteArray reply = file.read(job->Bounds.maxBytes);
    file.close();
    for (const FetchedNote& note : ParseGetNotesReply(reply)) {
        if (sameSession)
            StoreENote(note.from, note.linkField, note.message);
        else
            FileFetchedNote(job->UserID, note);
    }
    QFile::remove(path);
    finish();
}

} // namespace hubdesk
