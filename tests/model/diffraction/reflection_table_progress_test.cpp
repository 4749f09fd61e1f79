// The reflection table of a new pattern waits for the pattern's options
// (its largest g), and a long table shows a progress window whose Cancel
// leaves no table.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "core/task_progress.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "silicon_supercell.h"

namespace {

struct RecordedProgress {
    std::vector<QString> labels;
    int updates = 0;
};

class CancellingView : public ProgressView
{
public:
    CancellingView(RecordedProgress& record, bool cancel = true) : record(record), cancel(cancel) {}
    bool update(qint64) override
    {
        ++record.updates;
        return !cancel; // Cancel at once, or let it run
    }
    RecordedProgress& record;
    bool cancel;
};

// The reflections whose structure factors the table holds: within the
// largest g, summed (not left for a later turn to reach).
int64_t summedReflections(const TRecipLattice& lattice)
{
    const float gMax2 = lattice.maxGVector * lattice.maxGVector;
    int64_t n = 0;
    for (const Reflection& r : lattice.reflections)
        n += r.gSquared <= gMax2 && r.potential != kPotentialNotComputed &&
             (r.gSquared > 0.0f || (r.h == 0 && r.k == 0 && r.l == 0));
    return n;
}

} // namespace

TEST(ReflectionTable, ANewPatternsTableWaitsForItsLargestG)
{
    TRecipLattice lattice(siliconSupercell(2), kSADPattern, true, false);
    EXPECT_FALSE(lattice.hasTable());
    EXPECT_EQ(lattice.entryCount(), 0);
    // The options may change the largest g: nothing is computed meanwhile.
    lattice.maxGVector = 0.8f;
    EXPECT_TRUE(lattice.recomputeReflections());
    EXPECT_EQ(lattice.entryCount(), 0);
    ASSERT_TRUE(lattice.buildReflectionTable(false));
    ASSERT_TRUE(lattice.hasTable());
    // |h| <= g |a| + 1 on each axis of the 10.862 angstrom cube.
    EXPECT_EQ(lattice.hMax, 9);
    EXPECT_EQ(lattice.entryCount(), 19 * 19 * 19);
    EXPECT_GT(lattice.findReflection(4, 4, 0)->potential, 1.0f); // silicon's 220
    // From now on the table follows the largest g.
    lattice.maxGVector = 0.5f;
    ASSERT_TRUE(lattice.recomputeReflections());
    EXPECT_EQ(lattice.hMax, 6);
}

TEST(ReflectionTable, ALongTableShowsItsProgressAndCanBeCancelled)
{
    RecordedProgress record;
    const ProgressViewFactory before =
        setProgressViewFactory([&record](const QString& label, qint64) -> std::unique_ptr<ProgressView> {
            record.labels.push_back(label);
            return std::make_unique<CancellingView>(record);
        });
    {
        // 89^3 reflections of 4096 atoms: a long table.
        TRecipLattice lattice(siliconSupercell(8), kSADPattern, true, false);
        lattice.maxGVector = 1.0f;
        EXPECT_TRUE(lattice.buildReflectionTable(false));
        EXPECT_FALSE(lattice.hasTable());
        EXPECT_FALSE(lattice.isComputing());
        ASSERT_EQ(record.labels.size(), 1u);
        EXPECT_GE(record.updates, 1);
    }
    {
        // Run to its end, the same table computes as many reflections as its
        // progress said (those within the largest g that the pattern
        // reaches), not the 704969 entries of the index block.
        setProgressViewFactory([&record](const QString& label, qint64) -> std::unique_ptr<ProgressView> {
            record.labels.push_back(label);
            return std::make_unique<CancellingView>(record, false);
        });
        TRecipLattice lattice(siliconSupercell(8), kSADPattern, true, false);
        lattice.maxGVector = 1.0f;
        EXPECT_TRUE(lattice.buildReflectionTable(false));
        ASSERT_TRUE(lattice.hasTable());
        EXPECT_EQ(lattice.entryCount(), 704969);
        ASSERT_EQ(record.labels.size(), 2u);
        EXPECT_EQ(record.labels[1], record.labels[0]);
        const int64_t summed = summedReflections(lattice);
        EXPECT_GT(summed, 0);
        EXPECT_EQ(record.labels[1].toStdString(),
                  "Computing the structure factors of " + std::to_string(summed) + " reflections");
        record.labels.pop_back();
        setProgressViewFactory([&record](const QString& label, qint64) -> std::unique_ptr<ProgressView> {
            record.labels.push_back(label);
            return std::make_unique<CancellingView>(record);
        });
    }
    {
        // A short one shows nothing.
        TRecipLattice lattice(siliconSupercell(1), kSADPattern, true, false);
        EXPECT_TRUE(lattice.buildReflectionTable(false));
        EXPECT_TRUE(lattice.hasTable());
        EXPECT_EQ(record.labels.size(), 1u);
    }
    setProgressViewFactory(before);
}
