// The buddy list at its size without limit: 10,000 contact files. Measures what a user waits
// for at sign-on (the contact files read into a fresh list and the list painted once, with the
// files left offline and left online), what one presence change costs (one buddy set away and
// the list repainted), the memory of the view's picture, and what the main window spends every
// second (one heartbeat call, whose keepalive step walks every entry, and the 61st call, whose
// ping walks them again).
//
//   buddy-bench [--buddies=N] [Google Benchmark options]
#include "buddies/buddyview.h"
#include "buddies/peerlink.h"
#include "mainwindow/heartbeat.h"
#include "app/windowwiring.h"
#include "mainwindow/mainwindow.h"
#include "session/sessionstate.h"

#include "benchenv.h"
#include "folders.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace hubdesk;

namespace {

int g_buddies = 10000;
const QString User = QStringLiteral("ann");

// A Windows folder and a program folder of their own, with the user's contact files.
class BenchFolders {
public:
    BenchFolders()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("windows"));
        QDir(m_root.path()).mkpath(QStringLiteral("program"));
        qputenv("ORVIK_WINDOWS_DIR", (m_root.path() + QStringLiteral("/windows")).toLocal8Bit());
        orvik::SetExeDirOverride(m_root.path() + QStringLiteral("/program/"));
        orvik::ForceFolders(orvik::UserFolder(User));
    }
    ~BenchFolders() { orvik::SetExeDirOverride(QString()); }

    static QString ContactPath(int i)
    {
        return orvik::JoinPath(orvik::UserFolder(User), QStringLiteral("buddy%1.cnt").arg(i, 5, 10, QLatin1Char('0')));
    }
    // Every tenth one a group, every twentieth blocked; online as the last session left it.
    static void WriteContacts(int count, bool online)
    {
        for (int i = 0; i < count; ++i) {
            QByteArray text = "[Friend]\r\nUserID=buddy" + QByteArray::number(i) + "\r\nemail=buddy"
                              + QByteArray::number(i) + "@example.com\r\nonline=" + (online ? "1" : "0") + "\r\n";
            if (i % 10 == 9)
                text += "isGroup=1\r\nmembers=buddy1,buddy2,\r\n";
            if (i % 20 == 7)
                text += "BLOCK=1\r\n";
            QFile file(ContactPath(i));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
                std::fprintf(stderr, "buddy-bench: cannot write %s\n", qPrintable(file.fileName()));
                std::exit(1);
            }
        }
    }

private:
    QTemporaryDir m_root;
};

// The session as a signed-on, logged-in user has it; no sound.
void SignedOn()
{
    LoginName = User;
    UserEmail = QStringLiteral("ann@example.com");
    LocalAddress = QStringLiteral("10.0.0.5");
    LoggedIn = Connected = true;
    SoundOn = false;
    AwayMode = false;
    IdleInfo = TIdleInfo();
    BuddyScrollTop = 0;
    SelectedBuddy = nullptr;
    MailCheckEnabled = AutoBuddyCheck = AutoNewsUpdate = false;
    KeepAliveInterval = 60;
    MinuteTicks = HintTicks = 0;
    RefreshTicks = MailCheckTicks = 0;
}

// A signed-on user's main window with the list of g_buddies offline buddies loaded and painted.
struct LoadedList {
    BenchFolders folders;
    std::unique_ptr<TForm1> form;
    LoadedList()
    {
        SignedOn();
        BenchFolders::WriteContacts(g_buddies, false);
        form.reset(CreateMainWindow());
        form->Link->LoadBuddies(true);
        form->frCanvas1->RefreshBuddyList();
    }
};

// Sign-on: LoadBuddies into a fresh list, then the first paint of the whole list. The files
// either say offline already (the usual case) or online (the last session ended with every
// buddy online, so the load rewrites every file).
void BM_SignOnLoad(benchmark::State& state)
{
    const bool filesOnline = state.range(0) != 0;
    BenchFolders folders;
    SignedOn();
    BenchFolders::WriteContacts(g_buddies, false);
    const std::unique_ptr<TForm1> window(CreateMainWindow());
    TForm1& form = *window;
    // The two halves apart, as averages over the iterations.
    double loadMs = 0;
    double paintMs = 0;
    double behindMs = 0; // the files' rewrite after the load returned
    QElapsedTimer timer;
    OfflineRewrite& rewrite = form.Link->Model().OfflineFiles();
    for (auto _ : state) {
        if (filesOnline) {
            state.PauseTiming();
            BenchFolders::WriteContacts(g_buddies, true);
            state.ResumeTiming();
        }
        timer.start();
        form.Link->LoadBuddies(true);
        loadMs += double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        form.frCanvas1->RefreshBuddyList();
        paintMs += double(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(form.BuddyImage.constBits());
        state.PauseTiming();
        timer.start();
        if (!rewrite.wait(600000)) {
            state.SkipWithError("the files left online were not rewritten");
            return;
        }
        behindMs += double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    if (form.Link->Model().FriendsList().count() != g_buddies
        || form.frCanvas1->ListHeight() != BuddyRowHeight * g_buddies + 2) {
        state.SkipWithError("the list was not loaded and laid out whole");
        return;
    }
    state.counters["buddies"] = g_buddies;
    state.counters["load_ms"] = loadMs / double(state.iterations());
    state.counters["paint_ms"] = paintMs / double(state.iterations());
    state.counters["total_ms"] = (loadMs + paintMs) / double(state.iterations());
    state.counters["behind_ms"] = behindMs / double(state.iterations());
    state.counters["image_MB"] = double(form.BuddyImage.sizeInBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SignOnLoad)->ArgName("files_online")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// One presence change in a loaded, painted list: a buddy in the middle of the list set away (or
// back), as his away message arrives, and the list repainted as the event loop does it.
void BM_PresenceChange(benchmark::State& state)
{
    LoadedList loaded;
    TForm1& form = *loaded.form;
    BuddyModel& model = form.Link->Model();
    const QString name = QStringLiteral("buddy%1").arg(g_buddies / 2, 5, 10, QLatin1Char('0'));
    Tbuddy* entry = model.FindBuddy(name);
    if (!entry) {
        state.SkipWithError("no buddy in the middle of the list");
        return;
    }
    bool away = false;
    for (auto _ : state) {
        away = !away;
        model.SetBuddyAway(name, away, QStringLiteral("back soon"));
        form.frCanvas1->EnsurePainted();
        benchmark::DoNotOptimize(form.BuddyImage.constBits());
    }
    if (form.frCanvas1->RefreshPending() || entry->TextColor != (away ? clYellow : clGray)) {
        state.SkipWithError("the change was not painted");
        return;
    }
    state.counters["buddies"] = g_buddies;
    state.counters["image_MB"] = double(form.BuddyImage.sizeInBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PresenceChange)->Unit(benchmark::kMillisecond);

// One heartbeat call with every buddy that is not a group online (each other one's countdown
// running); minute: the 61st call, which also pings every online buddy.
void BM_HeartbeatTick(benchmark::State& state)
{
    const bool minute = state.range(0) != 0;
    LoadedList loaded;
    TForm1& form = *loaded.form;
    form.Beat->Hooks().cursorPos = [] { return QPoint(300, 200); };
    const FriendsListBox& list = form.Link->Model().FriendsList();
    int online = 0;
    for (int i = 0; i < list.count(); ++i) {
        Tbuddy* entry = list.at(i);
        if (entry->IsGroup)
            continue;
        // Online without a connection of his own: the walks visit him, nothing is written.
        entry->Online = true;
        ++online;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Nobody's countdown runs out and the away mode stays off, whatever the iteration.
        for (int i = 0; i < list.count(); ++i)
            list.at(i)->KeepAlive = OnlineKeepAlive;
        IdleInfo = TIdleInfo();
        IdleInfo.LastCursorX = 300;
        IdleInfo.LastCursorY = 200;
        MinuteTicks = minute ? HeartbeatMinute - 1 : 0;
        state.ResumeTiming();
        form.Timer2Timer();
    }
    if (list.at(0)->KeepAlive != OnlineKeepAlive - 1 || (minute && MinuteTicks != 0)) {
        state.SkipWithError("the heartbeat did not walk the list");
        return;
    }
    state.counters["buddies"] = g_buddies;
    state.counters["online"] = online;
}
BENCHMARK(BM_HeartbeatTick)->ArgName("minute")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Our own option first; the rest is Google Benchmark's.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--buddies=", 10) == 0)
            g_buddies = std::max(1, std::atoi(argv[i] + 10));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    BenchEnvironment environment;
    QApplication app(argc, argv);
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
