/*
 * Turns a request path into a reply read from disk. serve() cuts the path into pieces, resolve()
 * finds the file they name in the root or else in the built folder, and the suffix decides the
 * content type and whether expand() fills in the "{{" tokens. expand() calls resolve() in turn for
 * the files whose sizes a page asks for. Both folders are fixed in canonical form at construction,
 * and the check that a file lies inside its folder depends on that form.
 */
#include "content.h"

#include "ansi.h"
#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace service {
namespace {

// Files are read whole into memory, so this bounds one reply. A file of exactly 67108864 bytes is
// still served.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Keys are lower case without the dot, as serve() prepares the suffix. A suffix not listed goes
// out as application/octet-stream.
const QHash<QString, QByteArray>& contentTypes()
{
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("htm"), "text/html; charset=windows-1252"},
        {QStringLiteral("html"), "text/html; charset=windows-1252"},
        {QStringLiteral("asp"), "text/html; charset=windows-1252"},
        {QStringLiteral("txt"), "text/plain; charset=windows-1252"},
        {QStringLiteral("inf"), "text/plain; charset=windows-1252"},
        {QStringLiteral("idx"), "text/plain; charset=windows-1252"},
        {QStringLiteral("ini"), "text/plain; charset=windows-1252"},
        {QStringLiteral("xml"), "text/xml; charset=windows-1252"},
        {QStringLiteral("css"), "text/css"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("ico"), "image/x-icon"},
    };
    return types;
}

// Only text that is ours to fill in; pictures and packages go out untouched.
bool isTemplate(const QString& suffix)
{
    // Stylesheets are not listed, so a token in a css file is sent as it stands.
    static const QStringList kinds = {QStringLiteral("htm"), QStringLiteral("html"),
                                      QStringLiteral("asp"), QStringLiteral("txt"),
                                      QStringLiteral("inf"), QStringLiteral("idx"),
                                      QStringLiteral("ini"), QStringLiteral("xml")};
    return kinds.contains(suffix);
}

// Also the base of the redirect, where serve() adds the location.
Reply error(int status, const char* text)
{
    Reply r;
    r.status = status;
    r.body = QByteArray(text) + "\r\n";
    return r;
}

bool isUsablePiece(const QByteArray& piece)
{
    if (piece == "." || piece == "..")
        return false;
    // Compared as unsigned, because where char is signed the bytes from 0x80 up would be negative
    // and fail as control characters. The colon is refused since it marks a drive or a stream in
    // Windows names.
    for (char c : piece) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == ':')
            return false;
    }
    return true;
}

} // namespace

namespace {

QString CanonicalRoot(const QString& root)
{
    if (root.isEmpty())
        return {};
    const QFileInfo info(root);
    // Links are resolved here because resolveIn() compares canonical paths. A folder that does not
    // exist has no canonical path, and an empty result would read as no folder given, so its
    // cleaned absolute path is kept.
    return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
}

} // namespace

// Reads m_root while setting m_built, so m_root must stay declared first in the class. Without a
// root the built folder is dropped as well.
ContentHost::ContentHost(QString root, QString built)
    : m_root(CanonicalRoot(root)), m_built(m_root.isEmpty() ? QString() : CanonicalRoot(built))
{
}

QString ContentHost::resolve(const QList<QByteArray>& pieces, bool* folder) const
{
    // Decided for each path, not for each folder: when both hold "pub" but only the built one has
    // pub/index.htm, that page is still found.
    const QString found = resolveIn(m_root, pieces, folder);
    if (!found.isEmpty() || m_built.isEmpty())
        return found;
    return resolveIn(m_built, pieces, folder);
}

QString ContentHost::resolveIn(const QString& root, const QList<QByteArray>& pieces, bool* folder) const
{
    // With no pieces, as for "/", the path stays the root itself, which the check below accepts by
    // equality.
    QString path = root;
    for (const QByteArray& piece : pieces)
        path = orvik::JoinPath(path, orvik::Ansi::decode(piece));
    const QString found = orvik::FindIgnoringCase(path);
    const QFileInfo info(found);
    if (!info.exists())
        return {};
    // A link inside the folder must not lead out of it.
    const QString canonical = info.canonicalFilePath();
    // The added "/" keeps a sibling out: for root /srv/web, the path /srv/web2/a starts with the
    // root's name but does not lie in it.
    if (canonical != root && !canonical.startsWith(root + '/'))
        return {};
    *folder = info.isDir();
    // The canonical path goes back, so the suffix that picks the content type is that of a link's
    // target.
    return canonical;
}

QByteArray ContentHost::expand(const QByteArray& text, const QByteArray& linkHost) const
{
    if (!text.contains("{{"))
        return text;
    QByteArray hostName = linkHost;
    // Brackets come first because an IPv6 host has colons inside: "[::1]:8080" gives "[::1]",
    // "localhost:8080" gives "localhost".
    if (hostName.startsWith('[')) {
        hostName = hostName.left(hostName.indexOf(']') + 1);
    } else if (const qsizetype colon = hostName.lastIndexOf(':'); colon >= 0) {
        hostName.truncate(colon);
    }
    QByteArray out = text;
    out.replace("{{host}}", linkHost);
    out.replace("{{hostname}}", hostName);
    static const QRegularExpression sizeToken(QStringLiteral("\\{\\{size:([^}]*)\\}\\}"));
    QString decoded = orvik::Ansi::decode(out);
    // Without a size token the bytes go out as they are, spared the round trip through decoding
    // and encoding.
    if (!decoded.contains(sizeToken))
        return out;
    QString result;
    qsizetype last = 0;
    // Copies the text between tokens, with last marking the end of the previous one. In
    // "a{{size:x}}b" the token spans 1 to 11, so a file x of 5 bytes gives "a5b".
    for (auto it = sizeToken.globalMatch(decoded); it.hasNext();) {
        const auto m = it.next();
        result += decoded.mid(last, m.capturedStart() - last);
        qint64 size = 0;
        bool folder = false;
        QList<QByteArray> pieces;
        bool usable = true;
        for (const QByteArray& piece : orvik::Ansi::encode(m.captured(1)).split('/')) {
            if (piece.isEmpty())
                continue;
            usable = usable && isUsablePiece(piece);
            pieces.append(piece);
        }
        // A bad path, a missing file or a folder leaves the size at 0, so the page never shows the
        // raw token. The size is that of the stored file, before any tokens of its own are filled
        // in.
        if (usable) {
            const QString file = resolve(pieces, &folder);
            if (!file.isEmpty() && !folder)
                size = QFileInfo(file).size();
        }
        result += QString::number(size);
        last = m.capturedEnd();
    }
    result += decoded.mid(last);
    return orvik::Ansi::encode(result);
}

Reply ContentHost::serve(const QByteArray& path, const QByteArray& linkHost) const
{
    if (m_root.isEmpty())
        return error(404, "not found");
    // A Windows server reads "\" as "/", so both separate pieces; ".." never climbs.
    QByteArray normal = path;
    normal.replace('\\', '/');
    QList<QByteArray> pieces;
    for (const QByteArray& piece : normal.split('/')) {
        if (piece.isEmpty())
            continue;
        if (!isUsablePiece(piece))
            return error(400, "bad path");
        pieces.append(piece);
    }
    bool folder = false;
    QString file = resolve(pieces, &folder);
    if (file.isEmpty())
        return error(404, "not found");
    if (folder) {
        // A folder asked for without its "/" moves there, so the page's relative links work.
        if (!normal.endsWith('/')) {
            Reply r = error(301, "moved");
            r.location = "http://" + linkHost + normal + "/";
            return r;
        }
        QString index;
        // Each name is tried in both folders before the next. A folder that bears such a name is
        // passed over, and clearing index keeps it from being taken as the answer after the last
        // try.
        for (const char* name : {"index.htm", "index.html", "default.htm", "default.asp"}) {
            bool isFolder = false;
            QList<QByteArray> withIndex = pieces;
            withIndex.append(name);
            index = resolve(withIndex, &isFolder);
            if (!index.isEmpty() && !isFolder)
                break;
            index.clear();
        }
        if (index.isEmpty())
            return error(404, "not found");
        file = index;
    }
    QFile f(file);
    // The size is tested before anything is read; a file that is too large or cannot be opened
    // looks missing to the client.
    if (f.size() > kMaxFileSize || !f.open(QIODevice::ReadOnly))
        return error(404, "not found");
    const QString suffix = QFileInfo(file).suffix().toLower();
    Reply r;
    r.contentType = contentTypes().value(suffix, "application/octet-stream");
    r.body = f.readAll();
    if (isTemplate(suffix))
        r.body = expand(r.body, linkHost);
    return r;
}

} // namespace service
