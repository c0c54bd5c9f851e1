// The window holding a million rows: the grid's reset, marking every row, and the memory it
// takes. Runs headless.
#include "uQuillon.h"
#include "uQuillonAux.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// Times the main window's grid over a million made-up rows, with no search and no music folder
// behind them. One window is built when a benchmark first asks for it and is shared by the others,
// so marks and the current row carry over. The benchmarks call the form directly or send key
// presses to its grid. The application object must exist before the window is made and outlast it,
// and main keeps that order.
constexpr int Million = 1'000'000;

// Every box answered at once, unseen.
TPrompts SilentPrompts()
{
    TPrompts prompts;
    prompts.MessageBox = [](const TMessage&) { return TMsgAnswer::Ok; };
    prompts.SelectDirectory = [](const QString&, const QString&) -> std::optional<QString> { return std::nullopt; };
    return prompts;
}

// Reads the process's peak resident memory from its VmHWM line, or gives 0 if there is none.
// std::stol skips the blanks and stops at the unit, so "VmHWM:  204800 kB" gives 204800.
long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

struct TBigWindow {
    TBigWindow() : Form(TFmMainEnv{SilentPrompts(), "/nonexistent/quillon-bench.ini", false})
    {
        Form.show();
        TListFindedFiles& files = Form.Files();
        for (int i = 0; i < Million; ++i) {
            TFindedFile entry;
            entry.FoundOrder = static_cast<std::uint32_t>(i);
            entry.Probe = {4'000'000 + i, 1, true};
            // One row in twenty is flagged, 50,000 in all, set by hand since no duplicate test
            // runs here.
            entry.Duplicate = i % 20 == 0;
            files.Add(files.InternFolder("/srv/music/Artist " + std::to_string(i / 100) + "/Album/", {}),
                      "Track " + std::to_string(i) + " - Some Artist - Some Title.mp3", entry);
        }
    }
    TFmMain Form;
};

// Made at first use, gone before the application object.
std::unique_ptr<TBigWindow> BigWindow;

TBigWindow& Window()
{
    if (!BigWindow)
        BigWindow = std::make_unique<TBigWindow>();
    return *BigWindow;
}

void BM_ShowFiles(benchmark::State& state)
{
    TFmMain& form = Window().Form;
    for (auto _ : state)
        form.ShowFiles();
    state.counters["peakRssMiB"] = static_cast<double>(PeakRssKb()) / 1024.0;
}
BENCHMARK(BM_ShowFiles)->Unit(benchmark::kMillisecond);

void BM_KeypadStarOnEveryRow(benchmark::State& state)
{
    TFmMain& form = Window().Form;
    form.ShowFiles();
    // Found by its object name, which must stay "gr" in the form: findChild gives null for a name
    // it cannot find.
    auto* gr = form.findChild<QTableView*>(QStringLiteral("gr"));
    for (auto _ : state)
        QTest::keyClick(gr, Qt::Key_Asterisk, Qt::KeypadModifier);
}
BENCHMARK(BM_KeypadStarOnEveryRow)->Unit(benchmark::kMillisecond);

void BM_InsertAndScroll(benchmark::State& state)
{
    TFmMain& form = Window().Form;
    form.ShowFiles();
    auto* gr = form.findChild<QTableView*>(QStringLiteral("gr"));
    for (auto _ : state) {
        QTest::keyClick(gr, Qt::Key_Insert);
        QTest::keyClick(gr, Qt::Key_PageDown);
        // Handles the repaints the keys asked for within the round, so that drawing is timed and
        // does not pile up.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_InsertAndScroll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which is when Qt picks its platform. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Left to the end of the program, the window would be destroyed after app, which goes when
    // main returns.
    BigWindow.reset();
    return 0;
}
