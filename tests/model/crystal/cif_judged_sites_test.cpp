// Every value of a site row that bears on the structure is judged against
// the rest of its block, and nothing the file's order decides: a mass
// number before a type symbol is an isotope, a type symbol that names no
// element is told, a loop gives its site and anisotropic columns in any
// order, the images of one site just off a rotation axis merge onto the
// axis whatever the order of the operators, rows at one place that fill
// more than a whole site are told, and a row listed twice is left out.
// Each file is opened as File > Open opens it.

#include <gtest/gtest.h>

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/repeated_site_rows.h"
#include "cif_text_cases.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string cellOf(const char* a, const char* b, const char* c, const char* beta = "90")
{
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha 90\n_cell_angle_beta " + beta + "\n_cell_angle_gamma 90\n";
}

const std::string kP1 = "_symmetry_space_group_name_H-M 'P 1'\n";

const std::string kSites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";

// The operators of P 1 2 1 in the order given.
std::string twofold(const char* first, const char* second)
{
    return std::string("_symmetry_space_group_name_H-M 'P 1 2 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n'") + first +
           "'\n'" + second + "'\n";
}

// A zeolite-like list of 1,100 carbon rows on a grid in P 1, with rows 5 and
// 7 written again at the end.
std::string longListWithRepeats()
{
    std::string rows;
    std::vector<std::string> lines;
    for (int i = 0; i < 1100; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "C%d C %.4f %.4f %.4f 1\n", i + 1, 0.05 + 0.09 * (i % 10),
                      0.05 + 0.09 * ((i / 10) % 10), 0.05 + 0.08 * (i / 100));
        lines.emplace_back(line);
        rows += line;
    }
    return rows + lines[4] + lines[6];
}

using ciftext::Held;

} // namespace

TEST(CifJudgedSites, EachShapeOfSiteRowsGivesItsCellAndNotice)
{
    const struct Case {
        const char* name;
        std::string text;
        std::map<std::string, Held> cell;
        const char* notice; // the whole notice after the file's line; "" for none
        // The first unit-cell atom's fractional position, where it matters.
        std::optional<std::array<double, 3>> cellSite = std::nullopt;
        // The B of the basis atom of an element, where it matters.
        std::optional<std::pair<std::string, double>> displacement = std::nullopt;
    } cases[] = {
        // Mass numbers are isotopes, whatever the occupancy; the fractions
        // of a mixed site stay fractions.
        {"isotopes",
         "data_isotopes\n" + cellOf("5", "6", "7") + kP1 + kSites +
             "B1 11B 0.1 0.1 0.1 1\nC1 13C 0.2 0.2 0.2 0.5\nH1 2H 0.3 0.3 0.3 1\nH2 D 0.4 0.4 0.4 1\n"
             "N1 15N3- 0.6 0.1 0.1 1\nM1 '0.5Fe+0.5Mn' 0.5 0.5 0.5 1\nM2 '0.25 57Fe + 0.75 Co' 0.7 0.7 0.7 1\n",
         {{"B", {1, 1.0}}, {"C", {1, 0.5}}, {"H", {2, 2.0}}, {"N", {1, 1.0}}, {"Fe", {2, 0.75}},
          {"Mn", {1, 0.5}}, {"Co", {1, 0.75}}},
         ""},
        // Dummy sites of a multipole model: no atoms, neither by their type
        // nor by their labels.
        {"dummy_types",
         "data_dummy_types\n" + cellOf("5", "6", "7") + kP1 + kSites +
             "Fe1 Fe 0.1 0.1 0.1 1\nDUM1 Dummy 0.2 0.2 0.2 1\nDUM2 Dummy 0.3 0.2 0.2 1\nO1 O 0.5 0.5 0.5 1\n",
         {{"Fe", {1, 1.0}}, {"O", {1, 1.0}}},
         "Data block dummy_types gives 2 rows the type symbol 'Dummy', which names no element, nor do their "
         "labels; they are no atoms and are left out: \"DUM1\" (row 2), \"DUM2\" (row 3)."},
        // A program's own atom types: the labels name the elements.
        {"type_codes",
         "data_type_codes\n" + cellOf("5", "6", "7") + kP1 + kSites +
             "BeA AA 0.1 0.1 0.1 1\nBeB AA 0.6 0.1 0.1 1\nO1 EI 0.5 0.5 0.5 1\n",
         {{"Be", {2, 2.0}}, {"O", {1, 1.0}}},
         "Data block type_codes gives 2 rows the type symbol 'AA', which names no element; they are read as the "
         "elements of their labels: \"BeA\" (row 1) as Be, \"BeB\" (row 2) as Be.\n"
         "Data block type_codes gives 1 row the type symbol 'EI', which names no element; it is read as the "
         "element of its label: \"O1\" (row 3) as O."},
        // One loop of site and anisotropic columns, the anisotropic ones
        // last and first; the oxygen gives no tensor, so that the iron's
        // is found by its label, not its row.
        {"aniso_last",
         "data_aniso_last\n" + cellOf("5", "5", "5") + kP1 +
             "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
             "_atom_site_fract_z\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
             "O1 O 0.5 0.5 0.5 ? ? ?\nFe1 Fe 0 0 0 0.01 0.01 0.01\n",
         {{"Fe", {1, 1.0}}, {"O", {1, 1.0}}},
         "",
         std::nullopt,
         std::pair<std::string, double>{"Fe", 8 * M_PI * M_PI * 0.01}},
        {"aniso_first",
         "data_aniso_first\n" + cellOf("5", "5", "5") + kP1 +
             "loop_\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n_atom_site_label\n"
             "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
             "? ? ? O1 O 0.5 0.5 0.5\n0.01 0.01 0.01 Fe1 Fe 0 0 0\n",
         {{"Fe", {1, 1.0}}, {"O", {1, 1.0}}},
         "",
         std::nullopt,
         std::pair<std::string, double>{"Fe", 8 * M_PI * M_PI * 0.01}},
        // A half atom 0.03 and 0.02 angstrom off the 2-fold axis: its two
        // images are one atom on the axis, in either order of the operators.
        {"operators_identity_first",
         "data_operators_identity_first\n" + cellOf("8", "6", "9", "100") + twofold("x,y,z", "-x,y,-z") + kSites +
             "S1 S 0.004 0.3 0.002 0.5\n",
         {{"S", {1, 1.0}}},
         "",
         std::array<double, 3>{0.0, 0.3, 0.0}},
        {"operators_identity_last",
         "data_operators_identity_last\n" + cellOf("8", "6", "9", "100") + twofold("-x,y,-z", "x,y,z") + kSites +
             "S1 S 0.004 0.3 0.002 0.5\n",
         {{"S", {1, 1.0}}},
         "",
         std::array<double, 3>{0.0, 0.3, 0.0}},
        // Rows of one element at one place that fill more than a site.
        {"overfilled",
         "data_overfilled\n" + cellOf("5", "6", "7") + kP1 + kSites +
             "O1 O 0.1 0.2 0.3 0.6\nO2 O 0.1 0.2 0.3 0.6\nFe1 Fe 0.5 0.5 0.5 1\nFe2 Fe 0.5 0.5 0.5 0.5\n"
             "Mn1 Mn 0.7 0.7 0.7 0.5\nMn2 Mn 0.7 0.7 0.7 0.5\n",
         {{"O", {1, 1.0}}, {"Fe", {1, 1.0}}, {"Mn", {1, 1.0}}},
         "The atom sites \"O1\" (row 1) and \"O2\" (row 2) of data block overfilled lie at one place with the "
         "occupancies 0.6 and 0.6, together 1.2, more than a whole site; the atom there is given the occupancy 1.\n"
         "The atom sites \"Fe1\" (row 3) and \"Fe2\" (row 4) of data block overfilled lie at one place with the "
         "occupancies 1 and 0.5, together 1.5, more than a whole site; the atom there is given the occupancy 1."},
        // Whole rows at one place are one atom written twice, not an
        // overfilled site; the later row is named with the earlier.
        {"whole_rows_at_one_place",
         "data_whole_rows_at_one_place\n" + cellOf("5", "6", "7") + kP1 + kSites +
             "O1 O 0.1 0.2 0.3 1\nO2 O 0.1 0.2 0.3 1\n",
         {{"O", {1, 1.0}}},
         "Data block whole_rows_at_one_place gives 1 row of a whole site where an earlier row places a whole atom of "
         "its element; the two are one atom: \"O2\" (row 2, at \"O1\", row 1)."},
        // A long list in P 1 with two rows written twice.
        {"repeated_rows",
         "data_repeated_rows\n" + cellOf("20", "20", "20") + kP1 + kSites + longListWithRepeats(),
         {{"C", {1100, 1100.0}}},
         "Data block repeated_rows gives 2 rows that repeat earlier rows (the same labels, elements and occupancies "
         "at the same places); they are left out: \"C5\" (row 1101, as row 5), \"C7\" (row 1102, as row 7)."},
    };
    QTemporaryDir dir;
    auto check = [&dir](const Case& c) {
        ciftext::Opened opened = ciftext::openText(dir, c.name, c.text);
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        const std::unique_ptr<TCrystal> crystal = std::move(opened.crystal);
        EXPECT_EQ(opened.notice.toStdString(), c.notice);
        ciftext::expectHeld(*crystal, c.cell);
        if (c.cellSite) {
            ASSERT_GE(crystal->unitCellAtomCount, 1);
            const double at[3] = {crystal->cellAtoms[0].x, crystal->cellAtoms[0].y, crystal->cellAtoms[0].z};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(at[k], (*c.cellSite)[size_t(k)], 1e-12) << "axis " << k;
        }
        if (c.displacement) {
            bool found = false;
            for (int i = 0; i < crystal->basisAtomCount; ++i)
                if (crystal->basisAtoms[i].symbol == c.displacement->first) {
                    found = true;
                    EXPECT_NEAR(crystal->basisAtoms[i].B, c.displacement->second, 1e-9);
                }
            EXPECT_TRUE(found) << "no " << c.displacement->first << " in the basis";
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// The search for repeated rows through its hash finds what comparing every
// pair finds: rows of a few labels (in either case) jittered about a few
// places, some across the cell edge and the faces of the search's buckets,
// some more than the tolerance apart, some with another occupancy.
TEST(CifJudgedSites, RepeatedRowsAreThoseEveryPairComparisonFinds)
{
    const double a = 7.3, b = 11.0, c = 4.1, tolerance = 0.01;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_real_distribution<double> jitter(-0.012, 0.012); // angstroms
    const std::array<double, 3> places[4] = {{0.0, 0.5, 0.25}, {0.99999, 0.00001, 0.5}, {0.1, 0.2, 0.3},
                                             {0.04 / 7.3, 0.5, 0.04 / 4.1}};
    const char* labels[4] = {"O1", "o1", "Fe2", ""};
    std::vector<SiteRowPlace> rows;
    for (int i = 0; i < 600; ++i) {
        const std::array<double, 3>& p = places[size_t(pick(random))];
        SiteRowPlace row;
        row.label = labels[pick(random)];
        row.elements = {{pick(random) == 0 ? 26 : 8, 1.0}};
        row.occupancy = pick(random) == 0 ? 0.5 : 1.0;
        // Some rows exactly at the place, the others jittered about it.
        const bool exact = pick(random) < 2;
        row.x = p[0] + (exact ? 0.0 : jitter(random) / a);
        row.y = p[1] + (exact ? 0.0 : jitter(random) / b);
        row.z = p[2] + (exact ? 0.0 : jitter(random) / c);
        rows.push_back(row);
    }
    auto close = [&](const SiteRowPlace& p, const SiteRowPlace& q) {
        auto apart = [](double u, double v) { return std::fabs(u - v - std::nearbyint(u - v)); };
        return apart(p.x, q.x) * a < tolerance && apart(p.y, q.y) * b < tolerance && apart(p.z, q.z) * c < tolerance;
    };
    auto sameLabel = [](std::string p, std::string q) {
        for (std::string* s : {&p, &q})
            for (char& ch : *s)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return p == q;
    };
    // Every pair: a row repeats the earliest kept row it matches.
    std::vector<int> expected(rows.size(), -1);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].label.empty())
            continue;
        for (size_t e = 0; e < r && expected[r] < 0; ++e)
            if (expected[e] < 0 && !rows[e].label.empty() && sameLabel(rows[e].label, rows[r].label) &&
                rows[e].elements == rows[r].elements && rows[e].occupancy == rows[r].occupancy &&
                close(rows[e], rows[r]))
                expected[r] = int(e);
    }
    const std::vector<int> found = repeatedSiteRows(rows, a, b, c, tolerance);
    EXPECT_EQ(found, expected);
    const auto repeats = std::count_if(expected.begin(), expected.end(), [](int e) { return e >= 0; });
    EXPECT_GT(repeats, 100);
    EXPECT_LT(repeats, 500);
}
