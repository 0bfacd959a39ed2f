// Room lines into one chat-room window: what one server line costs (parse, escape, append to
// the transcript) with an empty transcript and with thousands of lines before it. The cost
// per line must not grow with the transcript. "--check" counts what the same number of lines
// allocates early and late, and the transcript's paragraphs against their bound, and prints
// "GROWS" when the late lines allocate more than three times as much or the transcript has
// passed its bound; the times it prints are figures only, as a busy machine stretches them.
// "--burst[=N]" (by hand, not a test) sends N lines (50,000) and then a PING over loopback
// into a shown room window and prints when the PING was answered, when the last line was
// shown and the longest wait of the event loop meanwhile.
#include "chat/chatroom.h"
#include "chat/tform14.h"

#include "linesocket.h"
#include "workslices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// What this thread allocates while counting: blocks and bytes asked of malloc, calloc and
// realloc (operator new and Qt's containers come through them).
namespace allocations {
thread_local bool counting = false;
std::size_t blocks = 0;
std::size_t bytes = 0;
void note(std::size_t size)
{
    if (counting) {
        ++blocks;
        bytes += size;
    }
}
} // namespace allocations

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size)
{
    allocations::note(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    allocations::note(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size)
{
    allocations::note(size);
    return __libc_realloc(block, size);
}
}

using namespace hubdesk;

namespace {

struct Room {
    std::unique_ptr<TForm14> form = std::make_unique<TForm14>();
    ChatRoom* room = new ChatRoom(form.get());
    int next = 0;

    Room()
    {
        form->RoomMode = true;
        form->RoomName = QStringLiteral("Lobby");
        form->Channel = QStringLiteral("#lobby");
        form->Nick = QStringLiteral("me");
    }
    void line()
    {
        room->TextClient1LineReceived(":bob!~b@10.0.0.2 PRIVMSG #lobby :line " + QByteArray::number(next++)
                                      + " with {braces}, \\slashes\\ and \xef\xe9 bytes");
    }
};

void BM_RoomLine(benchmark::State& state)
{
    Room r;
    for (int i = 0; i < state.range(0); ++i)
        r.line();
    for (auto _ : state)
        r.line();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoomLine)->ArgName("before")->Arg(0)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Per line: blocks and bytes allocated, and microseconds (a figure only).
struct Cost {
    double blocks = 0;
    double bytes = 0;
    double us = 0;
};

Cost perLine(Room& r, int lines)
{
    allocations::blocks = allocations::bytes = 0;
    QElapsedTimer t;
    t.start();
    allocations::counting = true;
    for (int i = 0; i < lines; ++i)
        r.line();
    allocations::counting = false;
    return {double(allocations::blocks) / lines, double(allocations::bytes) / lines, t.nsecsElapsed() / 1000.0 / lines};
}

int check()
{
    Room r;
    perLine(r, 200); // warm up
    const Cost early = perLine(r, 1000);
    perLine(r, 6000);
    const Cost late = perLine(r, 1000);
    const int paragraphs = r.form->Memo2->document()->blockCount();
    std::printf("early %.1f allocations, %.0f bytes, %.1f us per line\n", early.blocks, early.bytes, early.us);
    std::printf("late (after 8200 lines) %.1f allocations, %.0f bytes, %.1f us per line\n", late.blocks, late.bytes,
                late.us);
    std::printf("transcript %d paragraphs, bound %d\n", paragraphs, TranscriptMaxBlocks);
    bool grows = false;
    if (paragraphs > TranscriptMaxBlocks) {
        std::printf("GROWS: the transcript is past its bound\n");
        grows = true;
    }
    if (late.blocks > 3 * early.blocks || late.bytes > 3 * early.bytes) {
        std::printf("GROWS: the work per line grows with the transcript\n");
        grows = true;
    }
    if (!grows)
        std::printf("flat\n");
    return grows ? 1 : 0;
}

int burst(int lines)
{
    Room r;
    r.form->show();
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    r.room->TextClient1->connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!QTest::qWaitFor([&] { return server.hasPendingConnections() && r.room->TextClient1->isConnected(); }, 5000)) {
        std::printf("no connection\n");
        return 1;
    }
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QByteArray data;
    for (int i = 0; i < lines; ++i)
        data += ":bob!~b@10.0.0.2 PRIVMSG #lobby :line " + QByteArray::number(i) + " with {braces}, \\slashes\\ and \xef\xe9 bytes\r\n";
    data += "PING :burst\r\n";
    const QByteArray last = "line " + QByteArray::number(lines - 1) + " with";
    QElapsedTimer t;
    qint64 pong = -1;
    qint64 shown = -1;
    qint64 longestWait = 0;
    qint64 lastTick = 0;
    QByteArray answers;
    QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] {
        answers += peer->readAll();
        if (pong < 0 && answers.contains("PONG :burst"))
            pong = t.elapsed();
    });
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = t.elapsed();
        longestWait = std::max(longestWait, now - lastTick);
        lastTick = now;
        const QTextDocument* doc = r.form->Memo2->document();
        if (shown < 0 && doc->findBlockByNumber(doc->blockCount() - 2).text().contains(QString::fromLatin1(last)))
            shown = now;
    });
    t.start();
    probe.start();
    peer->write(data);
    QTest::qWaitFor([&] { return pong >= 0 && shown >= 0; }, 600000);
    std::printf("burst of %d lines: PING answered after %lld ms, the last line shown after %lld ms, "
                "the event loop waited at most %lld ms (slices of %lld ms)\n",
                lines, static_cast<long long>(pong), static_cast<long long>(shown),
                static_cast<long long>(longestWait), static_cast<long long>(platform::WorkSliceMs));
    return pong >= 0 && shown >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("ORVIK_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("ORVIK_WINDOWS_DIR", (runtime.path() + QStringLiteral("/windows")).toLocal8Bit());
    QApplication app(argc, argv);
    std::vector<char*> rest;
    bool checking = false;
    int burstLines = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--check") == 0)
            checking = true;
        else if (i > 0 && std::strncmp(argv[i], "--burst", 7) == 0)
            burstLines = argv[i][7] == '=' ? std::atoi(argv[i] + 8) : 50000;
        else
            rest.push_back(argv[i]);
    }
    if (checking)
        return check();
    if (burstLines > 0)
        return burst(burstLines);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
