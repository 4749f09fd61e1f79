#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../crystal/test_crystal_builder.h"
#include "model/crosssection/cross_section.h"
#include "recorded_progress.h"
#include "scripted_user_interaction.h"

// A cross-section of a few thousand atoms: run to its end, every step of its
// build reports in one progress window and moves forward; cancelled at a
// report of any step, it stops there and leaves the section empty. The steps
// are those the build reports.
TEST(CrossSectionProgress, EveryStepReportsAndACancelInAnyLeavesNothingBuilt)
{
    std::unique_ptr<TCrystal> copper(newCubicP1Crystal(3.6, {{29, 0.0, 0.0, 0.0}}));
    CrossSectionParameters p;
    p.width = p.height = 150.0f;

    RecordedProgress whole;
    const TCrossSection built(copper.get(), p);
    ASSERT_FALSE(built.buildCancelled);
    ASSERT_GT(built.displayCount, 1000);
    EXPECT_EQ(whole.views, 1);
    // Placing the atoms, storing, sorting and projecting them at least.
    ASSERT_NO_FATAL_FAILURE(expectEveryStepAdvances(whole, 4));

    for (qsizetype i = 0; i < whole.labels.size(); ++i) {
        SCOPED_TRACE(whole.labels[i].toStdString());
        RecordedProgress cancelling;
        cancelling.cancelDuring = whole.labels[i];
        cancelling.cancelAtStepReport = 1;
        const TCrossSection cancelled(copper.get(), p);
        EXPECT_TRUE(cancelled.buildCancelled);
        EXPECT_EQ(cancelled.displayCount, 0);
        ASSERT_GT(cancelling.labels.size(), i);
        EXPECT_EQ(cancelling.labels.mid(0, i + 1), whole.labels.mid(0, i + 1));
        EXPECT_EQ(cancelling.stepReports[i].size(), 2);
        for (qsizetype later = i + 1; later < cancelling.stepReports.size(); ++later)
            EXPECT_TRUE(cancelling.stepReports[later].isEmpty()) << cancelling.labels[later].toStdString();
    }
}
