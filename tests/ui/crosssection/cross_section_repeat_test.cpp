// The repeat of a cross-section along a zone or a plane normal is the
// shortest vector of the crystal's lattice along it, centring included: the
// dialog shows it and says when it is a fraction of the typed [u v w], the
// slab is built that deep and the window's summary tells that depth. The
// reference is spglib's reduced lattice of the expanded structures
// (tools/lattice_repeats_reference.py).

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <map>
#include <memory>

#include "../../model/crystal/lattice_repeats_table.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "slab_test_support.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/dialogs/create_new_cross_section_dialog.h"

TEST(CrossSectionRepeat, ZonesAndNormalsOfEveryCentringRepeatAlongTheShortestLatticeVector)
{
    const RepeatTable table = readRepeatTable();
    ASSERT_EQ(table.crystals.size(), 7u);
    ASSERT_EQ(table.rows.size(), 77u);
    std::map<std::string, std::unique_ptr<TCrystal>> crystals;
    int shortened = 0;
    for (const RepeatRow& row : table.rows) {
        const Vector4& i = row.indices;
        SCOPED_TRACE(testing::Message() << row.crystal << (row.normal ? " (" : " [") << i.x << " " << i.y << " " << i.z
                                        << (row.normal ? ")" : "]"));
        std::unique_ptr<TCrystal>& crystal = crystals[row.crystal];
        if (!crystal)
            crystal.reset(table.crystals.at(row.crystal).make());

        bool lattice = false;
        const Vector4 direction = crossSectionViewDirection(*crystal, i, row.normal, &lattice);
        EXPECT_EQ(lattice, row.repeat > 0.0);
        if (row.repeat == 0.0)
            continue;
        EXPECT_NEAR(crossSectionRepeat(*crystal, i, row.normal), row.repeat, 1e-6);

        // The dialog shows the repeat, and names it when it is a fraction of
        // the typed zone.
        CrossSectionParameters p = sectionParameters(i.x, i.y, i.z, 10.0f, 10.0f);
        p.crystal = crystal.get();
        p.viewDirectionHKL = row.normal;
        {
            TCreateNewCrossSectionDialog dialog(&p, nullptr);
            EXPECT_EQ(dialog.findChild<QLabel*>("zoneAxisDepth")->text(), QString::asprintf("%.2f", row.repeat));
            EXPECT_EQ(dialog.findChild<QRadioButton*>("integralDepthButton")->text(),
                      row.normal ? "Use n times repeat along the normal" : "Use n times repeat along the zone axis");
            const bool fraction = row.repeat < crystal->directVectorLength(direction) - 1e-6;
            shortened += fraction;
            const QString note = dialog.findChild<QLabel*>("noRepeatNote")->text();
            EXPECT_EQ(!dialog.findChild<QLabel*>("noRepeatNote")->isHidden(), fraction) << note.toStdString();
            if (fraction) {
                EXPECT_TRUE(note.startsWith(QStringLiteral("The lattice repeats along [%1 %2 %3] every 1/")
                                                .arg(direction.x)
                                                .arg(direction.y)
                                                .arg(direction.z)))
                    << note.toStdString();
            }
        }

        // Built one repeat deep, and told so.
        auto* window = new TCrossSectionWindow(new TCrossSection(crystal.get(), p));
        EXPECT_NEAR(window->crossSection->blockDepth(), row.repeat, 1e-5 * row.repeat);
        EXPECT_TRUE(window->infoLabel->text().endsWith(QString::asprintf("D = %.2f \u00c5 ", row.repeat)))
            << window->infoLabel->text().toStdString();
        delete window;
    }
    // I [1 1 1]; F and C [1 1 0], [1 1 2] and [1 1 40]; the normals of I
    // (1 1 1) and F (1 1 0) and (1 1 2).
    EXPECT_EQ(shortened, 10);
}
