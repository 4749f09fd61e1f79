/*
 * Checks the bond rules and coordination polyhedra that a TCrystal derives from its atoms. The
 * tests build small cells with known distances, call createDefaultBondRules or
 * buildCoordinationPolyhedra, and compare the results with windows worked out from those
 * distances. rulesOf takes a snapshot of the rule list, so it has to be called again after the
 * rules are sorted. The polyhedra tests look at both the cell atoms and the display atoms, since
 * each holds shapes of its own. One test sorts a hand-made rule list without a crystal, and
 * another captures the message sent to the window.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/frame/window.h"
#include "model/crystal/crystal.h"
#include "crystal_edits_support.h"
#include "model/nano/coordination_shape.h"

namespace {

// Plain copy of one bond rule. rulesOf fills it by position, so the order of the fields must match
// the braces there.
struct Window {
    int first, second;
    float minimum, maximum;
    bool enabled;
};

std::vector<Window> rulesOf(TCrystal& crystal)
{
    std::vector<Window> rules;
    for (int i = 0; i < listCount(&crystal.bondRules); ++i) {
        const BondRule* rule = listItemAt(&crystal.bondRules, i);
        rules.push_back({rule->firstAtomicNumber, rule->secondAtomicNumber, rule->minimumDistance,
                         rule->maximumDistance, rule->enabled != 0});
    }
    return rules;
}

// Keeps a copy of each text, so the lines can be compared after the call that sent them has
// returned.
class RecordingWindow : public TWindow
{
public:
    void showInfo(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

} // namespace

TEST(BondRules, OneAtomCellsBondAlongTheLatticeTranslations)
{
    struct Case {
        double a, b, c;
        std::vector<std::pair<float, float>> windows;
    };
    // The shortest edge gets 10 percent either way (4.0 gives 3.6 to 4.4), each longer one only 1
    // percent (5.0 gives 4.95 to 5.05, 6.0 gives 5.94 to 6.06). Equal edges share one window, so
    // the cube expects a single rule.
    const Case cases[] = {
        {4.0, 4.0, 4.0, {{3.6f, 4.4f}}},
        {4.0, 4.0, 5.0, {{3.6f, 4.4f}, {4.95f, 5.05f}}},
        {4.0, 5.0, 6.0, {{3.6f, 4.4f}, {4.95f, 5.05f}, {5.94f, 6.06f}}},
    };
    for (const Case& c : cases) {
        TCrystal crystal;
        buildTestCrystal(crystal, c.a, c.b, c.c, {{29, 0.0, 0.0, 0.0}});
        crystal.createDefaultBondRules();
        crystal.createDefaultBondRules(); // made once only
        const std::vector<Window> rules = rulesOf(crystal);
        // Stops before c.windows is indexed past its end, and would also catch rules doubled by
        // the second call above.
        ASSERT_EQ(rules.size(), c.windows.size()) << c.c;
        for (size_t i = 0; i < rules.size(); ++i) {
            EXPECT_EQ(rules[i].first, 29);
            EXPECT_EQ(rules[i].second, 29);
            EXPECT_NEAR(rules[i].minimum, c.windows[i].first, 1e-4);
            EXPECT_NEAR(rules[i].maximum, c.windows[i].second, 1e-4);
        }
    }
}

TEST(BondRules, ShortestClosePairFixesTheWindowAndOxygenReachesFurther)
{
    TCrystal crystal;
    // Si-O at 1.6 and 1.7 angstrom; the shorter pair sets the window.
    buildTestCrystal(crystal, 10.0, 10.0, 10.0, {{14, 0.1, 0.1, 0.1}, {8, 0.26, 0.1, 0.1}, {8, 0.1, 0.27, 0.1}});
    crystal.createDefaultBondRules();
    const std::vector<Window> rules = rulesOf(crystal);
    ASSERT_EQ(rules.size(), 1u);
    // minmax accepts the two elements in either order.
    EXPECT_EQ(std::minmax(rules[0].first, rules[0].second), std::minmax(8, 14));
    EXPECT_NEAR(rules[0].minimum, 0.9 * 1.6, 1e-4);
    // The upper limit is 2.288 angstrom: wide enough for the 1.7 pair, yet short of the 2.33
    // between the two oxygens, which get no rule of their own.
    EXPECT_NEAR(rules[0].maximum, 1.3 * 1.1 * 1.6, 1e-4);
    EXPECT_NEAR(crystal.minimumAtomDistance, 1.01 * 1.6, 1e-4);
}

// Silicon: the cell lists second neighbours (3.84 A) among its close pairs
// before any first one; the rule bonds the first neighbours, at the distance
// pymatgen finds (tools/cell_references.py bonds).
TEST(BondRules, SiliconBondsItsNearestNeighbours)
{
    std::ifstream in(std::string(QUARVEX_TEST_DATA_DIR) + "/bond_reference.txt");
    std::string line, tag;
    double nearest = 0.0, second = 0.0;
    // Each line is parsed twice, first for its tag alone and then, on a match, for the two
    // distances. If the file cannot be read, both stay 0 and the assertions below stop the test.
    while (std::getline(in, line))
        if (std::istringstream(line) >> tag && tag == "silicon")
            std::istringstream(line) >> tag >> nearest >> second;
    ASSERT_GT(nearest, 2.0);
    ASSERT_GT(second, nearest);

    TCrystal crystal;
    // Group 227 turns the one site into eight atoms. First neighbours lie 5.431 * sqrt(3) / 4 =
    // 2.352 apart, second ones 5.431 / sqrt(2) = 3.840.
    buildTestCrystal(crystal, 5.431, 5.431, 5.431, {{14, 0.0, 0.0, 0.0}}, 227);
    ASSERT_EQ(crystal.unitCellAtomCount, 8);
    crystal.createDefaultBondRules();
    const std::vector<Window> rules = rulesOf(crystal);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_NEAR(rules[0].minimum, 0.9 * nearest, 1e-4);
    EXPECT_NEAR(rules[0].maximum, 1.1 * nearest, 1e-4);
    // A window reaching the second distance would bond second neighbours as well.
    EXPECT_LT(rules[0].maximum, second);
}

TEST(BondRules, LongerRuleFromTheSameElementIsDisabled)
{
    TCrystal crystal;
    // Ti-O is 0.2 * 10 = 2.0 angstrom and Ti-Cl 0.23 * 10 = 2.3, so the chlorine rule is the
    // longer one from titanium.
    buildTestCrystal(crystal, 10.0, 10.0, 10.0, {{22, 0.5, 0.5, 0.5}, {8, 0.7, 0.5, 0.5}, {17, 0.5, 0.27, 0.5}});
    crystal.createDefaultBondRules();
    // Both start false, so a rule that is missing altogether fails the test just as one in the
    // wrong state does.
    bool titaniumOxygen = false, titaniumChlorine = false;
    for (const Window& rule : rulesOf(crystal)) {
        ASSERT_EQ(rule.first, 22);
        if (rule.second == 8)
            titaniumOxygen = rule.enabled;
        else if (rule.second == 17)
            titaniumChlorine = !rule.enabled;
    }
    EXPECT_TRUE(titaniumOxygen);
    EXPECT_TRUE(titaniumChlorine);

    // The nearest shell of each element is enabled again by the sort.
    crystal.sortBondRules();
    const std::vector<Window> sorted = rulesOf(crystal);
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(sorted[i - 1].maximum, sorted[i].maximum);
    for (const Window& rule : sorted)
        EXPECT_TRUE(rule.enabled) << rule.second;
}

TEST(BondRules, ShellSortOrdersARangeByMaximum)
{
    TLinkedList<BondRule> rules;
    for (float maximum : {5.0f, 1.0f, 4.0f, 2.0f, 3.0f}) {
        auto* rule = new BondRule;
        rule->maximumDistance = maximum;
        rules.append(rule);
    }
    // The bounds are zero-based and inclusive: positions 1 to 3 are sorted, while 5 at the front
    // and 3 at the end stay put.
    shellSortBondRules(&rules, 1, 3, false); // 1, 4, 2 descending
    std::vector<float> order;
    for (int i = 0; i < rules.count; ++i)
        order.push_back(rules.at(i)->maximumDistance);
    EXPECT_EQ(order, (std::vector<float>{5.0f, 4.0f, 2.0f, 1.0f, 3.0f}));
    // An end index beyond the last item, here 99 for five rules, is expected to sort up to the end
    // of the list.
    shellSortBondRules(&rules, 0, 99, true);
    order.clear();
    for (int i = 0; i < rules.count; ++i)
        order.push_back(rules.at(i)->maximumDistance);
    EXPECT_EQ(order, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
}

TEST(CoordinationPolyhedra, RockSaltGivesOctahedraAroundSodium)
{
    TCrystal crystal;
    buildTestCrystal(crystal, 5.64, 5.64, 5.64, {{11, 0.0, 0.0, 0.0}, {17, 0.5, 0.5, 0.5}}, 225);
    ASSERT_EQ(crystal.unitCellAtomCount, 8);
    crystal.buildCoordinationPolyhedra();
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        if (atom.atomicNumber != 11)
            continue;
        ASSERT_NE(atom.shape, nullptr) << i;
        EXPECT_EQ(atom.shape->vertexCount(), 6);
        EXPECT_EQ(atom.shape->ligandAtomicNumber, 17);
        EXPECT_FLOAT_EQ(atom.shape->opacity, 0.6f);
        EXPECT_TRUE(atom.shape->shown);
    }
    for (int i = 0; i < crystal.displayCount; ++i) {
        const DisplayAtom& shown = crystal.displayAtoms[i];
        // A display atom has a shape exactly when its cell atom has one, but it must be a separate
        // object. Changing one therefore does not change the other.
        EXPECT_EQ(shown.atom.shape != nullptr, crystal.cellAtoms[shown.cellAtomIndex].shape != nullptr);
        if (shown.atom.shape) {
            EXPECT_NE(shown.atom.shape, crystal.cellAtoms[shown.cellAtomIndex].shape);
        }
    }
    const int styles = crystal.polyhedronStyles.count;
    EXPECT_GE(styles, 1);

    // Shown once: a second call changes nothing.
    const TCoordinationShape* first = crystal.cellAtoms[0].shape;
    // A rebuild would show as a different shape address or as extra entries in the style list.
    crystal.buildCoordinationPolyhedra();
    EXPECT_EQ(crystal.cellAtoms[0].shape, first);
    EXPECT_EQ(crystal.polyhedronStyles.count, styles);

    // A style change reaches every polyhedron of its kind.
    for (TLinkedListNode<TCoordinationShape>* node = crystal.polyhedronStyles.first; node; node = node->next)
        node->item->shown = false;
    // The loop above edited only the style entries; this call has to carry the change to the
    // shapes of the display atoms.
    crystal.updatePolyhedraStyles();
    for (int i = 0; i < crystal.displayCount; ++i) {
        if (crystal.displayAtoms[i].atom.shape) {
            EXPECT_FALSE(crystal.displayAtoms[i].atom.shape->shown);
        }
    }
}

TEST(CoordinationPolyhedra, OxygenCentredAreHiddenAndCoplanarOrOverfullShellsGetNone)
{
    struct Case {
        std::vector<TestSite> sites;
        int vertices; // of the polyhedron around the first atom, 0 for none
    };
    const double d = 0.2; // 2 angstrom in a 10 angstrom cell
    const Case cases[] = {
        // Four ligands in a square around silicon: coplanar, no polyhedron.
        {{{14, 0.5, 0.5, 0.5}, {8, 0.5 + d, 0.5, 0.5}, {8, 0.5 - d, 0.5, 0.5}, {8, 0.5, 0.5 + d, 0.5},
          {8, 0.5, 0.5 - d, 0.5}},
         0},
        // Five ligands: no polyhedron.
        {{{14, 0.5, 0.5, 0.5}, {8, 0.5 + d, 0.5, 0.5}, {8, 0.5 - d, 0.5, 0.5}, {8, 0.5, 0.5 + d, 0.5},
          {8, 0.5, 0.5 - d, 0.5}, {8, 0.5, 0.5, 0.5 + d}},
         0},
        // A tetrahedron.
        {{{14, 0.5, 0.5, 0.5}, {8, 0.6, 0.6, 0.6}, {8, 0.4, 0.4, 0.6}, {8, 0.4, 0.6, 0.4}, {8, 0.6, 0.4, 0.4}}, 4},
        // The same with an oxygen sharing the silicon's site: no vertex there.
        {{{14, 0.5, 0.5, 0.5}, {8, 0.6, 0.6, 0.6}, {8, 0.4, 0.4, 0.6}, {8, 0.4, 0.6, 0.4}, {8, 0.6, 0.4, 0.4},
          {8, 0.5, 0.5, 0.5}},
         4},
    };
    for (const Case& c : cases) {
        TCrystal crystal;
        buildTestCrystal(crystal, 10.0, 10.0, 10.0, c.sites);
        crystal.buildCoordinationPolyhedra();
        const AtomSite* silicon = nullptr;
        for (int i = 0; i < crystal.unitCellAtomCount; ++i)
            if (crystal.cellAtoms[i].atomicNumber == 14)
                silicon = &crystal.cellAtoms[i];
        ASSERT_NE(silicon, nullptr);
        // No shape counts as 0 vertices, so one comparison covers both the rejected shells and the
        // tetrahedra.
        EXPECT_EQ(silicon->shape ? silicon->shape->vertexCount() : 0, c.vertices);
    }

    // Silicon around oxygen in an octahedron: built, but not shown.
    TCrystal crystal;
    buildTestCrystal(crystal, 10.0, 10.0, 10.0,
                     {{8, 0.5, 0.5, 0.5}, {14, 0.5 + d, 0.5, 0.5}, {14, 0.5 - d, 0.5, 0.5}, {14, 0.5, 0.5 + d, 0.5},
                      {14, 0.5, 0.5 - d, 0.5}, {14, 0.5, 0.5, 0.5 + d}, {14, 0.5, 0.5, 0.5 - d}});
    crystal.buildCoordinationPolyhedra();
    const AtomSite& oxygen = crystal.cellAtoms[0];
    ASSERT_EQ(oxygen.atomicNumber, 8);
    ASSERT_NE(oxygen.shape, nullptr);
    EXPECT_EQ(oxygen.shape->vertexCount(), 6);
    EXPECT_FALSE(oxygen.shape->shown);
}

TEST(CoordinationPolyhedra, NoneFoundIsReportedInTheWindow)
{
    TCrystal crystal; // one copper atom: its only rule joins copper to copper
    RecordingWindow window;
    crystal.setWindow(&window);
    crystal.buildCoordinationPolyhedra();
    // The flag is set even though no polyhedron was found.
    EXPECT_TRUE(crystal.polyhedraShown);
    ASSERT_EQ(window.lines.size(), 1u);
    EXPECT_EQ(window.lines[0], "No Valid Polyhedra found for the structure");
    // The window is declared after the crystal and so is destroyed first; detaching it keeps the
    // crystal from holding a dangling pointer during its own destruction.
    crystal.setWindow(nullptr);
}
