// Space-group symbols as CIF writers spell a screw axis's subscript
// ("P2(1)/c", "P2~1~/c", "P2_1/c"), with and without the operators listed
// in either order, and operator translations written as decimals that
// round a twelfth or twenty-fourth ("0.6667+x"), as File > Open opens
// them and as the CIF writer writes them back. Each row gives the unit
// cell the user gets, element by element, and the notice or none.

#include <gtest/gtest.h>

#include "model/crystal/cif_writer.h"
#include "model/crystal/space_group.h"
#include "cif_text_cases.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

std::string cellOf(const char* a, const char* b, const char* c, const char* alpha, const char* beta, const char* gamma)
{
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha " + alpha + "\n_cell_angle_beta " + beta + "\n_cell_angle_gamma " + gamma + "\n";
}

const std::string kMonoclinic = cellOf("5", "6", "7", "90", "100", "90");
const std::string kOrthorhombic = cellOf("5", "6", "7", "90", "90", "90");
const std::string kTetragonal = cellOf("5", "5", "7", "90", "90", "90");
const std::string kHexagonal = cellOf("5", "5", "7", "90", "90", "120");

const std::string kSites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\n";
const std::string kGeneralSite = kSites + "C1 C 0.1 0.2 0.3\n";

std::string symbolItem(const char* symbol)
{
    return std::string("_symmetry_space_group_name_H-M '") + symbol + "'\n";
}

std::string operatorLoop(std::vector<std::string> rows, bool reversed)
{
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    std::string text = "loop_\n_symmetry_equiv_pos_as_xyz\n";
    for (const std::string& row : rows)
        text += "'" + row + "'\n";
    return text;
}

const std::vector<std::string> kP21c = {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"};
const std::vector<std::string> kPmn21 = {"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y,z+1/2", "-x,y,z"};
const std::vector<std::string> kP21m = {"x,y,z", "-x,y+1/2,-z", "-x,-y,-z", "x,-y+1/2,z"};

// A block's text, what its cell then holds per element, and the notice
// it opens with (empty: none).
struct Case {
    std::string name;
    std::string text;
    std::map<std::string, ciftext::Held> held;
    std::string notice;
};

// Opens each case as a file of its own and holds it to its cell and notice.
void expectEachCaseHeld(const std::vector<Case>& cases)
{
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ciftext::Opened opened = ciftext::openText(dir, c.name, "data_" + c.name + "\n" + c.text);
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        EXPECT_EQ(opened.notice.toStdString(), c.notice);
        ciftext::expectHeld(*opened.crystal, c.held);
    }
}

} // namespace

TEST(CifGroupSpellings, EverySubscriptSpellingNamesItsGroup)
{
    using ciftext::Held;
    std::vector<Case> cases = {
        // P 21/c: a general site, and one on a centre of symmetry.
        {"p21c_parentheses", kMonoclinic + symbolItem("P2(1)/c") + kSites + "C1 C 0.1 0.2 0.3\nO1 O 0 0 0\n",
         {{"C", {4, 4}}, {"O", {2, 2}}}, ""},
        {"p21c_tildes", kMonoclinic + symbolItem("P2~1~/c") + kGeneralSite, {{"C", {4, 4}}}, ""},
        {"p21c_underscore", kMonoclinic + symbolItem("P2_1/c") + kGeneralSite, {{"C", {4, 4}}}, ""},
        {"p21c_blank", kMonoclinic + symbolItem("P 21/c") + kGeneralSite, {{"C", {4, 4}}}, ""},
        {"p21c_unicode", kMonoclinic + symbolItem("P2\xE2\x82\x81/c") + kGeneralSite, {{"C", {4, 4}}}, ""},
        {"p121n1_parentheses", kMonoclinic + symbolItem("P12(1)/n1") + kGeneralSite, {{"C", {4, 4}}}, ""},
        {"p212121_parentheses", kOrthorhombic + symbolItem("P2(1)2(1)2(1)") + kGeneralSite, {{"C", {4, 4}}}, ""},
        {"p212121_underscores", kOrthorhombic + symbolItem("P 2_1 2_1 2_1") + kGeneralSite, {{"C", {4, 4}}}, ""},
        // A site on the mirror x = 0 of P m n 21.
        {"pmn21_parentheses", kOrthorhombic + symbolItem("Pmn2(1)") + kSites + "C1 C 0.1 0.2 0.3\nN1 N 0 0.6 0.1\n",
         {{"C", {4, 4}}, {"N", {2, 2}}}, ""},
        {"p42mmc_parentheses", kTetragonal + symbolItem("P4(2)/mmc") + kSites + "C1 C 0.1 0.2 0.3\nO1 O 0 0 0\n",
         {{"C", {16, 16}}, {"O", {2, 2}}}, ""},
        {"p63mmc_parentheses", kHexagonal + symbolItem("P6(3)/mmc") + kSites + "C1 C 0.1 0.35 0.15\n", {{"C", {24, 24}}}, ""},
        // "P2(1)" is P 21, never P 2 with an axis "1": a site on the b axis
        // has two images, where P 2 would keep one.
        {"p21_not_p2", kMonoclinic + symbolItem("P2(1)") + kSites + "C1 C 0 0.2 0\n", {{"C", {2, 2}}}, ""},
        // B 21 on the axis the cell leaves unique: b (P 21 in a centred
        // cell, no site on an axis) or c (C 2 on other axes: a site on its
        // twofold axis at x = 1/4, y = 0 has two images, not four).
        {"b21_b_unique", kMonoclinic + symbolItem("B2(1)") + kSites + "C1 C 0.25 0 0.3\n", {{"C", {4, 4}}}, ""},
        {"b21_c_unique", cellOf("5", "6", "7", "90", "90", "100") + symbolItem("B2(1)") + kSites +
                             "C1 C 0.25 0 0.3\n",
         {{"C", {2, 2}}}, ""},
        // Three right angles leave the axis open: no group is guessed.
        {"b21_right_angles", kOrthorhombic + symbolItem("B2(1)") + kGeneralSite, {{"C", {1, 1}}},
         "The space group 'B2(1)' is not known; the crystal is shown in P 1."},
        // A parenthesis that makes no screw axis stays as written.
        {"p2_parenthesised_2", kMonoclinic + symbolItem("P2(2)/c") + kGeneralSite, {{"C", {1, 1}}},
         "The space group 'P2(2)/c' is not known; the crystal is shown in P 1."},
    };
    // The operators listed beside the symbol, in their order and reversed.
    for (const bool reversed : {false, true}) {
        const std::string order = reversed ? "_reversed" : "";
        cases.push_back({"p21c_listed" + order,
                         kMonoclinic + symbolItem("P2(1)/c") + operatorLoop(kP21c, reversed) + kGeneralSite,
                         {{"C", {4, 4}}}, ""});
        cases.push_back({"p21c_tildes_listed" + order,
                         kMonoclinic + symbolItem("P2~1~/c") + operatorLoop(kP21c, reversed) + kGeneralSite,
                         {{"C", {4, 4}}}, ""});
        cases.push_back({"pmn21_listed" + order,
                         kOrthorhombic + symbolItem("Pmn2(1)") + operatorLoop(kPmn21, reversed) + kSites +
                             "C1 C 0.1 0.2 0.3\nN1 N 0 0.6 0.1\n",
                         {{"C", {4, 4}}, {"N", {2, 2}}}, ""});
    }
    expectEachCaseHeld(cases);
}

// A centred monoclinic symbol written with a screw axis where the tables
// write the rotation axis ("C 1 21/c 1"): the centring sets a 21 axis
// beside each 2, so the symbol names the group with the centre (C 2/c,
// eight images of a general site), never the one without it (Cc, four). A
// full symbol whose planes alone would name a group without the centre it
// states names no group at all, and is told.
TEST(CifGroupSpellings, CentredScrewAxisSymbolsNameTheirGroupWithItsCentre)
{
    using ciftext::Held;
    const std::string cubic = cellOf("9", "9", "9", "90", "90", "90");
    std::vector<Case> cases;
    const std::pair<const char*, const char*> centrosymmetric[] = {
        {"c21c_short", "C 21/c"},          {"c21c_full", "C 1 21/c 1"},   {"c21c_parentheses", "C2(1)/c"},
        {"c21c_tildes", "C2~1~/c"},        {"c21c_unicode", "C2\xE2\x82\x81/c"}, {"i21a_full", "I 1 21/a 1"},
        {"a21n_full", "A 1 21/n 1"},       {"c21m_short", "C 21/m"},      {"c21m_full", "C 1 21/m 1"},
        {"c21m_parentheses", "C 2(1)/m"},  {"c21c_underscores", "C_1_21/c_1"},
    };
    for (const auto& [name, symbol] : centrosymmetric)
        cases.push_back({name, kMonoclinic + symbolItem(symbol) + kGeneralSite, {{"C", {8, 8}}}, ""});
    // The full symbol of I a -3 writes the 21 axis and its plane.
    cases.push_back({"i21a3_full", cubic + symbolItem("I 21/a -3") + kGeneralSite, {{"C", {48, 48}}}, ""});
    // A site on the twofold axis of C 2/c (0, y, 1/4): four images.
    cases.push_back({"c21c_on_axis", kMonoclinic + symbolItem("C 1 21/c 1") + kSites + "O1 O 0 0.2 0.25\n",
                     {{"O", {4, 4}}}, ""});
    // The screw axis stands beside no rotation axis where the centring
    // has no half along it (B on b): no tabled group, told.
    cases.push_back({"b21c_full", kMonoclinic + symbolItem("B 1 21/c 1") + kGeneralSite, {{"C", {1, 1}}},
                     "The space group 'B 1 21/c 1' is not known; the crystal is shown in P 1."});
    // A 21/m axis states a centre that P m c 21 lacks.
    cases.push_back({"p21mc21", kOrthorhombic + symbolItem("P 21/m c 21") + kGeneralSite, {{"C", {1, 1}}},
                     "The space group 'P 21/m c 21' is not known; the crystal is shown in P 1."});
    // The operators of C 2/c listed beside the symbol, in their order and
    // reversed: the symbol names the listed group, nothing to tell.
    const std::vector<std::string> c2c = {"x,y,z",           "-x,y,-z+1/2",         "-x,-y,-z",
                                          "x,-y,z+1/2",      "x+1/2,y+1/2,z",       "-x+1/2,y+1/2,-z+1/2",
                                          "-x+1/2,-y+1/2,-z", "x+1/2,-y+1/2,z+1/2"};
    for (const bool reversed : {false, true}) {
        const std::string order = reversed ? "_reversed" : "";
        for (const char* symbol : {"C 1 21/c 1", "C2(1)/c"})
            cases.push_back({std::string("c21c_listed_") + (symbol[1] == ' ' ? "full" : "parentheses") + order,
                             kMonoclinic + symbolItem(symbol) + operatorLoop(c2c, reversed) + kGeneralSite,
                             {{"C", {8, 8}}}, ""});
    }
    expectEachCaseHeld(cases);
}

// A diffractometer's loop of the wavelength's id and the radiation's type,
// in either column order, before the group's items: each item gives the
// value the file writes for it, never the wavelength's id.
TEST(CifGroupSpellings, GroupItemsAfterALinkedLoopGiveTheirOwnValues)
{
    const std::string idFirst = "loop_\n_diffrn_radiation_wavelength_id\n_diffrn_radiation_type\n7 'Mo K\\a'\n";
    const std::string typeFirst = "loop_\n_diffrn_radiation_type\n_diffrn_radiation_wavelength_id\n'Mo K\\a' 7\n";
    const struct {
        const char* name;
        std::string statements;
    } shapes[] = {
        {"symbol", symbolItem("P 21/c")},
        {"number", "_space_group_IT_number 14\n"},
        {"number_and_symbol", "_space_group_IT_number 14\n" + symbolItem("P 21/c")},
        {"hall", "_symmetry_space_group_name_Hall '-P 2ybc'\n"},
    };
    QTemporaryDir dir;
    for (const auto& shape : shapes) {
        for (const bool typeFirstOrder : {false, true}) {
            const std::string& loop = typeFirstOrder ? typeFirst : idFirst;
            const std::string name = std::string("after_loop_") + shape.name + (typeFirstOrder ? "_type_first" : "");
            SCOPED_TRACE(name);
            const ciftext::Opened opened = ciftext::openText(
                dir, name, "data_" + name + "\n" + kMonoclinic + loop + shape.statements + kGeneralSite);
            ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
            EXPECT_EQ(opened.notice.toStdString(), "");
            ciftext::expectHeld(*opened.crystal, {{"C", {4, 4}}});
        }
    }
}

// R 3 on hexagonal axes with its centring translations written to four
// places, as older programs write them: each image stands exactly on
// thirds of the cell, in either order of the rows, and the CIF written
// back holds the fractions, not the decimals.
TEST(CifGroupSpellings, DecimalTranslationsAreTheFractionsTheyRound)
{
    const std::vector<std::string> rows = {
        "x,y,z", "-y,x-y,z", "-x+y,-x,z",
        "0.6667+x,0.3333+y,0.3333+z", "0.6667-y,0.3333+x-y,0.3333+z", "0.6667-x+y,0.3333-x,0.3333+z",
        "0.3333+x,0.6667+y,0.6667+z", "0.3333-y,0.6667+x-y,0.6667+z", "0.3333-x+y,0.6667-x,0.6667+z"};
    QTemporaryDir dir;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        const std::string name = reversed ? "r3_decimals_reversed" : "r3_decimals";
        const ciftext::Opened opened =
            ciftext::openText(dir, name,
                              "data_" + name + "\n" + kHexagonal + symbolItem("R 3") + operatorLoop(rows, reversed) +
                                  kSites + "Si1 Si 0 0 0\nO1 O 0.1 0.2 0.3\n");
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        EXPECT_EQ(opened.notice.toStdString(), "");
        ciftext::expectHeld(*opened.crystal, {{"Si", {3, 3}}, {"O", {9, 9}}});
        // The silicon images: the origin and the two centrings, to the last bit.
        std::vector<std::array<double, 3>> silicon;
        for (int i = 0; i < opened.crystal->unitCellAtomCount; ++i) {
            const AtomSite& atom = opened.crystal->cellAtoms[i];
            if (std::string(atom.symbol) == "Si")
                silicon.push_back({atom.x, atom.y, atom.z});
        }
        std::sort(silicon.begin(), silicon.end());
        const std::vector<std::array<double, 3>> thirds = {
            {0.0, 0.0, 0.0}, {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}};
        ASSERT_EQ(silicon.size(), thirds.size());
        for (size_t k = 0; k < thirds.size(); ++k)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(silicon[k][size_t(j)], thirds[k][size_t(j)], 1e-12) << k << " " << j;

        const std::string written = cifExportText(*opened.crystal).toStdString();
        EXPECT_NE(written.find("'2/3+x,1/3+y,1/3+z'"), std::string::npos) << written;
        EXPECT_EQ(written.find("0.6667"), std::string::npos) << written;
        EXPECT_EQ(written.find("0.3333"), std::string::npos) << written;
        EXPECT_NE(written.find("'R 3:H'"), std::string::npos) << written;
    }
}
