// The download job over loopback: a 64 MiB answer fetched into a file, with the progress
// handed to the UI thread and waited for after every 1024 bytes, as the download windows see it.
//
//   download-bench [--mib=N] [Google Benchmark options]
#include "downloadjob.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Size of the answer in bytes. main may change it before the benchmarks run; the server's body,
// the job's expected total and the final size check all use it.
qint64 g_bytes = 64ll * 1024 * 1024;

// A plain HTTP server on its own thread: every connection gets the same answer.
class LoopbackServer {
public:
    // Builds the whole answer first and starts the thread last, because serve() reads the socket,
    // head and body without a lock.
    explicit LoopbackServer(qint64 bytes)
    {
        m_body.assign(static_cast<size_t>(bytes), 'x');
        m_head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes) + "\r\nConnection: close\r\n\r\n";
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 here, so the system picks a free one at bind; getsockname then reads it
        // back for port().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 4);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The shutdown wakes a thread blocked in accept, which then fails and ends serve(). The join
    // must finish before the members go, as the thread still uses them; an answer being sent is
    // finished or broken off first.
    ~LoopbackServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stop) {
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            // The request is read once and its content ignored, since the answer is the same for
            // any URL.
            char request[4096];
            (void)!read(fd, request, sizeof request);
            sendAll(fd, m_head.data(), m_head.size());
            sendAll(fd, m_body.data(), m_body.size());
            close(fd);
        }
    }
    // write may accept only part of the data, so the loop moves on by what was taken. An error
    // ends it quietly, and the benchmark's size check then shows the short file.
    static void sendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n <= 0)
                return;
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::string m_head;
    std::string m_body;
    // Atomic because the destructor sets it on one thread while serve() reads it on another.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_DownloadJob(benchmark::State& state)
{
    LoopbackServer server(g_bytes);
    QTemporaryDir dir;
    const QString url = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(server.port());
    qint64 steps = 0;
    for (auto _ : state) {
        QEventLoop loop;
        auto* job = new platform::DownloadJob;
        job->Url = url;
        job->DestFile = dir.filePath(QStringLiteral("big.bin"));
        job->TotalBytes = g_bytes;
        job->OnProgress = [&](qint64) { ++steps; };
        // Starts as Running, so a loop that ended without OnDone would fail the check below.
        platform::DownloadOutcome outcome = platform::DownloadOutcome::Running;
        // Copies the outcome while the job is at hand; after start() this function does not touch
        // the job again. The captured locals outlive the callback because loop.exec() returns only
        // after the quit.
        job->OnDone = [&](platform::DownloadJob* done) {
            outcome = done->Outcome();
            loop.quit();
        };
        job->setFreeOnTerminate(true);
        job->start();
        loop.exec();
        if (outcome != platform::DownloadOutcome::Complete || QFile(dir.filePath("big.bin")).size() != g_bytes) {
            state.SkipWithError("the download did not complete");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_bytes);
    // Average progress calls per download; the lower limit of 1 keeps the divisor from being zero.
    state.counters["progress_steps"] = benchmark::Counter(double(steps) / double(std::max<int64_t>(1, state.iterations())));
}
// Measured by wall clock, as the server works on its own thread and this one mostly waits in the
// event loop.
BENCHMARK(BM_DownloadJob)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mib=", 6) == 0) {
            g_bytes = std::atoll(argv[i] + 6) * 1024 * 1024;
            // Closes the gap so Google Benchmark does not see the option, then steps i back to
            // look at the argument that moved in. With --mib=8 at index 1, g_bytes becomes 8388608
            // and index 1 is examined again.
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    // The final 0 keeps a platform already set in the environment. This must come before
    // QApplication, which picks its platform when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
