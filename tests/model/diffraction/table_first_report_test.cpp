// A long reflection table reports its progress before it does any work the
// size of the table: at the first report the table's memory has not been
// cleared (nor touched page by page) by one thread, so the progress window
// comes at once after OK whatever the size of the table. Measured by the
// memory the process holds at the first report, not by a clock.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <memory>
#include <random>
#include <unistd.h>

#include "../crystal/test_crystal_builder.h"
#include "core/task_progress.h"
#include "model/diffraction/recip_lattice.h"

namespace {

// Resident bytes of the process.
int64_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// Notes the resident memory at the first report and cancels there.
struct FirstReport {
    int views = 0, updates = 0;
    int64_t residentAtFirst = -1;
    QString label;

    class View : public ProgressView
    {
    public:
        explicit View(FirstReport& r) : r_(r) {}
        bool update(qint64) override
        {
            if (r_.updates++ == 0)
                r_.residentAtFirst = residentBytes();
            return false;
        }

    private:
        FirstReport& r_;
    };
};

} // namespace

TEST(ReflectionTable, ALongTableReportsBeforeTouchingItsEntries)
{
    struct Case {
        const char* name;
        double a, b, c, alpha, beta, gamma;
        DiffractionPatternKind kind;
    } cases[] = {
        {"cubic SAD", 36.0, 36.0, 36.0, 90, 90, 90, kSADPattern},
        {"cubic ring", 36.0, 36.0, 36.0, 90, 90, 90, kRingPattern},
        {"hexagonal CBED", 34.0, 34.0, 38.0, 90, 90, 120, kKinematicalCBEDPattern},
        {"monoclinic ring", 30.0, 36.0, 33.0, 90, 131.7, 90, kRingPattern},
        {"triclinic SAD", 33.0, 35.0, 37.0, 78.0, 97.0, 109.0, kSADPattern},
    };
    FirstReport report;
    const ProgressViewFactory before =
        setProgressViewFactory([&report](const QString& label, qint64) -> std::unique_ptr<ProgressView> {
            ++report.views;
            report.label = label;
            return std::make_unique<FirstReport::View>(report);
        });
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<CrystalTestSite> sites;
    for (int i = 0; i < 1200; ++i)
        sites.push_back({i % 2 ? 14 : 8, uniform(random), uniform(random), uniform(random)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report = FirstReport();
        TRecipLattice lattice(newTestCrystal(c.a, c.b, c.c, c.alpha, c.beta, c.gamma, sites, 1), c.kind, true, false);
        lattice.maxGVector = 2.0f;
        const int64_t residentBefore = residentBytes();
        EXPECT_TRUE(lattice.buildReflectionTable(false));
        // Millions of entries of many atoms: a long table with its window.
        ASSERT_EQ(report.views, 1);
        const QRegularExpressionMatch match =
            QRegularExpression("^Computing the structure factors of (\\d+) reflections$").match(report.label);
        ASSERT_TRUE(match.hasMatch()) << report.label.toStdString();
        int32_t h = 0, k = 0, l = 0;
        lattice.extentsFor(lattice.maxGVector, h, k, l);
        const int64_t entries = int64_t(2 * h + 1) * (2 * k + 1) * (2 * l + 1);
        // The label counts the reflections summed, never more than the table holds.
        EXPECT_GT(match.captured(1).toLongLong(), 0);
        EXPECT_LE(match.captured(1).toLongLong(), entries);
        const int64_t tableBytes = entries * int64_t(sizeof(Reflection));
        EXPECT_GT(entries, 2'000'000);
        ASSERT_GE(report.updates, 1);
        // Cancelled at the first report: no table.
        EXPECT_FALSE(lattice.hasTable());
        EXPECT_FALSE(lattice.isComputing());
        // At that report the table held no more than a few pages of its own.
        EXPECT_LT(report.residentAtFirst - residentBefore, tableBytes / 8)
            << (report.residentAtFirst - residentBefore) << " bytes of a table of " << tableBytes;
    }
    setProgressViewFactory(before);
}
