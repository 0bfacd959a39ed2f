/*
 * Gives each chat test a known session and takes it down again afterwards. SetUp fills the session
 * globals and installs callbacks that write into the fixture's own lists, which the tests then
 * compare. Since those callbacks hold a pointer to the fixture, TearDown has to remove them before
 * it is destroyed, and it does so after deleting the windows that might still call them.
 */
#pragma once
// The user "ann" signed on and connected, with chat windows whose chat lines are recorded
// instead of written, and the message boxes, sounds, flashing and save dialog in the test's
// hands.
#include "chat/chattexts.h"
#include "chat/chatwindows.h"
#include "chat/tform14.h"

#include "session/sessionstate.h"

#include "printers.h"
#include "recorders.h"
#include "scriptedboxes.h"
#include "suitedirs.h"

#include "ansi.h"
#include "windowhelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace hubdesk::chattest {

struct Sent {
    QString kind;
    QString target;
    QByteArray text;
    bool operator==(const Sent&) const = default;
};

// Found by GoogleTest through the argument's namespace, so a failed comparison prints readable
// lines instead of raw bytes.
inline void PrintTo(const Sent& s, std::ostream* os)
{
    *os << s.kind.toStdString() << " -> " << s.target.toStdString() << ": " << s.text.toStdString();
}

inline QByteArray Bytes(char marker, const QString& name)
{
    // One marker byte, then the name in the single-byte encoding: Bytes('x', "bob") is "xbob".
    return QByteArray(1, marker) + orvik::Ansi::encode(name);
}

class ChatFixture : public ::testing::Test {
protected:
    SuiteDirs dirs;
    platform::ScriptedBoxes boxes;
    platform::SoundRecorder sounds;
    QList<Sent> sent;
    QList<bool> flashes;
    bool deliver = true; // what the recorded SendBuddyMessage answers

    void SetUp() override
    {
        LoginName = QStringLiteral("ann");
        UserEmail = QStringLiteral("ann@example.org");
        LoggedIn = true;
        Connected = true;
        SoundOn = true;
        ChatWindows().Clear();
        dirs.writeProgramFile(QStringLiteral("assets/sounds/textsnd.wav"), "RIFF");
        dirs.writeProgramFile(QStringLiteral("assets/sounds/textrcv.wav"), "RIFF");
        SetBuddyMessageSender([this](const QString& kind, const QString& target, const QByteArray& text) {
            sent.append(Sent{kind, target, text});
            return deliver;
        });
        platform::SetWindowFlasher([this](QWidget*, bool on) { flashes.append(on); });
    }

    void TearDown() override
    {
        // Collected before deleting anything. If deleting one window takes another with it, that
        // pointer reads null and deleting null does nothing.
        QList<QPointer<TForm14>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* chat = qobject_cast<TForm14*>(w))
                windows << chat;
        }
        for (const QPointer<TForm14>& w : windows)
            delete w.data();
        ChatWindows().Clear();
        SetBuddyMessageSender({});
        platform::SetWindowFlasher({});
        SetChatSaveDialog({});
        // Drops the hooks a room test installed, so they do not reach the next test.
        ChatWindowHooks() = ChatHooks();
    }

    TForm14* open(const QString& key, const QByteArray& text = {}, ChatRole role = ChatRole::Chat)
    {
        TForm14* w = OpenChatWindow(key, text, role);
        EXPECT_TRUE(w);
        return w;
    }

    static QString transcript(TForm14* w) { return w->Memo2->toPlainText(); }

    // The sound files played, by name.
    QStringList soundNames() const
    {
        QStringList names;
        // Section -1 is the part after the last slash: "assets/sounds/textsnd.wav" gives
        // "textsnd.wav".
        for (const QString& p : sounds.paths())
            names << p.section('/', -1);
        return names;
    }
};

} // namespace hubdesk::chattest
