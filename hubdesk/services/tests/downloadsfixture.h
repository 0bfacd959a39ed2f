#pragma once
// Test helpers of the download window, the remote-update job and the banner: a content folder
// of the test's own served by the stand-in service, and a server that answers slowly or breaks
// off mid-body.
#include "serviceprocess.h"
#include "suitedirs.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>

// A content folder for the stand-in; files are written before it starts or while it runs.
class ContentFolder {
public:
    QString path() const { return m_dir.path(); }
    void write(const QString& relative, const QByteArray& bytes) const;
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

// Answers every request with a 200 announcing `announced` bytes, sends the first `sent` bytes
// of the body, then either holds the connection open (slow) or closes it (broken).
class PartialServer : public QObject {
public:
    PartialServer(qint64 announced, qint64 sent, bool closeAfter);
    QString url(const QString& path = QStringLiteral("/file.bin")) const;
    QByteArray body() const { return m_body; }
    void finish(); // sends the rest of every held answer

private:
    QTcpServer m_server;
    QByteArray m_body;
    qint64 m_sent;
    bool m_close;
    QList<QPointer<QTcpSocket>> m_held;
};

// Bytes 0..n-1 of a fixed pattern.
QByteArray Pattern(qint64 n);

// Runs the event loop until done() or ms pass.
bool WaitFor(const std::function<bool()>& done, int ms = 15000);
