#pragma once
// The content host: the files under the content folder, served as a Windows web server serves
// them (names found without regard to case, a folder answered by its index page). Text files
// may name the host they are served from, so that one content folder works under whatever
// address the service listens on: "{{host}}" becomes the host and port the client asked for,
// "{{hostname}}" the host alone, and "{{size:path}}" the size in bytes of another content file.
#include <QByteArray>
#include <QString>

namespace service {

struct Reply {
    int status = 200;
    QByteArray contentType = "text/plain; charset=windows-1252";
    QByteArray body;
    QByteArray location; // for redirects
};

class ContentHost {
public:
    // An empty root serves nothing. A file the root lacks is looked for in built (when given):
    // the files the build makes rather than the source tree holds, such as the signed update.
    explicit ContentHost(QString root, QString built = {});

    // path: the request path, percent-decoded bytes. linkHost: "host:port" for the links.
    Reply serve(const QByteArray& path, const QByteArray& linkHost) const;

    const QString& root() const { return m_root; }

private:
    // The existing file for the path's pieces, or empty; folder set when it is a folder.
    QString resolve(const QList<QByteArray>& pieces, bool* folder) const;
    QString resolveIn(const QString& root, const QList<QByteArray>& pieces, bool* folder) const;
    QByteArray expand(const QByteArray& text, const QByteArray& linkHost) const;

    QString m_root;
    QString m_built;
};

} // namespace service
