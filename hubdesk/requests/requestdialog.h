#pragma once
// The incoming request dialog TForm7: a buddy (or a stranger) asks over the peer link to send a
// file, start a plug-in, chat, join a conference or be added to the buddy list. The dialog rings
// every four seconds, shows who asks for what, and writes the answer on the connection the
// request came on (plug-in answers go on the buddy's send connection). Requests of modes 1 to 4
// left unanswered are refused after 40 seconds; an add-buddy request rings until answered.
//
// The peer link hands every request to ShowRequestDialog (ConnectRequestDialogs fills its
// showRequest). Buddies are looked up by name whenever a dialog answers or closes, so one
// deleted meanwhile is simply not found; the connection is held weakly and an answer for a
// connection that has closed is dropped.
#include "buddies/peerlink.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace platform {
class LineSocket;
}

namespace hubdesk {

inline constexpr const char* RequestDialogCaption = "Incoming Request...";
inline constexpr int RequestRingIntervalMs = 4000;
// Rings before a request of modes 1 to 4 is refused: at showing and at 4, 8, ... 36 seconds.
inline constexpr int RequestMaxRings = 9;
// Flood limits: open dialogs per requester, and all together. Past them, modes 1 to 4 are
// refused at once and a stranger's hello gets no answer (the peer link closes his connection).
inline constexpr int MaxRequestsPerRequester = 4;
inline constexpr int MaxRequestDialogs = 16;

// Where the file transfer plugs in. Accept of a file offer calls openFileReceiveWindow with
// the buddy, the path on his disk as offered, the offered size (0 or more) and the
// connection the offer came on (null once it has closed: "startsendfile" is then dropped).
// The receiving window owns the rest (listening, "startsendfile", the bytes). While the hook
// is empty nothing can receive the file, and Accept answers as Reject does ("rejected").
using FileReceiveOpener = std::function<void(const QString& buddy, const QString& path, qint64 size,
                                             QPointer<platform::LineSocket> connection)>;
struct RequestHooks {
    FileReceiveOpener openFileReceiveWindow;
};
RequestHooks& RequestDialogHooks();

// The buddy's contact file [friend] AutoAns and AutoReject; a missing file, key or a name that
// cannot be a file name reads false.
bool ReadAutoAccept(const QString& name);
bool ReadAutoReject(const QString& name);

// The offered size when it is a decimal from 0 to the largest 64-bit file size (digits
// only), else -1.
qint64 ParseOfferedSize(const QByteArray& size);
// The size with the locale's group separator, always grouped ("1,234,567" in the C locale).
QString FormatOfferedSize(qint64 size);

class TForm7 : public QDialog {
    Q_OBJECT
public:
    explicit TForm7(QWidget* owner = nullptr);
    ~TForm7() override;

    // --- fields ---
    QString PluginFolder;
    quint8 Rings = 0;
    RequestMode Mode = RequestMode::AddBuddy;
    QString IconPath;
    QString ChatTarget;
    QString BuddyName;
    QString Param;
    QByteArray Param2;
    QPointer<platform::LineSocket> PeerSocket;
    // Mode 2: the text the plug-in check composed.
    QString PluginText;
    // The add-buddy request as the peer link gave it (answered through the peer link).
    PeerRequest Request;

    // --- controls ---
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* SpeedButton2 = nullptr; // &Accept
    QPushButton* SpeedButton1 = nullptr; // &Reject
    QTimer* Timer1 = nullptr;

    // --- handlers ---
    void FormShow();
    void Timer1Timer();
    void SpeedButton2Click(); // Accept
    void SpeedButton1Click(); // Reject
    // Whether Accept or Reject has run (the dialog is then closing).
    bool Answered() const { return m_answered; }
    // Closes the dialog without an answer (the session ends).
    void CloseUnanswered();

    // The dialog's text with its carriage returns, as composed.
    QString LabelText() const { return m_text; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormClose();
    bool BeginAnswer();
    void ClearPendingGuard();
    // Writes the line on PeerSocket while it is open.
    void WriteAnswer(const QByteArray& line);

    QString m_text;
    bool m_answered = false;
    bool m_closed = false;
};

// Every request dialog now open, oldest first.
QList<TForm7*> OpenRequestDialogs();

// The peer link's showRequest: validates and limits the request, answers at once where the
// dialog cannot ask (a bad size, a plug-in running or missing, the flood limits), else makes,
// fills and shows the dialog (owned by owner). True while a dialog shows it after showing (an
// automatic answer has then not closed it).
bool ShowRequestDialog(const PeerRequest& request, QWidget* owner);

// The refusal a mode writes at once without a dialog (modes 1 to 4).
void RefuseRequest(const PeerRequest& request);

// Every open request dialog closed unanswered (sign-off).
void CloseRequestDialogs();

// Fills link's showRequest; dialogs are owned by owner.
void ConnectRequestDialogs(QWidget* owner, PeerLink& link);

} // namespace hubdesk
