// The news and the ticker at work: one ticker tick (a step and the paint of the default skin's
// paint box), which runs 40 times a second while the user is signed on; the ticker's load of
// ten sources with sponsor pictures, after every update; and the headline picker over a 2 MiB
// page (the largest a source may send) in which no line qualifies.
//
//   news-bench [Google Benchmark options]
#include "app/windowwiring.h"
#include "mainwindow/mainwindow.h"
#include "common/newsparse.h"
#include "news/ticker.h"
#include "session/sessionstate.h"

#include "benchenv.h"
#include "folders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace hubdesk;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "news-bench: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program folder with the default skin, ten sources of ten headlines, three sponsors.
class BenchFolders {
public:
    BenchFolders()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("windows"));
        qputenv("ORVIK_WINDOWS_DIR", (m_root.path() + QStringLiteral("/windows")).toLocal8Bit());
        const QString program = m_root.path() + QStringLiteral("/program/");
        orvik::SetExeDirOverride(program);
        const QString source = QStringLiteral(ORVIK_SOURCE_DIR);
        QDir().mkpath(program + QStringLiteral("skins"));
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), source + QStringLiteral("/assets/skins/active"),
                                                 program + QStringLiteral("skins/active")});
        QByteArray news;
        for (int s = 0; s < 10; ++s) {
            news += "[Source " + QByteArray::number(s) + "]\r\n";
            for (int k = 0; k < 10; ++k)
                news += QByteArray::number(k) + "=Headline " + QByteArray::number(k) + " of source "
                        + QByteArray::number(s) + " with a few more words to wrap\xb6http://news.example/"
                        + QByteArray::number(s) + "/" + QByteArray::number(k) + ".htm\r\n";
        }
        WriteFile(program + QStringLiteral("News.ini"), news);
        AdsList.clear();
        for (int n = 0; n < 3; ++n) {
            WriteFile(program + QStringLiteral("ads/%1.gif").arg(n),
                      ReadFile(source + QStringLiteral("/assets/content/sponsers/orvik/sponsor%1.gif").arg(n + 1)));
            AdsList << QStringLiteral("http://x/%1.gif;http://sponsor.example/%1.htm;Sponsor").arg(n);
        }
    }
    ~BenchFolders() { orvik::SetExeDirOverride(QString()); }

private:
    QTemporaryDir m_root;
};

// The main window shown with the default skin: its paint box is the ticker's.
struct ShownWindow {
    const std::unique_ptr<TForm1> window{CreateMainWindow()};
    TForm1& form = *window;
    ShownWindow()
    {
        SoundOn = false;
        form.show();
        QCoreApplication::processEvents();
        CreateTicker(form.PaintBox1);
        ReloadTicker();
        Ticker->ScrollTimer->stop();
        Ticker->PauseTimer->stop();
    }
    ~ShownWindow() { DisposeTicker(); }
};

void BM_TickerTick(benchmark::State& state)
{
    BenchFolders folders;
    ShownWindow window;
    QWidget* box = window.form.PaintBox1;
    if (box->width() < 50 || box->height() < 50 || Ticker->Items.size() != 6 * 10 + 6) {
        state.SkipWithError("the ticker is not loaded on the skin's paint box");
        return;
    }
    for (auto _ : state) {
        Ticker->Step();
        box->repaint();
        // Never held at a stop: every tick steps and paints.
        Ticker->ScrollTimer->stop();
        Ticker->PauseTimer->stop();
    }
    state.counters["box_w"] = box->width();
    state.counters["box_h"] = box->height();
    state.counters["picture_rows"] = Ticker->Bitmap.height();
}
BENCHMARK(BM_TickerTick)->Unit(benchmark::kMicrosecond);

void BM_TickerLoad(benchmark::State& state)
{
    BenchFolders folders;
    ShownWindow window;
    for (auto _ : state) {
        ReloadTicker();
        benchmark::DoNotOptimize(Ticker->Bitmap.constBits());
    }
    if (Ticker->Items.size() != 6 * 10 + 6)
        state.SkipWithError("not every headline and picture was loaded");
    state.counters["items"] = double(Ticker->Items.size());
}
BENCHMARK(BM_TickerLoad)->Unit(benchmark::kMillisecond);

// Every line is a link with a closing tag, so every line is taken apart; none passes the filter.
void BM_ParseNewsPage(benchmark::State& state)
{
    const QByteArray line = "<li><a href=\"other/story.htm\" target=\"_blank\"><b>Not a story of this desk</b></a></li>\r\n";
    QByteArray page;
    while (page.size() + line.size() <= 2 * 1024 * 1024)
        page += line;
    for (auto _ : state) {
        const NewsPage parsed = ParseNewsPage(page, QStringLiteral("http://h/news/"), QStringLiteral("stories/"),
                                              {QStringLiteral("chess")}, true, {});
        if (!parsed.headlines.isEmpty()) {
            state.SkipWithError("a line qualified");
            return;
        }
    }
    state.counters["page_MiB"] = double(page.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ParseNewsPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
