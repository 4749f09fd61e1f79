// The images of a site under its group's operators that coincide within
// what the file says of the position are one atom with the row's
// occupancy, placed where no order of the operators moves it; images of a
// site split across a mirror hold a whole atom together; whole rows of
// one element at one place are one atom, and told; an occupancy written a
// hair above 1 is a whole site. The fixtures (tests/data/crystal/
// coinciding_images, written by tools/coinciding_images.py) are opened as
// File > Open opens them.

#include <gtest/gtest.h>

#include "core/object.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/unit_cell_fill.h"
#include "cif_text_cases.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string fixtureText(const std::string& file)
{
    std::ifstream in(std::string(QUARVEX_TEST_DATA_DIR "/coinciding_images/") + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> gInfoLines;
void captureLine(const char* text)
{
    gInfoLines.emplace_back(text);
}

struct Opened {
    std::unique_ptr<TCrystal> crystal;
    std::string notice;
    std::vector<std::string> log; // the unit-cell fill's lines
};

Opened openFixture(const QTemporaryDir& dir, const std::string& file)
{
    gInfoLines.clear();
    setInfoLineLogger(captureLine);
    ciftext::Opened opened = ciftext::openText(dir, file.substr(0, file.find('.')), fixtureText(file));
    setInfoLineLogger(nullptr);
    EXPECT_TRUE(opened.crystal) << opened.failure.toStdString();
    return {std::move(opened.crystal), opened.notice.toStdString(), gInfoLines};
}

using Placed = std::tuple<std::string, double, double, double, double>; // element, x, y, z, occupancy

// The unit cell's atoms in an order of their own, whatever order the fill
// placed them in.
std::vector<Placed> placedAtoms(const TCrystal& crystal)
{
    std::vector<Placed> atoms;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        atoms.emplace_back(atom.symbol, atom.x, atom.y, atom.z, atom.occupancy);
    }
    // Sorted by positions rounded far below any difference between atoms.
    auto key = [](const Placed& p) {
        auto rounded = [](double v) { return std::llround(v * 1e9); };
        return std::make_tuple(std::get<0>(p), rounded(std::get<1>(p)), rounded(std::get<2>(p)),
                               rounded(std::get<3>(p)));
    };
    std::sort(atoms.begin(), atoms.end(), [&](const Placed& p, const Placed& q) { return key(p) < key(q); });
    return atoms;
}

// Whether the cell holds an atom of the element at the position (within
// 1e-9 along each axis, across the cell edge) with the occupancy.
bool holds(const TCrystal& crystal, const std::string& element, const std::array<double, 4>& site)
{
    auto near = [](double p, double q) { return std::fabs(p - q - std::nearbyint(p - q)) < 1e-9; };
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        if (element == atom.symbol && near(atom.x, site[0]) && near(atom.y, site[1]) && near(atom.z, site[2]) &&
            std::fabs(atom.occupancy - site[3]) < 1e-9)
            return true;
    }
    return false;
}

using ciftext::Held;

} // namespace

TEST(CifCoincidingImages, EachShapeGivesItsCellAndNotice)
{
    const double third = 1.0 / 3.0;
    const struct Case {
        const char* file;
        std::map<std::string, Held> cell;
        const char* notice; // the whole notice after the file's line; "" for none
        std::vector<std::string> log;
        // Atoms the cell must hold: element, x, y, z, occupancy.
        std::vector<std::pair<std::string, std::array<double, 4>>> sites = {};
        // A fixture whose unit cell this one's must equal atom for atom.
        const char* sameAs = nullptr;
    } cases[] = {
        // Half a nitrogen 0.0005 angstrom off the mirror, well within its
        // uncertainty: one half atom on the mirror per pair of images, as
        // the formula says.
        {"mirror_half_site.cif", {{"Fe", {1, 1.0}}, {"N", {4, 2.0}}}, "", {},
         {{"N", {0.5, 0.2, 0.3, 0.5}}, {"N", {0.5, 0.8, 0.7, 0.5}}}},
        // 0.02 angstrom across the mirror, beyond the written digits but
        // within the written uncertainty.
        {"mirror_within_uncertainty.cif", {{"Fe", {1, 1.0}}, {"N", {4, 2.0}}}, "", {},
         {{"N", {0.5, 0.2, 0.3, 0.5}}}},
        // A site split 0.05 angstrom across the mirror: the two halves make
        // a whole atom, drawn on the mirror.
        {"mirror_split_site.cif", {{"Fe", {1, 1.0}}, {"N", {4, 4.0}}}, "", {}, {{"N", {0.5, 0.2, 0.3, 1.0}}}},
        // On one mirror and 0.03 angstrom beside another: two places, each
        // reached by two operators, hold 0.3 each, one atom of 0.6 drawn.
        {"split_beside_second_mirror.cif", {{"O", {1, 0.6}}}, "", {}},
        // Special positions written to three decimals, the operators in
        // either order: the same atoms, a third exact.
        {"p63mc_forward.cif", {{"Ba", {2, 2.0}}, {"Zn", {2, 2.0}}, {"O", {20, 20.0}}, {"Si", {6, 6.0}}}, "", {},
         {{"Zn", {third, 2 * third, 0.0, 1.0}},
          {"Zn", {2 * third, third, 0.5, 1.0}},
          {"O", {third, 2 * third, 0.382, 1.0}},
          {"Si", {0.167, 0.833, 0.1, 1.0}}}},
        {"p63mc_reversed.cif", {{"Ba", {2, 2.0}}, {"Zn", {2, 2.0}}, {"O", {20, 20.0}}, {"Si", {6, 6.0}}}, "", {},
         {{"Zn", {third, 2 * third, 0.0, 1.0}}, {"O", {2 * third, third, 0.882, 1.0}}},
         "p63mc_forward.cif"},
        // Fe2 written where Fe1 is, O2 at O1's image: one atom each, told.
        {"two_labels_one_place.cif", {{"Fe", {4, 4.0}}, {"O", {4, 4.0}}},
         "Data block two_labels_one_place gives 2 rows of whole sites where earlier rows place whole atoms of their "
         "elements; each is one atom with the earlier row: \"Fe2\" (row 2, at \"Fe1\", row 1), \"O2\" (row 4, at "
         "\"O1\", row 3).",
         {}},
        // 1.00002 is a whole site as written; 1.02 is more, and the log
        // says what it is.
        {"occupancy_rounding.cif", {{"Fe", {1, 1.00002}}, {"O", {1, 1.02}}},
         "The atom site \"O1\" (row 2 of data block occupancy_rounding) has the occupancy 1.02, more than a whole "
         "site; it is used as written.",
         {"Occupancy at (0.5000,0.5000,0.5000) is 1.02 ( greater than 1)"}},
        // A quarter copper beside a 4-fold axis, its neighbouring images
        // within its uncertainty of each other and its opposite ones not:
        // the four are decided together, as four positions around the
        // axis (one copper), never as two; either order of the operators.
        {"beside_fourfold_axis.cif", {{"Cu", {1, 1.0}}},
         "Data block beside_fourfold_axis gives 1 atom site whose images under the symmetry operators are one "
         "point as far as its written position tells for some operators and apart for others; they are read as "
         "separate positions: \"Cu1\" (row 1, 4 positions of 0.25 up to 0.013 Å apart, together 1, where one atom "
         "on the symmetry element would hold 0.25).",
         {}, {{"Cu", {0.0, 0.0, 0.2, 1.0}}}},
        {"beside_fourfold_axis_reversed.cif", {{"Cu", {1, 1.0}}},
         "Data block beside_fourfold_axis_reversed gives 1 atom site whose images under the symmetry operators are "
         "one point as far as its written position tells for some operators and apart for others; they are read "
         "as separate positions: \"Cu1\" (row 1, 4 positions of 0.25 up to 0.013 Å apart, together 1, where one "
         "atom on the symmetry element would hold 0.25).",
         {}, {}, "beside_fourfold_axis.cif"},
        // Within its uncertainty of the axis: one quarter atom on it.
        {"on_fourfold_axis.cif", {{"Cu", {1, 0.25}}}, "", {}, {{"Cu", {0.0, 0.0, 0.2, 0.25}}}},
        // A whole lithium whose two images lie 0.041 angstrom apart: two
        // whole atoms cannot stand there, so they are one at their mean,
        // and that is told.
        {"whole_row_images_apart.cif", {{"Li", {4, 4.0}}},
         "Data block whole_row_images_apart gives 1 atom site whose images under the symmetry operators lie apart by "
         "more than its written position allows, yet as separate atoms would fill more than a whole site; the "
         "images of each are one atom at their mean: \"Li1\" (row 1, 0.041 Å apart).",
         {}, {{"Li", {0.5, 0.25, 0.3, 1.0}}}},
        {"whole_row_images_apart_reversed.cif", {{"Li", {4, 4.0}}},
         "Data block whole_row_images_apart_reversed gives 1 atom site whose images under the symmetry operators lie "
         "apart by more than its written position allows, yet as separate atoms would fill more than a whole site; "
         "the images of each are one atom at their mean: \"Li1\" (row 1, 0.041 Å apart).",
         {}, {}, "whole_row_images_apart.cif"},
        // Whole rows of different elements at one place keep their atoms,
        // and are told with their sum.
        {"two_elements_one_place.cif", {{"C", {4, 4.0}}, {"N", {4, 4.0}}, {"O", {4, 4.0}}},
         "Data block two_elements_one_place gives atom sites at one place that together fill more than a whole "
         "site; each is kept as an atom of its own: \"C1\" (row 1) and \"N1\" (row 2), together 2.",
         {"Occupancy at (0.1000,0.2000,0.3000) is 2.00 ( greater than 1)"}},
        {"two_elements_one_place_reversed.cif", {{"C", {4, 4.0}}, {"N", {4, 4.0}}, {"O", {4, 4.0}}},
         "Data block two_elements_one_place_reversed gives atom sites at one place that together fill more than a "
         "whole site; each is kept as an atom of its own: \"C1\" (row 1) and \"N1\" (row 2), together 2.",
         {"Occupancy at (0.1000,0.3000,0.8000) is 2.00 ( greater than 1)"}, {}, "two_elements_one_place.cif"},
        {"six_elements_one_place.cif",
         {{"Fe", {1, 1.0}}, {"Mg", {1, 1.0}}, {"Mn", {1, 1.0}}, {"Ca", {1, 1.0}}, {"Al", {1, 1.0}}, {"Ti", {1, 1.0}},
          {"O", {1, 1.0}}},
         "Data block six_elements_one_place gives atom sites at one place that together fill more than a whole "
         "site; each is kept as an atom of its own: \"Fe1\" (row 1), \"Mg1\" (row 2), \"Mn1\" (row 3), \"Ca1\" "
         "(row 4), \"Al1\" (row 5) and \"Ti1\" (row 6), together 6.",
         {"Occupancy at (0.1000,0.2000,0.3000) is 6.00 ( greater than 1)"}},
        // Many such places: one sentence, the first few named.
        {"crowded_places.cif", {{"Si", {5, 5.0}}, {"Al", {5, 5.0}}},
         "Data block crowded_places gives 5 places where atom sites together fill more than a whole site; each is "
         "kept as an atom of its own: \"Si1\" (row 1) and \"Al1\" (row 2), together 2; \"Si2\" (row 3) and "
         "\"Al2\" (row 4), together 2; \"Si3\" (row 5) and \"Al3\" (row 6), together 2; \"Si4\" (row 7) and "
         "\"Al4\" (row 8), together 2; and 1 more place.",
         {"Occupancy at (0.1000,0.5000,0.5000) is 2.00 ( greater than 1)",
          "Occupancy at (0.4000,0.5000,0.5000) is 2.00 ( greater than 1)",
          "Occupancy at (0.2000,0.5000,0.5000) is 2.00 ( greater than 1)",
          "Occupancy at (0.5000,0.5000,0.5000) is 2.00 ( greater than 1)",
          "Occupancy at (0.3000,0.5000,0.5000) is 2.00 ( greater than 1)"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Opened opened = openFixture(dir, c.file);
        if (!opened.crystal)
            continue;
        EXPECT_EQ(opened.notice, c.notice);
        EXPECT_EQ(opened.log, c.log);
        ciftext::expectHeld(*opened.crystal, c.cell);
        for (const auto& [element, site] : c.sites)
            EXPECT_TRUE(holds(*opened.crystal, element, site))
                << "no " << element << " at " << site[0] << ", " << site[1] << ", " << site[2] << " holding "
                << site[3];
        if (c.sameAs) {
            const Opened other = openFixture(dir, c.sameAs);
            ASSERT_TRUE(other.crystal);
            const std::vector<Placed> mine = placedAtoms(*opened.crystal), theirs = placedAtoms(*other.crystal);
            ASSERT_EQ(mine.size(), theirs.size());
            for (size_t i = 0; i < mine.size(); ++i) {
                EXPECT_EQ(std::get<0>(mine[i]), std::get<0>(theirs[i]));
                EXPECT_NEAR(std::get<1>(mine[i]), std::get<1>(theirs[i]), 1e-12) << "atom " << i;
                EXPECT_NEAR(std::get<2>(mine[i]), std::get<2>(theirs[i]), 1e-12) << "atom " << i;
                EXPECT_NEAR(std::get<3>(mine[i]), std::get<3>(theirs[i]), 1e-12) << "atom " << i;
                EXPECT_EQ(std::get<4>(mine[i]), std::get<4>(theirs[i])) << "atom " << i;
            }
        }
    }
}

namespace {

// A block of the group whose rows are written by row(r, rows) for r from 1.
template <typename Row>
std::string manyRows(const std::string& name, const char* group, double a, double c, int rows, Row row)
{
    std::string text = "data_" + name + "\n_cell_length_a " + std::to_string(a) + "\n_cell_length_b " +
                       std::to_string(a) + "\n_cell_length_c " + std::to_string(c) +
                       "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma " +
                       (std::string(group) == "P 6/m m m" ? "120" : "90") + "\n_symmetry_space_group_name_H-M '" +
                       group +
                       "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                       "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";
    for (int r = 1; r <= rows; ++r)
        text += row(r, rows) + "\n";
    return text;
}


// One row of a structure: element, position and occupancy.
struct RowAt {
    int element;
    double x, y, z, occupancy;
};

// The crystal of a record of the group (its table's operators) whose rows
// are row(r, rows) for r from 1, labelled "R<r>", as a reader hands them on.
std::unique_ptr<TCrystal> crystalOfRows(int group, double a, double c, int rows,
                                        const std::function<RowAt(int, int)>& row)
{
    auto* record = new StructureFileRecord;
    record->spaceGroupNumber = int16_t(group);
    record->a = record->b = a;
    record->c = c;
    record->alpha = record->beta = 90.0;
    record->gamma = group == 191 ? 120.0 : 90.0;
    record->hexagonalAxes = group == 191;
    record->symmetryOperatorCount = 1;
    EXPECT_TRUE(record->allocateAtoms(rows));
    record->atomCount = rows;
    for (int r = 1; r <= rows; ++r) {
        const RowAt at = row(r, rows);
        AtomSite& atom = record->atoms[r - 1];
        atom.atomicNumber = int16_t(at.element);
        atom.symbol = gElementSymbols[at.element - 1];
        atom.typeIndex = 1;
        atom.x = at.x;
        atom.y = at.y;
        atom.z = at.z;
        atom.occupancy = at.occupancy;
        atom.setSite(("R" + std::to_string(r)).c_str(), r - 1);
    }
    return std::make_unique<TCrystal>(record);
}

} // namespace

// Rows written at one place are judged before the cell is filled, the
// same way at any number of rows and in any group: whole rows of one
// element are one atom, partial rows fill it together, rows of a chain
// closer than the places a cell tells apart join the place they reach.
// The cell's atoms are the same at 1,000, 10,000 and 100,000 rows, and the
// fill's comparisons grow in proportion to the rows, not to the rows times
// the operators.
TEST(CifCoincidingImages, RowsAtOnePlaceReadAlikeAtEveryCountInWorkInProportion)
{
    const double a = 10.0;
    const int elements[3] = {26, 28, 8}; // Fe, Ni, O
    const struct Shape {
        const char* name;
        std::function<RowAt(int, int)> row;
    } shapes[] = {
        {"whole rows of three elements at the origin",
         [&](int r, int) { return RowAt{elements[(r - 1) % 3], 0.0, 0.0, 0.0, 1.0}; }},
        {"rows of 1/n", [](int, int rows) { return RowAt{26, 0.1234, 0.2345, 0.3456, 1.0 / rows}; }},
        {"rows of a hundredth", [](int, int) { return RowAt{29, 0.5, 0.5, 0.5, 0.01}; }},
        // Laps of 1,000 rows, each 0.001 angstrom on from the one before.
        {"a chain of rows 0.001 angstrom apart",
         [a](int r, int) { return RowAt{6, 0.1234 + ((r - 1) % 1000) * 0.001 / a, 0.2345, 0.3456, 1.0}; }},
    };
    const struct Group {
        int number;
        double c;
    } groups[] = {{1, 10.0}, {191, 12.0}, {225, 10.0}};
    for (const Group& group : groups)
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::to_string(group.number) + ", " + shape.name);
            std::vector<Placed> first;
            int64_t firstWork = 0;
            for (const int rows : {1000, 10000, 100000}) {
                SCOPED_TRACE(rows);
                int64_t work = 0;
                countUnitCellComparisons(&work);
                const std::unique_ptr<TCrystal> crystal = crystalOfRows(group.number, a, group.c, rows, shape.row);
                countUnitCellComparisons(nullptr);
                const std::vector<Placed> atoms = placedAtoms(*crystal);
                if (rows == 1000) {
                    first = atoms;
                    firstWork = work;
                    // The rows' places, not the rows: the chain's 1,000
                    // rows a hundred or fewer.
                    EXPECT_LE(atoms.size(), size_t(100 * crystal->symmetryOperatorCount));
                    continue;
                }
                ASSERT_EQ(atoms.size(), first.size());
                for (size_t i = 0; i < atoms.size(); ++i) {
                    EXPECT_EQ(std::get<0>(atoms[i]), std::get<0>(first[i]));
                    EXPECT_NEAR(std::get<1>(atoms[i]), std::get<1>(first[i]), 1e-12) << "atom " << i;
                    EXPECT_NEAR(std::get<4>(atoms[i]), std::get<4>(first[i]), 1e-9) << "atom " << i;
                }
                // No more than the rows' share of the work of 1,000 rows.
                EXPECT_LE(double(work), 1.2 * double(rows / 1000) * double(firstWork))
                    << work << " comparisons for " << rows << " rows, " << firstWork << " for 1,000";
            }
        }
}

// Rows at one place as a file gives them: whole rows of three elements
// are one atom of each, a hundredth of a copper in each row fills the
// place at most whole; each told with its rows counted, however many.
TEST(CifCoincidingImages, RowsAtOnePlaceAreToldHoweverMany)
{
    const char* const elements[3] = {"Fe", "Ni", "O"};
    const std::string named = "\"Cu1\" (row 1), \"Cu2\" (row 2), \"Cu3\" (row 3), \"Cu4\" (row 4), \"Cu5\" (row 5), "
                              "\"Cu6\" (row 6), \"Cu7\" (row 7), \"Cu8\" (row 8)";
    QTemporaryDir dir;
    for (const int rows : {1000, 100000}) {
        SCOPED_TRACE(rows);
        const ciftext::Opened whole =
            ciftext::openText(dir, "rows", manyRows("rows", "P 1", 10.0, 10.0, rows, [&](int r, int) {
                                  return "X" + std::to_string(r) + " " + elements[(r - 1) % 3] + " 0 0 0 1";
                              }));
        ASSERT_TRUE(whole.crystal) << whole.failure.toStdString();
        ciftext::expectHeld(*whole.crystal, {{"Fe", {1, 1.0}}, {"Ni", {1, 1.0}}, {"O", {1, 1.0}}});
        EXPECT_TRUE(whole.notice.startsWith(
            QStringLiteral("Data block rows gives %1 rows of whole sites where earlier rows place whole atoms of their "
                           "elements; each is one atom with the earlier row: \"X4\" (row 4, at \"X1\", row 1)")
                .arg(rows - 3)))
            << whole.notice.toStdString();
        EXPECT_TRUE(whole.notice.endsWith(QStringLiteral("each is kept as an atom of its own: \"X1\" (row 1), \"X2\" "
                                                         "(row 2) and \"X3\" (row 3), together 3.")))
            << whole.notice.toStdString();

        const ciftext::Opened hundredths =
            ciftext::openText(dir, "hundredths", manyRows("hundredths", "P 1", 10.0, 10.0, rows, [](int r, int) {
                                  return "Cu" + std::to_string(r) + " Cu 0.5 0.5 0.5 0.01";
                              }));
        ASSERT_TRUE(hundredths.crystal) << hundredths.failure.toStdString();
        ciftext::expectHeld(*hundredths.crystal, {{"Cu", {1, 1.0}}});
        EXPECT_EQ(hundredths.notice.toStdString(),
                  "Data block hundredths gives atom sites of one element at one place that together fill more than a "
                  "whole site; the atom there is given the occupancy 1: " +
                      named + " and " + std::to_string(rows - 8) + " more, together " + std::to_string(rows / 100) +
                      ".");
    }
}

// Rows of a third of a zinc on the 3-fold axis of R 3 and beside it: a
// site closer to the axis than the narrowest split (0.005 angstrom) is on
// it, however far its three images lie from each other, and reads as the
// row on the axis does; one farther off is three positions.
TEST(CifCoincidingImages, SitesOnAndBesideAThreefoldAxisAreJudgedByTheirDistanceFromIt)
{
    const std::string head = "data_zinc\n_cell_length_a 81.3\n_cell_length_b 81.3\n_cell_length_c 33.7\n"
                             "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
                             "_symmetry_space_group_name_H-M 'R 3'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                             "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";
    const struct {
        const char* row;
        ciftext::Held held; // an atom at each of the 3 centring translations
        bool told;          // the three positions told as read apart
    } cases[] = {
        {"Zn1 Zn 0 0 0.25 0.33", {3, 0.99}, false},
        {"Zn2 Zn 0.00005 0 0.25 0.33", {3, 0.99}, false},       // 0.0041 angstrom off the axis
        {"Zn3 Zn 0.00003 -0.00003 0.25 0.33", {3, 0.99}, false}, // 0.0042 angstrom, across both axes
        {"Zn4 Zn 0.0001 0 0.25 0.33", {3, 2.97}, true},          // 0.0081 angstrom off: three positions of 0.33
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const ciftext::Opened opened = ciftext::openText(dir, "zinc", head + c.row + "\n");
        ASSERT_TRUE(opened.crystal) << opened.failure.toStdString();
        ciftext::expectHeld(*opened.crystal, {{"Zn", c.held}});
        EXPECT_EQ(opened.notice.contains(QStringLiteral("3 positions of 0.33")), c.told) << opened.notice.toStdString();
    }
}
