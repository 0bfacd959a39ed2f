/*
 * Prepares the process-wide state the request dialogs depend on and takes it down again after each
 * test. The constructor writes the files the dialogs look for, connects the dialogs to the link of
 * the base fixture, and registers a view and a message sender that record into the fixture's own
 * members. The destructor closes the dialogs and leftover chat windows first and then withdraws
 * those registrations. The remaining helpers find open dialogs by requester and build peer lines
 * for comparison.
 */
#pragma once
// bob signed on with his peer link answering through the real request dialogs, the pictures
// and filein.wav in his program folder, sounds and the channel label recorded.
#include "requests/requestdialog.h"

#include "chat/chattexts.h"
#include "chat/chatwindows.h"
#include "chat/tform14.h"
#include "session/mainwindowview.h"
#include "session/sessionstate.h"

#include "../../buddies/tests/peertestkit.h"

#include "recorders.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QTest>

namespace requesttest {

// Stands in for the main window: only channel names are kept, in the order they were set, and
// every other call does nothing or returns a fixed number.
class ChannelView : public QObject, public hubdesk::MainWindowView {
public:
    void LockMainWindow() override {}
    void UnlockMainWindow() override {}
    void UpdateStatusLine() override {}
    void SetChannelName(const QString& text) override { channelNames << text; }
    void SetStatusText(const QString&) override {}
    void SetStatusColor(const QColor&) override {}
    void ClearSearchBox() override {}
    void ClearPeerConnections() override {}
    void ClearChatWindows() override {}
    int WindowLeft() const override { return 0; }
    int ScreenWidth() const override { return 1024; }
    void MoveWindowLeft(int) override {}
    QStringList channelNames;
};

// The pictures of the modes, each of its own size so the test can tell which one shows.
inline QSize PictureSize(const char* file)
{
    // Wrapping the pointer makes the comparisons below compare characters; comparing two const
    // char pointers would compare addresses.
    const QByteArray f(file);
    if (f == "iconB.bmp") return {30, 31};
    if (f == "iconF.bmp") return {32, 33};
    if (f == "iconG.bmp") return {34, 35};
    return {36, 37}; // iconH.bmp
}

inline QByteArray Bmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

class RequestFixture : public peertest::PeerFixture {
protected:
    RequestFixture()
    {
        // A fixed default locale keeps locale-dependent text the same on every machine; the
        // destructor puts the system locale back.
        QLocale::setDefault(QLocale::c());
        for (const char* file : {"iconB.bmp", "iconF.bmp", "iconG.bmp", "iconH.bmp"}) {
            QImage image(PictureSize(file), QImage::Format_RGB32);
            image.fill(Qt::green);
            dirs.writeProgramFile(QStringLiteral("assets/images/") + QString::fromLatin1(file), Bmp(image));
        }
        // Four bytes are not a playable sound, but rings() counts by path and never looks at the
        // content.
        dirs.writeProgramFile(QStringLiteral("assets/sounds/filein.wav"), "RIFF");
        hubdesk::ConnectRequestDialogs(nullptr, *link);
        hubdesk::SetForm1View(&view);
        hubdesk::ChatWindows().Clear();
        // Each message becomes one string, so kind "a", target "b" and text "c" are recorded as "a
        // b c". The lambda captures this, so the destructor has to replace it before sentChat is
        // gone.
        hubdesk::SetBuddyMessageSender([this](const QString& kind, const QString& target, const QByteArray& text) {
            sentChat << kind + QStringLiteral(" ") + target + QStringLiteral(" ") + QString::fromLatin1(text);
            return true;
        });
    }

    ~RequestFixture() override
    {
        hubdesk::CloseRequestDialogs();
        // The windows are gathered before any is deleted, and held by QPointer: if deleting one
        // also destroys another, its entry turns null and the delete does nothing.
        QList<QPointer<hubdesk::TForm14>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* chat = qobject_cast<hubdesk::TForm14*>(w))
                windows << chat;
        for (const QPointer<hubdesk::TForm14>& w : windows)
            delete w.data();
        hubdesk::ChatWindows().Clear();
        hubdesk::SetBuddyMessageSender({});
        // The view is a member, destroyed right after this body, so the registered pointer must
        // not outlive this point.
        hubdesk::SetForm1View(nullptr);
        QLocale::setDefault(QLocale::system());
        // Runs the deletions still queued by deleteLater now, so no widget of this test lingers
        // into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString filein() const { return dirs.programFile(QStringLiteral("assets/sounds/filein.wav")); }
    int rings() const { return int(sounds.paths().count(filein())); }

    // The dialog that shows requester's request, once it is there (bounded wait).
    hubdesk::TForm7* waitForDialog(const QString& requester, int index = 0)
    {
        // The count restarts at each poll and rises only on a matching name, so index 1 picks the
        // second open dialog of that requester, in list order. The result is null when none
        // appears within five seconds.
        hubdesk::TForm7* found = nullptr;
        (void)QTest::qWaitFor([&] {
            int seen = 0;
            for (hubdesk::TForm7* d : hubdesk::OpenRequestDialogs())
                if (d->BuddyName == requester && seen++ == index)
                    found = d;
            return found != nullptr;
        }, 5000);
        return found;
    }
    int dialogsOf(const QString& requester) const
    {
        int n = 0;
        for (hubdesk::TForm7* d : hubdesk::OpenRequestDialogs())
            n += d->BuddyName == requester;
        return n;
    }

    static QByteArray Refusal(const QString& kind, const QString& to)
    {
        // The notice text is escaped before it goes into the line, so a test compares against the
        // line in its final form.
        return hubdesk::BuildPeerLine(kind.toLatin1(), "bob", to.toLatin1(),
                                      hubdesk::EscapeRtfForPeerLine(
                                          hubdesk::ComposeChatText(hubdesk::ChatNotice::Refusal, "bob")));
    }
    static QByteArray Wire(const char* command, const char* sender, const char* a, const char* b)
    {
        return hubdesk::BuildPeerLine(QByteArray(command), QByteArray(sender), QByteArray(a), QByteArray(b));
    }
    static QByteArray FileRejected() { return Wire("rejected", "bob", "file", ""); }

    platform::SoundRecorder sounds;
    ChannelView view;
    QStringList sentChat;
};

} // namespace requesttest
