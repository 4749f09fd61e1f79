// The depth of an interface is a repeat of both grains' lattices: one
// lattice repeat along the zone for two grains of one crystal, centring
// included (spglib's reduced lattice, tools/lattice_repeats_reference.py),
// and for two crystals a common repeat within the stated tolerance, its
// mismatch told, or a refusal that names why before anything is built.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <cmath>
#include <map>
#include <memory>

#include "../../model/crystal/lattice_repeats_table.h"
#include "document_window_test.h"
#include "interface_test_support.h"
#include "model/crystal/lattice_translations.h"
#include "scripted_user_interaction.h"
#include "ui/interface/interface_options_dialog.h"
#include "ui/interface/interface_window.h"

namespace {

// The plane of whole indices that holds both directions.
Vector4 planeHolding(const Vector4& u, const Vector4& v)
{
    return Vector4(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x, 0.0);
}

InterfaceParameters zoneParameters(const Vector4& zone, const Vector4& plane, float side = 12.0f)
{
    InterfaceParameters p;
    p.orientation.zoneAxis = zone;
    p.orientation.interfacePlane = plane;
    p.interfaceWidth = p.interfaceHeight = side;
    return p;
}

// The depth vector (0, 0, D) of the interface frame in a grain's fractional
// coordinates, through the grain's own placement.
Vector3 depthInGrain(const TInterface& interface, const TCrystal* grain)
{
    Matrix4 place = grain->viewMatrix, toFractional;
    for (int k = 0; k < 3; ++k)
        place[k][3] = 0.0;
    invertMatrix(place, toFractional);
    Vector4 f;
    transformVector(f, toFractional, Vector4(0.0, 0.0, interface.blockDepthValue, 0.0));
    return Vector3(f.x, f.y, f.z);
}

class InterfaceRepeatTest : public DocumentWindowTest
{
};

} // namespace

TEST_F(InterfaceRepeatTest, GrainsOfOneCrystalAreOneLatticeRepeatDeepAsAskedAndTold)
{
    const RepeatTable table = readRepeatTable();
    ASSERT_FALSE(table.rows.empty());
    std::map<std::string, std::unique_ptr<TCrystal>> crystals;
    int asked = 0;
    for (const RepeatRow& row : table.rows) {
        if (row.normal)
            continue;
        const Vector4& zone = row.indices;
        SCOPED_TRACE(testing::Message() << row.crystal << " [" << zone.x << " " << zone.y << " " << zone.z << "]");
        std::unique_ptr<TCrystal>& crystal = crystals[row.crystal];
        if (!crystal)
            crystal.reset(table.crystals.at(row.crystal).make());

        scriptedUi().clear();
        scriptedUi().queueAnswer(0); // Build, when asked
        auto* interface = new TInterface(crystal.get(), crystal.get(),
                                         zoneParameters(zone, planeHolding(zone, Vector4(1, 0, 0, 0))));
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
        EXPECT_NEAR(interface->blockDepth(), row.repeat, 1e-5 * row.repeat);
        EXPECT_NEAR(interface->depthA, row.repeat, 1e-5 * row.repeat);
        EXPECT_NEAR(interface->depthB, row.repeat, 1e-5 * row.repeat);
        EXPECT_TRUE(interface->depthMismatchText().isEmpty()) << interface->depthMismatchText().toStdString();
        EXPECT_GT(interface->displayCount, 0);

        // A deep one is told first, with the repeat it is built on.
        const bool deep = row.repeat > TInterface::kAskedDepth;
        ASSERT_EQ(scriptedUi().calls.size(), deep ? 1u : 0u);
        if (deep) {
            ++asked;
            const QString question = scriptedUi().calls[0].text;
            EXPECT_TRUE(question.startsWith(QString::asprintf("The interface will be %.1f \u00c5 deep: along the "
                                                              "viewing direction grain A repeats every %.3f \u00c5 (",
                                                              row.repeat, row.repeat)))
                << question.toStdString();
            EXPECT_TRUE(question.contains(QString::asprintf("grain B repeats every %.3f \u00c5 (", row.repeat)));
        }

        auto* window = new TInterfaceWindow(interface);
        EXPECT_TRUE(window->infoLabel->text().endsWith(QString::asprintf("D = %.2f \u00c5 ", row.repeat)))
            << window->infoLabel->text().toStdString();
        delete window;
    }
    EXPECT_EQ(asked, 7); // [1 1 40] of every crystal
}

TEST_F(InterfaceRepeatTest, TheDeepQuestionNamesTheCentredRepeatAsALatticeVector)
{
    // Si on Si, (1 -1 0), zone [1 1 40]: 1/2 [1 1 40] is a vector of the
    // face-centred lattice, so the interface is that deep, not twice it.
    const RepeatTable table = readRepeatTable();
    std::unique_ptr<TCrystal> silicon(table.crystals.at("F_cubic").make());
    scriptedUi().clear();
    TInterface declined(silicon.get(), silicon.get(), zoneParameters(Vector4(1, 1, 40, 0), Vector4(1, -1, 0, 0)));
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    const QString question = scriptedUi().calls[0].text;
    EXPECT_TRUE(question.contains("grain A repeats every 108.686 \u00c5 (1/2 [1 1 40] of A)")) << question.toStdString();
    EXPECT_TRUE(question.contains("grain B repeats every 108.686 \u00c5 (1/2 [1 1 40] of B)")) << question.toStdString();
    EXPECT_EQ(declined.displayCount, 0);
}

TEST_F(InterfaceRepeatTest, TwoCrystalsAreBuiltOnACommonRepeatWithTheMismatchToldOrRefusedNamingWhy)
{
    const RepeatTable table = readRepeatTable();
    auto make = [&](const char* name) { return std::unique_ptr<TCrystal>(table.crystals.at(name).make()); };
    const auto zincOxide = make("P_hexagonal"), silicon = make("F_cubic"), arsenic = make("R_hexagonal_axes"),
               monoclinic = make("C_monoclinic");
    std::unique_ptr<TCrystal> salt(newTestCrystal(5.6402, 5.6402, 5.6402, 90, 90, 90, {{11, 0, 0, 0}, {17, 0.5, 0.5, 0.5}},
                                                  225));
    std::unique_ptr<TCrystal> aluminium(newTestCrystal(4.0495, 4.0495, 4.0495, 90, 90, 90, {{13, 0, 0, 0}}, 225));
    std::unique_ptr<TCrystal> copper(newTestCrystal(3.615, 3.615, 3.615, 90, 90, 90, {{29, 0, 0, 0}}, 221));
    std::unique_ptr<TCrystal> doubled(newTestCrystal(7.23, 7.23, 7.23, 90, 90, 90, {{29, 0, 0, 0}}, 221));
    salt->setName("NaCl");
    aluminium->setName("Al");
    copper->setName("Cu");
    doubled->setName("Cu2");

    enum Outcome { kExact, kWithinTolerance, kRefused };
    const struct {
        const char* what;
        TCrystal *a, *b;
        Vector4 planeA, directionA, planeB, directionB, interfacePlane, zone;
        Outcome outcome;
    } cases[] = {
        // [1 0 0] of ZnO runs along [1.732 -1 0] of NaCl: no lattice
        // direction, and no repeat of ZnO comes within the tolerance of a
        // lattice vector of NaCl.
        {"ZnO on NaCl", zincOxide.get(), salt.get(), {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
         {0, 0, 1, 0}, {1, 0, 0, 0}, kRefused},
        // 3.253 against 1/2 [1 -1 0] of Si, 3.840: 13 repeats of one, 11 of the other.
        {"ZnO on Si [1 -1 0]", zincOxide.get(), silicon.get(), {0, 0, 1, 0}, {1, 0, 0, 0}, {1, 1, 1, 0},
         {1, -1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, kWithinTolerance},
        // Cube on cube, 4.0495 against 5.4309: 59 and 44 repeats, deep.
        {"Al on Si", aluminium.get(), silicon.get(), {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
         {0, 1, 0, 0}, {0, 0, 1, 0}, kWithinTolerance},
        // Two repeats of one are one of the other.
        {"Cu on Cu2", copper.get(), doubled.get(), {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
         {0, 0, 1, 0}, {1, 1, 0, 0}, kExact},
        // The basal planes: [1 0 0] of both hexagonal lattices, 3.253 and 3.7598.
        {"ZnO on As", zincOxide.get(), arsenic.get(), {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
         {0, 0, 1, 0}, {1, 0, 0, 0}, kWithinTolerance},
        // The monoclinic c axis along the cubic one: 5.251 against 5.4309.
        {"C2/c on Si", monoclinic.get(), silicon.get(), {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
         {1, 0, 0, 0}, {0, 0, 1, 0}, kWithinTolerance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceParameters p = zoneParameters(c.zone, c.interfacePlane);
        p.orientation.planeA = c.planeA;
        p.orientation.directionA = c.directionA;
        p.orientation.planeB = c.planeB;
        p.orientation.directionB = c.directionB;
        scriptedUi().clear();
        scriptedUi().queueAnswer(0); // Build, when asked
        auto interface = std::make_unique<TInterface>(c.a, c.b, p);
        ASSERT_TRUE(interface->orientationUsable);
        if (c.outcome == kRefused) {
            // Refused before anything is asked or built, saying why and what to change.
            ASSERT_EQ(scriptedUi().calls.size(), 1u);
            EXPECT_EQ(scriptedUi().calls[0].kind, "message");
            const QString message = scriptedUi().messages().value(0);
            EXPECT_TRUE(message.startsWith("Quarvex cannot build this interface without a depth that is a repeat of "
                                           "both grains: grain A repeats every 3.253 \u00c5 ([1 0 0] of A) along the "
                                           "viewing direction, which is [1.732 -1 0] in crystal B (NaCl), no "
                                           "lattice direction of it"))
                << message.toStdString();
            EXPECT_TRUE(message.contains("Choose a zone axis that is a lattice direction of both crystals"));
            EXPECT_EQ(interface->displayCount, 0);
            EXPECT_EQ(interface->cellAtoms, nullptr);
            continue;
        }
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
        ASSERT_GT(interface->displayCount, 0);
        const double D = interface->blockDepth();
        EXPECT_LE(D, TInterface::kDeepestCommonRepeat);
        // The depth vector is a lattice vector of each grain, to within the
        // tolerance, and exactly one of at least one of them.
        double offs[2];
        const TCrystal* grains[2] = {interface->crystalA, interface->crystalB};
        for (int g = 0; g < 2; ++g) {
            offs[g] = latticeTranslation(*grains[g], depthInGrain(*interface, grains[g])).offLattice;
            EXPECT_LE(offs[g], TInterface::kRepeatTolerance) << "grain " << g;
        }
        EXPECT_LT(std::min(offs[0], offs[1]), 1e-4);
        // Whole repeats of each grain that has one along the view.
        for (const float repeat : {interface->depthA, interface->depthB}) {
            ASSERT_GT(repeat, 0.0f);
            const double n = D / repeat;
            EXPECT_NEAR(n, std::round(n), TInterface::kRepeatTolerance / repeat);
        }
        // A mismatch is told in the question of a deep one and the Info line.
        const QString mismatch = interface->depthMismatchText();
        EXPECT_EQ(mismatch.isEmpty(), c.outcome == kExact) << mismatch.toStdString();
        if (c.outcome == kWithinTolerance) {
            EXPECT_TRUE(mismatch.contains(QString::asprintf("%.3f \u00c5 (", std::max(offs[0], offs[1]))))
                << mismatch.toStdString();
            if (D > TInterface::kAskedDepth) {
                ASSERT_EQ(scriptedUi().calls.size(), 1u);
                EXPECT_TRUE(scriptedUi().calls[0].text.contains(mismatch));
            }
        }
        // Interface Options proposes that depth, in repeats of each grain.
        InterfaceOptions o;
        interface->getOptions(o);
        TInterfaceOptionsDialog options(&o, nullptr);
        EXPECT_EQ(options.findChild<QLineEdit*>("depth")->text(), QString::number(D, 'g', 5));
        EXPECT_EQ(options.findChild<QLineEdit*>("numRepeatA")->text(), QString::number(std::lround(D / o.depthA)));
        EXPECT_EQ(options.findChild<QLineEdit*>("numRepeatB")->text(), QString::number(std::lround(D / o.depthB)));

        auto* window = new TInterfaceWindow(interface.release());
        const QString info = window->infoLabel->text();
        EXPECT_TRUE(info.contains(QString::asprintf("D = %.2f \u00c5 ", D))) << info.toStdString();
        EXPECT_TRUE(info.contains(mismatch)) << info.toStdString();
        delete window;
    }
}
