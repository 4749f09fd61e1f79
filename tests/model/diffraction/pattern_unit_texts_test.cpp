// The texts a pattern writes about its largest g spell the unit as the
// pattern dialogs do, Å⁻¹ (the reports of picked reflections are checked
// with the diffraction window): the message that lowers the largest g of a
// table that would not fit, and the log line of a table that holds only the
// reflections its pattern reaches.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <memory>

#include "../crystal/test_crystal_builder.h"
#include "core/log.h"
#include "core/task_progress.h"
#include "model/diffraction/recip_lattice.h"
#include "recorded_log.h"
#include "scripted_user_interaction.h"
#include "silicon_supercell.h"

namespace {

// Cancels a computation at its first report.
class CancelAtOnce : public ProgressView
{
public:
    bool update(qint64) override { return false; }
};

} // namespace

TEST(PatternTexts, TheLargestGIsWrittenInTheDialogsUnit)
{
    // A 20 angstrom cell cannot hold a table up to 8 per angstrom; its build
    // is cancelled at once, once the message is out.
    {
        scriptedUi().clear();
        const ProgressViewFactory before = setProgressViewFactory(
            [](const QString&, qint64) -> std::unique_ptr<ProgressView> { return std::make_unique<CancelAtOnce>(); });
        TRecipLattice lattice(newTestCrystal(20, 20, 20, 90, 90, 90, {{14, 0, 0, 0}}, 1), kSADPattern, true, false);
        lattice.maxGVector = 8.0f;
        lattice.buildReflectionTable(false);
        setProgressViewFactory(before);
        ASSERT_LT(lattice.maxGVector, 8.0f);
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{QString::asprintf("The maximum g vector was lowered to %.3g \u00c5\u207b\u00b9: a larger "
                                                "one needs a table of more than 16 million reflections.",
                                                lattice.maxGVector)});
    }

    // A supercell's pattern computes the reflections it reaches, and says so.
    RecordedLog log;
    TRecipLattice lattice(siliconSupercell(3), kSADPattern, true, false);
    lattice.maxGVector = 2.0f;
    lattice.bounds = QRect(0, 0, 750, 620);
    lattice.setZoneAxis(Vector4(1, 1, 0));
    ASSERT_TRUE(lattice.buildReflectionTable(false));
    ASSERT_TRUE(lattice.limitsTable());
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("Structure factors of \\d+ of the \\d+ reflections within 2 "
                                                     "Å⁻¹: those the pattern reaches; the others follow when a "
                                                     "turn or an option reaches them.\n"))
                    .match(log.text())
                    .hasMatch())
        << log.text().toStdString();
}
