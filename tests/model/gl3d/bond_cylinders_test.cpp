/*
 * Checks how many cylinders bondCylinders makes from a pair of atoms and a list of rules, and
 * where those cylinders start, meet and end. Two helpers build an atom on a line parallel to the x
 * axis and a rule with a distance window, so a test sets a bond length through x alone. The first
 * test runs a table of cases in both drawing styles and looks at the count only. The second fixes
 * the geometry and compares end points, radii and colours with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/crystal/atom_site.h"
#include "model/crystal/bond_rule.h"
#include "model/gl3d/bond_pairs.h"

namespace {

// y and z are the same for every atom built here, so the distance between two of them is the
// difference of their x. Both tests pass a centre with this y and z, which makes those coordinates
// 0 in the result.
DisplayAtom atomAt(int z, double x, double radius, const ColorRGB& color)
{
    DisplayAtom d;
    d.atom.atomicNumber = static_cast<int16_t>(z);
    d.atom.radius = radius;
    d.atom.color = color;
    d.atom.occupancy = 1.0;
    d.atom.opacity = 1.0f;
    d.viewX = x;
    d.viewY = 0.5;
    d.viewZ = -1.0;
    return d;
}

BondRule rule(int first, int second, float minimum, float maximum, bool enabled = true)
{
    BondRule r;
    r.firstAtomicNumber = static_cast<int16_t>(first);
    r.secondAtomicNumber = static_cast<int16_t>(second);
    r.minimumDistance = minimum;
    r.maximumDistance = maximum;
    r.enabled = enabled ? 1 : 0;
    return r;
}

} // namespace

// Which pairs give how many cylinders: distance windows, disabled and
// doubled rules, hidden, removed, dimmed, empty and coincident atoms.
TEST(BondCylinders, RulesAtomsAndStylesDecideTheCylinders)
{
    // The rows fill the members by position, so the member order is part of the table. State,
    // opacity and occupancy go to the second atom only.
    struct Case {
        const char* name;
        double distance;
        std::vector<BondRule> rules;
        int state = 0;
        float opacity = 1.0f;
        double occupancy = 1.0;
        int ballAndStick; // cylinders
        int wireFrame;
    } cases[] = {
        {"inside", 2.0, {rule(8, 29, 1.5f, 2.5f)}, 0, 1.0f, 1.0, 2, 2},
        {"max x 1.0049", 2.5 * 1.0049, {rule(8, 29, 1.5f, 2.5f)}, 0, 1.0f, 1.0, 2, 2},
        {"max x 1.00499", 2.5 * 1.00499, {rule(8, 29, 1.5f, 2.5f)}, 0, 1.0f, 1.0, 2, 0},
        {"max x 1.01", 2.5 * 1.01, {rule(8, 29, 1.5f, 2.5f)}, 0, 1.0f, 1.0, 0, 0},
        {"min x 0.996", 1.5 * 0.996, {rule(8, 29, 1.5f, 2.5f)}, 0, 1.0f, 1.0, 2, 2},
        {"min x 0.99", 1.5 * 0.99, {rule(8, 29, 1.5f, 2.5f)}, 0, 1.0f, 1.0, 0, 0},
        {"disabled", 2.0, {rule(8, 29, 1.5f, 2.5f, false)}, 0, 1.0f, 1.0, 0, 0},
        {"other elements", 2.0, {rule(8, 8, 1.5f, 2.5f)}, 0, 1.0f, 1.0, 0, 0},
        {"two rules", 2.0, {rule(8, 29, 1.5f, 2.5f), rule(29, 8, 1.0f, 3.0f)}, 0, 1.0f, 1.0, 4, 4},
        {"hidden", 2.0, {rule(8, 29, 1.5f, 2.5f)}, kAtomHidden, 1.0f, 1.0, 0, 2},
        {"removed", 2.0, {rule(8, 29, 1.5f, 2.5f)}, kAtomRemoved, 1.0f, 1.0, 0, 2},
        {"dimmed", 2.0, {rule(8, 29, 1.5f, 2.5f)}, 0, 0.5f, 1.0, 0, 2},
        {"empty site", 2.0, {rule(8, 29, 1.5f, 2.5f)}, 0, 1.0f, 0.0, 0, 0},
        {"one site", 0.0, {rule(8, 29, 0.0f, 2.5f)}, 0, 1.0f, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        // "max x 1.0049" puts the atoms 2.51225 apart, a little beyond the rule's 2.5 but still
        // bonded in both styles; at 2.512475 only ball and stick keeps the bond.
        DisplayAtom atoms[2] = {atomAt(8, 1.0, 0.78, kRedColor), atomAt(29, 1.0 + c.distance, 1.62, kBlueColor)};
        atoms[1].state = atoms[1].atom.state = c.state;
        atoms[1].atom.opacity = c.opacity;
        atoms[1].atom.occupancy = c.occupancy;
        std::vector<const BondRule*> rules;
        // Bound by reference because the address is kept: a copy would be gone before
        // bondCylinders reads it.
        for (const BondRule& r : c.rules)
            rules.push_back(&r);
        const Vector3 centre(1.0, 0.5, -1.0);
        EXPECT_EQ(bondCylinders(atoms, 2, rules, 0.5f, centre, false).size(), size_t(c.ballAndStick)) << c.name;
        EXPECT_EQ(bondCylinders(atoms, 2, rules, 0.5f, centre, true).size(), size_t(c.wireFrame)) << c.name;
    }
}

TEST(BondCylinders, HalvesMeetInTheMiddleOfTheGapFromTheRulesFirstElement)
{
    // Oxygen at 0 (sphere 0.39) and copper at 2 (sphere 0.81) relative to the
    // centre: the gap runs from 0.39 to 1.19, so the halves meet at 0.79.
    const DisplayAtom atoms[2] = {atomAt(8, 1.0, 0.78, kRedColor), atomAt(29, 3.0, 1.62, kBlueColor)};
    const Vector3 centre(1.0, 0.5, -1.0);
    const BondRule oxygenFirst = rule(8, 29, 1.5f, 2.5f);
    std::vector<BondCylinder> c = bondCylinders(atoms, 2, {&oxygenFirst}, 0.5f, centre, false);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(c[0].from.x, 0.0, 1e-9);
    EXPECT_NEAR(c[0].to.x, 0.79, 1e-6);
    EXPECT_EQ(c[0].color, kRedColor);
    EXPECT_NEAR(c[1].from.x, 0.79, 1e-6);
    EXPECT_NEAR(c[1].to.x, 2.0, 1e-9);
    EXPECT_EQ(c[1].color, kBlueColor);
    EXPECT_NEAR(c[0].radius, 0.125, 1e-9);
    EXPECT_NEAR(c[0].from.y, 0.0, 1e-9);

    // The rule's first element starts the bond.
    const BondRule copperFirst = rule(29, 8, 1.5f, 2.5f);
    // The atom array is unchanged; only the rule is turned round, so the first half now starts at
    // copper, x = 2.
    c = bondCylinders(atoms, 2, {&copperFirst}, 0.5f, centre, false);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(c[0].from.x, 2.0, 1e-9);
    EXPECT_EQ(c[0].color, kBlueColor);

    // One element: two halves of one colour in ball and stick, one thin
    // cylinder in the wire frame.
    const DisplayAtom pair[2] = {atomAt(29, 1.0, 1.62, kBlueColor), atomAt(29, 3.6, 1.62, kBlueColor)};
    const BondRule copper = rule(29, 29, 2.0f, 3.0f);
    // Spheres of radius 0.81 at 0 and 2.6 leave a gap from 0.81 to 1.79, whose middle is 1.3.
    c = bondCylinders(pair, 2, {&copper}, 0.5f, centre, false);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(c[0].to.x, 1.3, 1e-6);
    EXPECT_EQ(c[1].color, kBlueColor);
    c = bondCylinders(pair, 2, {&copper}, 0.5f, centre, true);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0].radius, 0.05, 1e-9);
    // The absolute value leaves open which of the two equal atoms the cylinder starts from.
    EXPECT_NEAR(std::fabs(c[0].to.x - c[0].from.x), 2.6, 1e-5);
}
