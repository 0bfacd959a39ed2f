/*
 * Runs one file transfer in a small window, as receiver or as sender depending on the mode. The
 * caller fills in names, address, port and sizes, then calls FormShow, which starts the network
 * side. From there socket signals, a polled deadline and Cancel drive it. A receiver claims a
 * ".part" file, listens, announces its port over the peer link and finishes the file once all
 * bytes are in; a sender connects, sends and waits for the receiver to close. Every way out goes
 * through closeEvent, which releases the sockets, and m_done keeps late signals from ending the
 * window again.
 */
#include "tform4.h"

#include "filenames.h"
#include "filetransfer.h"

#include "buddies/peerline.h"
#include "session/sessionstate.h"

#include "clock.h"
#include "messagebox.h"
#include "titles.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QScreen>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace hubdesk {

namespace {

constexpr int AnimationFrames = 34;
// Progress repaints at most this often; the final values always show.
constexpr int PaintIntervalMs = 100;

void SetChannel(const QString& text)
{
    if (Transfer().setChannelLabel)
        Transfer().setChannelLabel(text);
}

} // namespace

// Builds the controls and only the socket object that the mode needs, which is why closeEvent
// tests each of them before use.
TForm4::TForm4(quint8 mode, QWidget* parent) : QWidget(parent, Qt::Window), Mode(mode)
{
    // The window deletes itself after closing, so whoever keeps a pointer to it needs one that
    // notices the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(370, 133);
    Animate1 = new QLabel(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setGeometry(8, 8, 272, 20);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // File and buddy names are shown here, and without this a label could take markup in them for
    // rich text.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(8, 30, 354, 34);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(8, 66, 354, 16);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setGeometry(8, 88, 260, 18);
    Button1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(282, 84, 80, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    m_animation = new QTimer(this);
    m_animation->setInterval(60);
    connect(m_animation, &QTimer::timeout, this, [this] {
        // The bar of blocks grows from 1 to 17 and starts over, twice per cycle: frame 16 shows 17
        // blocks, frame 17 shows one again.
        m_frame = (m_frame + 1) % AnimationFrames;
        Animate1->setText(QString(m_frame % 17 + 1, QChar(0x25A0)));
    });
    m_bound = new QTimer(this);
    m_bound->setInterval(BoundCheckIntervalMs);
    connect(m_bound, &QTimer::timeout, this, &TForm4::CheckBound);

    if (Mode == ReceiveMode) {
        FileReceiveServer = new platform::ByteStreamServer(this);
        FileReceiveServer->setObjectName(QStringLiteral("FileReceiveServer"));
        FileReceiveServer->setMaxConnections(2);
        connect(FileReceiveServer, &platform::ByteStreamServer::accepted, this,
                &TForm4::FileReceiveServerAccept);
    } else {
        FileSender = new platform::ByteStreamClient(this);
        FileSender->setObjectName(QStringLiteral("FileSender"));
        connect(FileSender, &platform::ByteStreamClient::connected, this, &TForm4::FileSenderConnect);
        connect(FileSender, &platform::ByteStreamClient::progress, this,
                [this](qint64 sent, qint64) { FileSenderWrite(sent); });
        connect(FileSender, &platform::ByteStreamClient::fileSent, this, &TForm4::FileSenderFileSent);
        connect(FileSender, &platform::ByteStreamClient::timedOut, this, &TForm4::FileSenderTimeOut);
        // A refused connect means nobody listens there: the same end as no answer at all.
        connect(FileSender, &platform::ByteStreamClient::connectFailed, this, &TForm4::FileSenderTimeOut);
        connect(FileSender, &platform::ByteStreamClient::error, this, &TForm4::FileSenderDisconnect);
        connect(FileSender, &platform::ByteStreamClient::disconnected, this, &TForm4::FileSenderDisconnect);
    }
}

TForm4::~TForm4() = default;

// Starts the transfer and places the window, but does not show it. On false the window has already
// been closed and is about to be deleted, so the caller must not go on using it.
bool TForm4::FormShow()
{
    const bool started = Mode == ReceiveMode ? startReceiving() : startSending();
    if (!started) {
        end();
        return false;
    }
    // Centred on the screen.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Has to be set before the call below, which keeps the animation stopped until the transfer
    // has started.
    m_started = true;
    updateAnimation();
    return true;
}

bool TForm4::Animating() const
{
    return m_animation->isActive();
}

void TForm4::updateAnimation()
{
    // Hidden or minimised windows do not repaint their animation.
    if (m_started && !m_done && isVisible() && !isMinimized())
        m_animation->start();
    else
        m_animation->stop();
}

void TForm4::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void TForm4::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void TForm4::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimising can arrive as a state change without a hide event, so hideEvent alone would leave
    // the timer running.
    if (event->type() == QEvent::WindowStateChange)
        updateAnimation();
}

void TForm4::setLabel1(const QString& text)
{
    // The texts break their line with a carriage return, which a label shows as a blank.
    Label1->setText(QString(text).replace(u'\r', u'\n'));
}

// The order matters: the port is announced only after the target is claimed and the server
// listens, so a sender that reacts at once finds both ready.
bool TForm4::startReceiving()
{
    // Stays empty until a target is claimed, because closeEvent deletes the ".part" that belongs
    // to whatever path stands here.
    TargetPath.clear();
    setWindowTitle(QStringLiteral("Receiving..."));
    const QString folder = ReceiveFolder(Desktop, BuddyName, &FolderFailure);
    if (folder.isEmpty())
        return false;
    const QString target = ClaimTarget(folder, ReceivedFileName(FileName));
    if (target.isEmpty())
        return false;
    TargetPath = target;
    setLabel1(QStringLiteral("Receiving ") + QFileInfo(TargetPath).fileName() + QStringLiteral("...\rfrom ") +
              BuddyName);
    // Wider than a port number, so that the step after 65535 gives 65536 and ends the loop instead
    // of wrapping round to 0.
    quint32 port = ListenPort;
    bool listening = false;
    for (int attempt = 0; attempt < ListenPortTries && port <= 65535; ++attempt) {
        if (FileReceiveServer->listen(quint16(port))) {
            listening = true;
            break;
        }
        port = FileReceiveServer->port() + 1u;
    }
    if (!listening) {
        QFile::remove(TargetPath + QStringLiteral(".part")); // nothing was received into it
        return false;
    }
    // A connection gone before Accept drops the line; the window waits for Cancel.
    if (PeerSocket)
        PeerSocket->writeLine(BuildPortLine(LoginName, FileName,
                                            QString::number(FileReceiveServer->port())));
    // A sender that never comes must not hold the port and the ".part" for good.
    armBound(ReceiveAcceptBoundMs, [this] {
        if (!m_connection)
            end();
    });
    return true;
}

// The port arrives as text and is checked before the socket is touched. True means only that the
// attempt has begun; its outcome comes later as a signal.
bool TForm4::startSending()
{
    setWindowTitle(QStringLiteral("Sending..."));
    setLabel1(QStringLiteral("Sending ") + LastPathPart(FileName) + QStringLiteral("...\rto ") + BuddyName);
    bool ok = false;
    const uint port = Port.toUInt(&ok);
    if (!ok || port < 1 || port > 65535 || ReceiverAddress.isEmpty())
        return false;
    FileSender->setConnectTimeoutMs(ConnectTimeoutMs);
    FileSender->connectToHost(ReceiverAddress, quint16(port));
    return true;
}

void TForm4::FileSenderConnect()
{
    SendActive = true;
    // Only the offered file: FileName is the path this user offered and the buddy named.
    if (!FileSender->sendFile(FileName))
        end();
}

void TForm4::FileSenderWrite(qint64 sent)
{
    BytesSent = sent;
    showProgress(QStringLiteral("Sending"), sent, false);
}

void TForm4::FileSenderFileSent()
{
    showProgress(QStringLiteral("Sending"), FileSender->bytesSent(), true);
    SetChannel(QStringLiteral("FILE TRANSFER COMPLETED."));
    // The window stays until the receiver, having the offered count, closes. A file that
    // shrank since it was offered never reaches that count: then our side ends at once, and
    // the receiver sees the disconnect and keeps what came. A receiver that never closes is
    // left after a bound.
    const qint64 sent = FileSender->bytesSent();
    // With 1000 bytes offered and 500 found, sent equals FileSize and only the comparison with the
    // offered size shows that the receiver will wait in vain.
    if (sent < FileSize || sent < OfferedSize) {
        FileSender->close();
        return;
    }
    // Closing the connection is enough here, as the disconnect that follows ends the window.
    armBound(SentCloseBoundMs, [this] { FileSender->close(); });
}

// There is one deadline at a time: arming a new one replaces the earlier time and action.
void TForm4::armBound(qint64 ms, std::function<void()> action)
{
    m_boundAt = platform::TickCount() + ms;
    m_boundAction = std::move(action);
    m_bound->start();
}

void TForm4::CheckBound()
{
    // The deadline itself counts as reached: armed at 1000 for 500 ms, the check does nothing at
    // 1499 and acts at 1500.
    if (!m_boundAction || platform::TickCount() < m_boundAt)
        return;
    m_bound->stop();
    // The action is moved out before it runs. It may close the window, and closeEvent clears
    // m_boundAction, which would otherwise destroy the function while it is still executing.
    const std::function<void()> action = std::exchange(m_boundAction, nullptr);
    action();
}

void TForm4::FileSenderTimeOut()
{
    if (m_done)
        return;
    // Dropped before the box opens, so that the attempt is over while the user reads the message.
    FileSender->abort();
    platform::MessageBox(QStringLiteral("ORVIK\u00AE was unable to send this file to ") + BuddyName +
                             QStringLiteral(". transfer aborted."),
                         orvik::ClientTitle, platform::BoxKind::Information, platform::BoxButtons::Ok,
                         this);
    end();
}

void TForm4::FileSenderDisconnect()
{
    end();
}

void TForm4::FileReceiveServerAccept(platform::ByteStreamConnection* connection)
{
    // Only the buddy offered to, and only once: the first one from his address receives.
    if (m_connection || m_done || TargetPath.isEmpty() ||
        connection->peerAddress() != AllowedAddress) {
        connection->close();
        return;
    }
    // Only the listener stops; the accepted connection goes on. Later clients are refused by the
    // system and do not reach this method.
    FileReceiveServer->stopListening();
    m_bound->stop();
    m_boundAction = nullptr;
    m_connection = connection;
    connect(connection, &platform::ByteStreamConnection::progress, this,
            [this](qint64 received, qint64) { FileReceiveServerRead(received); });
    connect(connection, &platform::ByteStreamConnection::fileReceived, this,
            &TForm4::FileReceiveServerFileReceived);
    connect(connection, &platform::ByteStreamConnection::error, this,
            &TForm4::FileReceiveServerDisconnect);
    connect(connection, &platform::ByteStreamConnection::disconnected, this,
            &TForm4::FileReceiveServerDisconnect);
    // From here on closeEvent keeps the ".part", even if the transfer breaks off early.
    ReceiveActive = true;
    // Started after the signals are connected, so that no progress or completion is missed.
    // FileSize limits what is taken from the connection.
    connection->receiveToFile(TargetPath + QStringLiteral(".part"), FileSize);
}

void TForm4::FileReceiveServerRead(qint64 received)
{
    BytesReceived = received;
    showProgress(QStringLiteral("Receiving"), received, false);
}

void TForm4::FileReceiveServerFileReceived()
{
    if (m_done)
        return;
    // Set for the time being, so that a disconnect caused by the close below does not end the
    // window before the file has its final name.
    m_done = true;
    if (m_connection)
        m_connection->close();
    showProgress(QStringLiteral("Receiving"), FileSize, true);
    const QString path = FinishTarget(TargetPath);
    // The finished path can differ from the claimed one, so the notice uses the returned value. An
    // empty result gives neither label nor notice, but the window still ends.
    if (!path.isEmpty()) {
        TargetPath = path;
        SetChannel(QStringLiteral("FILE TRANSFER COMPLETED."));
        if (Transfer().notifyLocalListeners)
            Transfer().notifyLocalListeners(QStringLiteral("<message.filereceived>") + TargetPath);
    }
    // Taken back because end() does nothing while it is set.
    m_done = false;
    end();
}

void TForm4::FileReceiveServerDisconnect()
{
    if (!m_done)
        end();
}

// The first call paints at once, as the timer is not yet valid. After that, calls at 40 and 120 ms
// would skip the first and paint the second.
void TForm4::showProgress(const QString& verb, qint64 bytes, bool final)
{
    if (!final && m_lastPaint.isValid() && m_lastPaint.elapsed() < PaintIntervalMs)
        return;
    m_lastPaint.start();
    const int percent = ProgressPercent(bytes, FileSize);
    // For an empty file the bar stays as it is, while label and title are still updated.
    if (FileSize > 0)
        ProgressBar->setValue(percent);
    Label2->setText(BytesLabel(verb, bytes, FileSize));
    setWindowTitle(verb + ' ' + QString::number(percent) + '%');
}

void TForm4::Button1Click()
{
    SetChannel(QStringLiteral("CANCELLED"));
    end();
}

// Only the first caller closes the window. Error and disconnect may both report the same loss, and
// the second is ignored.
void TForm4::end()
{
    if (m_done)
        return;
    m_done = true;
    close();
}

void TForm4::closeEvent(QCloseEvent* event)
{
    // Set here too, because closing from the title bar does not pass through end(). The sockets
    // shut down below may signal back, and those calls must find the window already done.
    m_done = true;
    m_animation->stop();
    m_bound->stop();
    m_boundAction = nullptr;
    // A window no sender reached leaves no empty ".part" behind.
    if (Mode == ReceiveMode && !ReceiveActive && !TargetPath.isEmpty())
        QFile::remove(TargetPath + QStringLiteral(".part"));
    if (FileSender)
        FileSender->abort();
    if (m_connection)
        m_connection->close();
    if (FileReceiveServer)
        FileReceiveServer->close();
    // Emitted while the window still exists, since its deletion follows only after the close.
    emit finished();
    event->accept();
}

} // namespace hubdesk
