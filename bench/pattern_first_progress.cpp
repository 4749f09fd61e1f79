// A new SAD, CBED or ring pattern of a large cell, run as its menu command
// runs it with the options dialog answered OK: how long after OK the first
// progress report comes, the longest stretch in which the event loop did not
// run (the window frozen), and the time until the pattern window is open.
// The cell is silicon as a P1 supercell of n x n x n cubic cells (n = 11:
// 10,648 atoms). Not a Google Benchmark: one run of each command is minutes
// for the cell the figures are asked for.
//
//   bench_pattern_first_progress [n] [sad|cbed|ring ...]
// Thread count: the process's CPU affinity (taskset -c 0 for one core).

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/task_progress.h"
#include "core/thread_pool.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "resources_init.h"
#include "silent_interaction.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"

namespace {

TCrystal* siliconSupercell(int n)
{
    const double f[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},      {0.5, 0, 0.5},      {0, 0.5, 0.5},
                            {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
    auto* crystal = new TCrystal;
    crystal->a = crystal->b = crystal->c = 5.431 * n;
    crystal->updateLatticeMetric();
    delete[] crystal->basisAtoms;
    crystal->basisAtomCount = 8 * n * n * n;
    crystal->basisAtoms = new AtomSite[static_cast<size_t>(crystal->basisAtomCount)];
    int at = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (const auto& p : f) {
                    AtomSite& atom = crystal->basisAtoms[at++];
                    atom.atomicNumber = 14;
                    atom.symbol = gElementSymbols[13];
                    atom.x = (p[0] + i) / n;
                    atom.y = (p[1] + j) / n;
                    atom.z = (p[2] + k) / n;
                }
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(1, false);
    crystal->setName("Si");
    return crystal;
}

// What one command's run saw, in milliseconds from OK.
struct Timeline {
    QElapsedTimer sinceOk;
    bool running = false;
    qint64 firstView = -1, firstUpdate = -1, done = -1;
    qint64 lastTick = 0, longestFreeze = 0, freezeEnd = 0;
    int views = 0, updates = 0;

    void tick()
    {
        if (!running)
            return;
        const qint64 now = sinceOk.elapsed();
        if (now - lastTick > longestFreeze) {
            longestFreeze = now - lastTick;
            freezeEnd = now;
        }
        lastTick = now;
    }
};

Timeline* gTimeline = nullptr;

// A progress window that runs the event loop at each report, as the modal
// window of the program does.
class RecordingView : public ProgressView
{
public:
    bool update(qint64) override
    {
        if (gTimeline && gTimeline->firstUpdate < 0)
            gTimeline->firstUpdate = gTimeline->sinceOk.elapsed();
        if (gTimeline)
            ++gTimeline->updates;
        QCoreApplication::processEvents();
        return true;
    }
};

// Answers the options dialog: the zone axis and largest g, then OK; the
// clock starts at OK.
class AnsweringInteraction : public SilentInteraction
{
public:
    const char* zone = "1 1 0";
    const char* maxG = nullptr;
    int runDialog(QDialog* dialog) override
    {
        const std::vector<std::string> uvw = {std::string(1, zone[0]), std::string(1, zone[2]),
                                              std::string(1, zone[4])};
        const char* names[] = {"zoneU", "zoneV", "zoneW"};
        for (int i = 0; i < 3; ++i)
            if (auto* field = dialog->findChild<QLineEdit*>(names[i]))
                field->setText(QString::fromStdString(uvw[static_cast<size_t>(i)]));
        if (maxG)
            if (auto* field = dialog->findChild<QLineEdit*>("maxGVector"))
                field->setText(maxG);
        dialog->accept();
        if (gTimeline) {
            gTimeline->sinceOk.start();
            gTimeline->running = true;
            gTimeline->lastTick = 0;
        }
        return dialog->result();
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initQuarvexResources();
    loadCovalentRadii();
    AnsweringInteraction answers;
    setUserInteraction(&answers);
    setProgressViewFactory([](const QString&, qint64) -> std::unique_ptr<ProgressView> {
        if (gTimeline) {
            ++gTimeline->views;
            if (gTimeline->firstView < 0)
                gTimeline->firstView = gTimeline->sinceOk.elapsed();
        }
        return std::make_unique<RecordingView>();
    });
    auto palette = std::make_unique<TToolWindow>();
    gToolWindow = palette.get();

    int n = 11;
    std::vector<std::string> kinds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "sad") == 0 || std::strcmp(argv[i], "cbed") == 0 || std::strcmp(argv[i], "ring") == 0)
            kinds.emplace_back(argv[i]);
        else
            n = std::atoi(argv[i]);
    }
    if (kinds.empty())
        kinds = {"sad", "cbed", "ring"};

    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [] {
        if (gTimeline)
            gTimeline->tick();
    });
    ticker.start();

    std::printf("silicon %d x %d x %d (%d atoms), %d pool threads\n", n, n, n, 8 * n * n * n,
                ThreadPool::shared().threadCount());
    for (const std::string& kind : kinds) {
        auto* window = new TCrystalWindow(siliconSupercell(n), QString());
        Timeline timeline;
        gTimeline = &timeline;
        if (kind == "sad") {
            answers.zone = "1 1 0";
            answers.maxG = nullptr;
            window->doCommandCreateKinematicalSADPattern();
        } else if (kind == "cbed") {
            answers.zone = "1 1 1";
            answers.maxG = nullptr;
            window->doCommandCreateKinematicalCBEDPattern();
        } else {
            answers.zone = "0 0 1";
            answers.maxG = "2";
            window->doCommandCreatePowderDiffractionPattern();
        }
        // The new window's first painting belongs to the command's work.
        QCoreApplication::processEvents();
        timeline.tick();
        timeline.done = timeline.sinceOk.elapsed();
        timeline.running = false;
        gTimeline = nullptr;
        std::printf("%-5s first progress window %6lld ms, first report %6lld ms, window open %7lld ms, "
                    "longest freeze %6lld ms (ending at %lld ms), %d reports\n",
                    kind.c_str(), static_cast<long long>(timeline.firstView),
                    static_cast<long long>(timeline.firstUpdate), static_cast<long long>(timeline.done),
                    static_cast<long long>(timeline.longestFreeze), static_cast<long long>(timeline.freezeEnd),
                    timeline.updates);
        std::fflush(stdout);
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    palette.reset();
    setUserInteraction(nullptr);
    return 0;
}
