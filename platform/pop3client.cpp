#include "pop3client.h"

#include "ansi.h"
#include "curlglobal.h"
#include "pop3reply.h"

#include <QStringList>

#include <curl/curl.h>

namespace platform {

bool IsPlainHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString& label : host.split('.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
            return false;
        for (const QChar c : label)
            if (!(c.isDigit() || c == '-' || (c.unicode() < 0x80 && c.isLetter())))
                return false;
    }
    return true;
}

bool IsSafeCredential(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

struct Pop3SessionState {
    Pop3Account account;
    const std::atomic<bool>* stop = nullptr;
    CURL* curl = nullptr;
    QByteArray url;
    QByteArray lastLine;     // the server's last reply line of the current step
    qsizetype headerBytes = 0;
    QByteArray body;
    bool overflow = false;
    bool refused = false;    // the account was refused before anything was sent
};

// The callbacks reach the state through these.
static size_t HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    auto* s = static_cast<Pop3SessionState*>(user);
    const size_t n = size * count;
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    s->headerBytes += qsizetype(n);
    if (line.size() > pop3::MaxReplyLine || s->headerBytes > pop3::MaxHeaderBlock) {
        s->overflow = true;
        return 0;
    }
    s->lastLine = line;
    return n;
}

static size_t BodyCallback(char* data, size_t size, size_t count, void* user)
{
    auto* s = static_cast<Pop3SessionState*>(user);
    const size_t n = size * count;
    if (s->body.size() + qsizetype(n) > pop3::MaxHeaderBlock) {
        s->overflow = true;
        return 0;
    }
    s->body.append(data, qsizetype(n));
    return n;
}

static int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* s = static_cast<Pop3SessionState*>(user);
    return s->stop && s->stop->load() ? 1 : 0;
}

Pop3Session::Pop3Session(const Pop3Account& account, const std::atomic<bool>* stop)
    : m_state(std::make_unique<Pop3SessionState>())
{
    Pop3SessionState& s = *m_state;
    s.account = account;
    s.stop = stop;
    if (!IsPlainHostName(account.Host) || account.Port <= 0 || account.Port > 65535
        || !IsSafeCredential(account.User) || !IsSafeCredential(account.Password)) {
        s.refused = true;
        return;
    }
    EnsureCurl();
    s.curl = curl_easy_init();
    if (!s.curl) {
        s.refused = true;
        return;
    }
    s.url = "pop3://" + account.Host.toLatin1() + ':' + QByteArray::number(account.Port) + '/';
    CURL* c = s.curl;
    curl_easy_setopt(c, CURLOPT_URL, s.url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "pop3");
    curl_easy_setopt(c, CURLOPT_USERNAME, account.User.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, account.Password.constData());
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(account.StepTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(account.StepTimeoutMs));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, BodyCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &s);
}

Pop3Session::~Pop3Session()
{
    // Cleaning up the handle sends QUIT on the connection it keeps.
    if (m_state->curl)
        curl_easy_cleanup(m_state->curl);
}

QString Pop3Session::lastReply() const
{
    return orvik::Ansi::decode(pop3::ShownReply(m_state->lastLine));
}

namespace {

Pop3Error ErrorOf(CURLcode code, bool overflow)
{
    if (overflow)
        return Pop3Error::TooLong;
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return Pop3Error::LoginRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return Pop3Error::Timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return Pop3Error::Connect;
    case CURLE_ABORTED_BY_CALLBACK:
        return Pop3Error::Stopped;
    default:
        return Pop3Error::Reply;
    }
}

} // namespace

namespace {

// One step: the command, answered on one line (noBody) or with a multi-line body.
Pop3Error Perform(Pop3SessionState& s, const QByteArray& command, bool noBody)
{
    if (s.refused)
        return Pop3Error::BadAccount;
    s.headerBytes = 0;
    s.overflow = false;
    s.body.clear();
    curl_easy_setopt(s.curl, CURLOPT_CUSTOMREQUEST, command.constData());
    curl_easy_setopt(s.curl, CURLOPT_NOBODY, noBody ? 1L : 0L);
    const CURLcode code = curl_easy_perform(s.curl);
    return code == CURLE_OK && !s.overflow ? Pop3Error::None : ErrorOf(code, s.overflow);
}

} // namespace

std::optional<quint32> Pop3Session::Stat()
{
    // A single-line reply: without NOBODY libcurl would wait for a multi-line one.
    m_error = Perform(*m_state, "STAT", true);
    if (m_error != Pop3Error::None)
        return std::nullopt;
    // The STAT reply is the last line the server sent.
    const std::optional<quint32> count = pop3::ParseStatCount(m_state->lastLine);
    m_error = count ? Pop3Error::None : Pop3Error::Reply;
    return count;
}

std::optional<QByteArray> Pop3Session::Top(quint32 n)
{
    m_error = Perform(*m_state, "TOP " + QByteArray::number(n) + " 0", false);
    if (m_error != Pop3Error::None)
        return std::nullopt;
    if (pop3::ParseStatus(m_state->lastLine) != pop3::Status::Ok) {
        m_error = Pop3Error::Reply;
        return std::nullopt;
    }
    return m_state->body;
}

} // namespace platform
