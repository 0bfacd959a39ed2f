// Room lines into one chat-room window: what one server line costs (parse, escape, append to
// the transcript) with an empty transcript and with thousands of lines before it. The cost
// per line must not grow with the transcript. "--check" times the same number of lines early
// and late and prints "GROWS" when the late ones cost more than three times as much.
#include "chat/chatroom.h"
#include "chat/tform14.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

double perLine(Room& r, int lines)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lines; ++i)
        r.line();
    return double(t.nsecsElapsed()) / lines;
}

int check()
{
    Room r;
    perLine(r, 200); // warm up
    const double early = perLine(r, 1000);
    perLine(r, 6000);
    const double late = perLine(r, 1000);
    std::printf("early %.1f us/line, late (after 8200 lines) %.1f us/line\n", early / 1000, late / 1000);
    if (late > 3 * early) {
        std::printf("GROWS: the cost per line grows with the transcript\n");
        return 1;
    }
    std::printf("flat\n");
    return 0;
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
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--check") == 0)
            checking = true;
        else
            rest.push_back(argv[i]);
    }
    if (checking)
        return check();
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
