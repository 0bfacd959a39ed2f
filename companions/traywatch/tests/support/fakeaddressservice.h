#pragma once
// A loopback HTTP server that stands in for the service's address page: it records every
// request line and answers with the status and body the test sets, or holds the answers until
// the test releases them.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class FakeAddressService : public QObject {
    Q_OBJECT
public:
    FakeAddressService();

    // "127.0.0.1:port", as servers.ini names a host.
    QString host() const;
    quint16 port() const { return m_server.serverPort(); }

    void setReply(int status, const QByteArray& body);
    // While holding, requests are read and recorded but not answered.
    void setHolding(bool holding);
    // Answers every held request with the current reply.
    void release();

    QStringList requests; // "GET /IPrequest.asp HTTP/1.1"
    int heldCount() const { return int(m_held.size()); }

    // A port on which nothing listens.
    static quint16 refusedPort();

private:
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    bool m_holding = false;
    QList<QPointer<QTcpSocket>> m_held;
};
