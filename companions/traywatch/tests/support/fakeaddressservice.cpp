/*
 * Answers HTTP requests on a loopback port from the test's own event loop. A socket gathers bytes
 * until the blank line that ends the headers; its request line is then recorded and answered, or
 * the socket is held until release. Status and body are taken when the answer is written, so a
 * held request gets the reply set by then.
 */
#include "fakeaddressservice.h"

#include <stdexcept>

FakeAddressService::FakeAddressService()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on loopback");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString FakeAddressService::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeAddressService::setReply(int status, const QByteArray& body)
{
    m_status = status;
    m_body = body;
}

void FakeAddressService::setHolding(bool holding) { m_holding = holding; }

void FakeAddressService::release()
{
    // The list is copied and emptied before answering. A caller that hung up meanwhile has had its
    // socket deleted, which leaves a null pointer to skip.
    const auto held = m_held;
    m_held.clear();
    for (const QPointer<QTcpSocket>& socket : held) {
        if (socket)
            answer(socket);
    }
}

quint16 FakeAddressService::refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeAddressService::onReadyRead(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    // A request may come in several pieces. The mark set below keeps later bytes from recording it
    // twice.
    if (!buffer.contains("\r\n\r\n") || socket->property("seen").toBool())
        return;
    socket->setProperty("seen", true);
    requests << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
    if (m_holding)
        m_held << socket;
    else
        answer(socket);
}

void FakeAddressService::answer(QTcpSocket* socket)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(m_status) + " Answer\r\n"
                          "Content-Type: text/plain\r\n"
                          "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n"
                          "Connection: close\r\n\r\n" + m_body;
    socket->write(response);
    // Qt sends the bytes still waiting before it closes the connection.
    socket->disconnectFromHost();
}
