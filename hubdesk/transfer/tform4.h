#pragma once
// The file-transfer window, one per transfer: mode 1 receives (it listens, answers the offer
// with its port and writes the bytes), mode 2 sends (it connects to the receiver and streams
// the offered file). Cancel or a disconnect on either side ends both windows.
#include "bytestream.h"
#include "linesocket.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace hubdesk {

// How many ports are tried, one after the other, before a receiving window gives up.
inline constexpr int ListenPortTries = 10;
// A receiving window that no sender has connected to within this time closes.
inline constexpr int ReceiveAcceptBoundMs = 120000;
// A sending window whose receiver has not closed this long after the last byte closes.
inline constexpr int SentCloseBoundMs = 60000;
// Both bounds are measured on the clock's ticks (platform::TickCount), looked at this often.
inline constexpr int BoundCheckIntervalMs = 250;

class TForm4 : public QWidget {
    Q_OBJECT
public:
    enum : quint8 { ReceiveMode = 1, SendMode = 2 };

    explicit TForm4(quint8 mode, QWidget* parent = nullptr);
    ~TForm4() override;

    bool SendActive = false;
    bool ReceiveActive = false;
    QString TargetPath;
    qint64 BytesReceived = 0;
    qint64 BytesSent = 0;
    quint8 Mode;
    QString BuddyName;
    QString FileName;
    qint64 FileSize = 0;
    QString Port;
    QPointer<platform::LineSocket> PeerSocket;

    // Receiving: the only address a sender may connect from (the offer's peer connection),
    // the desktop the folder goes under and the first port tried (0: any free one).
    QString AllowedAddress;
    QString Desktop;
    quint16 ListenPort = 0;
    // Receiving: why the sender's folder could not be made, when FormShow failed for that.
    QString FolderFailure;
    // Sending: the receiver's address and the size the offer announced (-1: unknown), which
    // is the count the receiver waits for.
    QString ReceiverAddress;
    qint64 OfferedSize = -1;
    int ConnectTimeoutMs = 10000;

    QLabel* Label1;
    QLabel* Label2;
    QProgressBar* ProgressBar;
    QLabel* Animate1;
    QPushButton* Button1;
    platform::ByteStreamClient* FileSender = nullptr;
    platform::ByteStreamServer* FileReceiveServer = nullptr;

    // Starts the window's work once it shows; false when it closed instead (no folder, no
    // port, no address).
    bool FormShow();
    void Button1Click();
    // The animation runs only while the window is on screen.
    bool Animating() const;
    // Acts on the running bound once the clock has reached it: a receiving window that no
    // sender reached closes, a sending window stops waiting for the receiver to close. The
    // window's own timer calls it every BoundCheckIntervalMs.
    void CheckBound();

signals:
    // The window has ended (closed and about to be freed).
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool startReceiving();
    bool startSending();
    void FileSenderConnect();
    void FileSenderWrite(qint64 sent);
    void FileSenderFileSent();
    void FileSenderTimeOut();
    void FileSenderDisconnect();
    void FileReceiveServerAccept(platform::ByteStreamConnection* connection);
    void FileReceiveServerRead(qint64 received);
    void FileReceiveServerFileReceived();
    void FileReceiveServerDisconnect();
    void showProgress(const QString& verb, qint64 bytes, bool final);
    void end();
    void setLabel1(const QString& text);
    void updateAnimation();
    void armBound(qint64 ms, std::function<void()> action);

    QPointer<platform::ByteStreamConnection> m_connection;
    QTimer* m_animation;
    // The accept time-out (receiving) or the close wait after the last byte (sending): its
    // action once the clock reaches m_boundAt.
    QTimer* m_bound;
    qint64 m_boundAt = 0;
    std::function<void()> m_boundAction;
    bool m_started = false;
    int m_frame = 0;
    QElapsedTimer m_lastPaint;
    bool m_done = false;
};


} // namespace hubdesk
