/*
 * Sends hand-built HTTP requests over a blocking socket and runs a whole service inside the test
 * process. TestService builds the store, service and server on a thread of its own through
 * inThread(), and the test then talks to them over loopback. Because inThread() blocks its caller,
 * setup is complete when the constructor returns and teardown when the destructor does.
 */
#include "httpclient.h"

#include "httpserver.h"
#include "password.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

QByteArray HttpResult::header(const QByteArray& name) const
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpResult RawRequest(quint16 port, const QByteArray& request, const QHostAddress& from)
{
    HttpResult result;
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return result;
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    // The server's close marks the end of the answer, as no Content-Length is read. The 10 second
    // limit is checked between waits of up to 1 second; the readAll() after the loop collects
    // bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 10000) {
        if (socket.waitForReadyRead(1000))
            all += socket.readAll();
    }
    all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return result;
    result.head = all.left(end);
    result.body = all.mid(end + 4);
    // "HTTP/1.1 200 OK" splits into three parts, and the second becomes status 200.
    const QList<QByteArray> statusLine = result.head.left(result.head.indexOf('\r')).split(' ');
    if (statusLine.size() >= 2)
        result.status = statusLine[1].toInt();
    return result;
}

HttpResult Get(quint16 port, const QByteArray& target, const QHostAddress& from,
               const QByteArray& host)
{
    const QByteArray hostHeader = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
    return RawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n\r\n",
                      from);
}

QByteArray Scrambled(const QString& typed) { return service::ScrambleTypedPassword(typed); }

TestService::TestService(const QString& contentDir, int headTimeoutMs)
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // The objects are created on the thread that will use them, because Qt sockets and timers
    // belong to the thread they are made in.
    inThread([&] {
        m_store = std::make_unique<service::Store>();
        QString error;
        if (!m_store->open(m_data.path(), &error))
            ADD_FAILURE() << error.toStdString();
        service::ServiceOptions options;
        // Called on the server's thread while a test may call setNow(), which is why m_now is
        // atomic.
        options.now = [this] { return m_now.load(); };
        m_service = std::make_unique<service::Service>(*m_store, service::ContentHost(contentDir),
                                                       options);
        m_server = std::make_unique<service::HttpServer>(
            [this](const service::RequestHead& r, const QHostAddress& peer, const QByteArray& host) {
                return m_service->handle(r, peer, host);
            });
        m_server->setHeadTimeout(headTimeoutMs);
        // Port 0 lets the system choose a free port, so the real number is known only after
        // listen().
        if (m_server->listen(QHostAddress::LocalHost, 0))
            m_port = m_server->port();
    });
    if (m_port == 0)
        ADD_FAILURE() << "the service did not listen";
}

TestService::~TestService()
{
    // Taken down in reverse order of creation: the server's handler calls m_service, which was
    // built on the store. The context goes last, as inThread() needs it.
    inThread([&] {
        m_server.reset();
        m_service.reset();
        m_store.reset();
        delete m_context;
    });
    m_thread.quit();
    m_thread.wait();
}

void TestService::inThread(const std::function<void()>& f)
{
    // Calling this from the server's own thread would deadlock, since the caller waits for that
    // thread's event loop.
    QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
}

void TestService::withStore(const std::function<void(service::Store&)>& f)
{
    inThread([&] { f(*m_store); });
}

void TestService::registerUser(const QByteArray& name, const QString& password)
{
    const HttpResult r = get("/register.asp?firstname=Test&lastname=User&address=&city=&state="
                             "&zip=&username=" + name + "&password=" + Scrambled(password) +
                             "&publickey=orvik&lastipaddress=&partner=orvik&phonenumber=0"
                             "&emailaddress=t@example.org&creditcard=0&creditcardname=0"
                             "&creditcardexpiration=0&creditcardnumber=0&lang=en&ocf=0");
    // A failed ASSERT leaves only this helper, and the calling test goes on. The name goes into
    // the target unencoded, so it must already be fit for a URL.
    ASSERT_EQ(r.body, "success\r\n") << name.constData();
}

void TestService::login(const QByteArray& name, const QString& password,
                        const QByteArray& reportedAddress, const QHostAddress& from)
{
    const HttpResult r = get("/login.asp?Login=" + name + "&Password=" + Scrambled(password) +
                                 "&IPAddress=" + reportedAddress +
                                 "&publickey=orvik&RASType=3&version=1.0",
                             from);
    ASSERT_EQ(r.body, "success\r\n") << name.constData();
}
