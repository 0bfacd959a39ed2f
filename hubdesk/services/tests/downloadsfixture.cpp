/*
 * Supplies the download tests with known bytes and with a local server whose answer can stop
 * partway. A PartialServer announces its whole body but sends only the first part; finish() later
 * completes the answers it held open.
 */
#include "downloadsfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

void ContentFolder::write(const QString& relative, const QByteArray& bytes) const
{
    SuiteDirs::writeFile(m_dir.filePath(relative), bytes);
}

// The i / 251 term shifts the 26-letter cycle by one every 251 bytes, so a misplaced block is
// likely to show: bytes 0, 1 and 2 are a, h and o.
QByteArray Pattern(qint64 n)
{
    QByteArray out;
    out.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        out += char('a' + (i * 7 + i / 251) % 26);
    return out;
}

PartialServer::PartialServer(qint64 announced, qint64 sent, bool closeAfter)
    : m_body(Pattern(announced)), m_sent(sent), m_close(closeAfter)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                // A request may arrive in several pieces; the property keeps a later piece from
                // getting a second answer.
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                              + "\r\nConnection: close\r\n\r\n" + m_body.left(m_sent));
                socket->flush();
                if (m_close)
                    socket->disconnectFromHost();
                else
                    m_held << socket;
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString PartialServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void PartialServer::finish()
{
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_held)) {
        // A client that gave up has had its socket deleted, which leaves a null pointer here.
        if (socket) {
            socket->write(m_body.mid(m_sent));
            socket->disconnectFromHost();
        }
    }
    m_held.clear();
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    return QTest::qWaitFor(done, ms);
}
