// The pattern commands' options dialogs open at a cost that does not grow
// with the cell (structure factors counted, not timed), show a real x axis
// for every zone typed in full and do no work for a zone still being typed;
// a pattern whose minimum structure factor leaves nothing but the central
// beam draws that beam and says so.

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../../model/diffraction/silicon_supercell.h"
#include "crystal_window_test.h"
#include "model/diffraction/recip_lattice.h"
#include "scripted_user_interaction.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "ui/frame/window_list.h"

namespace {

class PatternDialogOpening : public CrystalWindowTest
{
};

QLineEdit* field(QDialog& d, const char* name)
{
    return d.findChild<QLineEdit*>(name);
}

Vector4 shownXAxis(QDialog& d)
{
    return Vector4(field(d, "xaxisH")->text().toDouble(), field(d, "xaxisK")->text().toDouble(),
                   field(d, "xaxisL")->text().toDouble());
}

bool inZone(const Vector4& g, const Vector4& zone)
{
    return g.x * zone.x + g.y * zone.y + g.z * zone.z == 0.0;
}

// One V atom in a P 1 cube of edge a: every structure factor falls below the
// minimum as the cell grows.
TCrystal* oneAtomCell(double a)
{
    TCrystal* crystal = newCubicP1Crystal(a, {{23, 0.1, 0.2, 0.3}});
    crystal->setName("V");
    return crystal;
}

struct Command {
    const char* name;
    void (TCrystalWindow::*run)();
};

const Command kCommands[] = {
    {"SAD", &TCrystalWindow::doCommandCreateKinematicalSADPattern},
    {"CBED", &TCrystalWindow::doCommandCreateKinematicalCBEDPattern},
    {"ring", &TCrystalWindow::doCommandCreatePowderDiffractionPattern},
    {"matrix/precipitate", &TCrystalWindow::doCommandMatrixPrecipitateDiffraction},
};

} // namespace

// Every dialog, on one-atom cells of 40, 137 and 270 A and on a framework-like
// cell of 13,824 atoms, opens after at most a fixed count of structure
// factors; the typed zones' x axes cost no more, each shown as a reflection
// of its zone; boxes left empty or holding part of a number cost nothing.
// Cancel builds no table and opens no window.
TEST_F(PatternDialogOpening, CostsABoundedCountWhateverTheCellAndTypedZonesGetRealAxes)
{
    constexpr int64_t kBound = 10000;
    const struct {
        const char* name;
        std::function<TCrystal*()> make;
    } cells[] = {{"P 1 V 40 A", [] { return oneAtomCell(40.0); }},
                 {"P 1 V 137 A", [] { return oneAtomCell(137.0); }},
                 {"P 1 V 270 A", [] { return oneAtomCell(270.0); }},
                 {"Si 12 x 12 x 12", [] { return siliconSupercell(12); }}};
    const struct {
        const char* u;
        const char* v;
        const char* w;
    } typed[] = {{"1", "1", "0"}, {"1", "2", "3"}, {"-2", "0", "1"}, {"0", "0", "-1"}};
    std::vector<int64_t> oneAtomOpenings;
    for (const auto& cell : cells) {
        for (const Command& command : kCommands) {
            SCOPED_TRACE(testing::Message() << cell.name << ", " << command.name);
            auto* window = new TCrystalWindow(cell.make(), QString());
            scriptedUi().clear();
            int64_t atOpening = -1;
            bool dialogShown = false;
            const int64_t start = structureFactorsComputed();
            scriptedUi().queueDialog([&](QDialog* d) {
                dialogShown = true;
                atOpening = structureFactorsComputed() - start;
                if (field(*d, "zoneU")) {
                    // The program's axis for [0 0 1], before any table.
                    EXPECT_NE(shownXAxis(*d), Vector4());
                    EXPECT_TRUE(inZone(shownXAxis(*d), Vector4(0, 0, 1)));
                    for (const auto& z : typed) {
                        SCOPED_TRACE(testing::Message() << "[" << z.u << " " << z.v << " " << z.w << "]");
                        const int64_t before = structureFactorsComputed();
                        const Vector4 earlier = shownXAxis(*d);
                        // Emptied and partly typed boxes: no work, the axis stays.
                        for (const char* name : {"zoneU", "zoneV", "zoneW"})
                            field(*d, name)->setText("");
                        field(*d, "zoneU")->setText("-");
                        field(*d, "zoneU")->setText(z.u);
                        field(*d, "zoneV")->setText(z.v);
                        EXPECT_EQ(structureFactorsComputed(), before);
                        EXPECT_EQ(shownXAxis(*d), earlier);
                        field(*d, "zoneW")->setText(z.w);
                        EXPECT_LE(structureFactorsComputed() - before, kBound);
                        const Vector4 zone(std::atof(z.u), std::atof(z.v), std::atof(z.w));
                        EXPECT_NE(shownXAxis(*d), Vector4());
                        EXPECT_TRUE(inZone(shownXAxis(*d), zone));
                    }
                }
                d->reject();
            });
            (window->*command.run)();
            EXPECT_TRUE(dialogShown);
            EXPECT_GE(atOpening, 0);
            EXPECT_LE(atOpening, kBound);
            if (std::string(cell.name).rfind("P 1", 0) == 0)
                oneAtomOpenings.push_back(atOpening);
            EXPECT_EQ(gCurrentWindow, window);
            while (gWindowList.count > 0)
                delete gWindowList.at(0);
        }
    }
    // The one-atom cells' dialogs open at the same count, however large the cell.
    ASSERT_EQ(oneAtomOpenings.size(), 3 * std::size(kCommands));
    for (size_t i = 0; i < oneAtomOpenings.size(); ++i)
        EXPECT_EQ(oneAtomOpenings[i], oneAtomOpenings[i % std::size(kCommands)]) << i;
}

// A 40 A cell of one V atom: no reflection reaches the minimum structure
// factor. The new pattern still draws its central beam (or disc, or centre
// mark), has a real x axis, and a message and the log say that the minimum
// removed every reflection, naming it and the largest value found.
TEST_F(PatternDialogOpening, AnEmptyPatternDrawsItsCentralBeamAndSaysWhy)
{
    for (const Command& command : {kCommands[0], kCommands[1], kCommands[2]}) {
        SCOPED_TRACE(command.name);
        auto* window = new TCrystalWindow(oneAtomCell(40.0), QString());
        scriptedUi().clear();
        scriptedUi().queueDialog([](QDialog* d) {
            field(*d, "maxGVector")->setText("1.5");
            d->accept();
        });
        (window->*command.run)();
        auto* shown = dynamic_cast<TDiffractionWindow*>(gCurrentWindow);
        ASSERT_NE(shown, nullptr);
        TRecipLattice& p = *shown->pattern;
        ASSERT_TRUE(p.hasTable());
        const float largest = p.largestReflectionPotential();
        ASSERT_GT(largest, 0.0f);
        ASSERT_LT(largest, p.minStructureFactor);
        if (p.kind != kRingPattern) {
            EXPECT_NE(p.xAxis, Vector4());
            EXPECT_TRUE(inZone(p.xAxis, p.zoneAxis));
        }
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        const QString message = scriptedUi().messages().first();
        EXPECT_TRUE(message.contains(QStringLiteral("Minimum Structure Factor %1").arg(p.minStructureFactor, 0, 'g', 3)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("largest structure factor found is %1 V").arg(largest, 0, 'g', 3)))
            << message.toStdString();

        QImage image(2000, 2000, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setBackground(Qt::white);
            p.draw(&painter);
        }
        const Reflection* origin = p.reflectionAt(0, 0, 0);
        EXPECT_TRUE(origin->drawn);
        int drawnOthers = 0;
        for (const Reflection& r : p.reflections)
            drawnOthers += r.drawn && r.gSquared > 0.0f;
        EXPECT_EQ(drawnOthers, 0);
        // Something is painted at the centre.
        ASSERT_TRUE(image.rect().contains(origin->x, origin->y));
        EXPECT_NE(image.pixel(origin->x, origin->y), QColor(Qt::white).rgb());
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
    }
}
