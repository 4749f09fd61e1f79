// CIF files opened the way File > Open opens them (the dictionaries, the
// parse checked against them, each block read into a crystal), in shapes
// that were read wrongly in silence: element symbols past uranium, mixed
// sites with a term that gives no usable fraction, atom sites in save
// frames, Cartesian sites beside the file's own transformation, more
// symmetry operators than a crystal holds, and items given thousands of
// times. Each checks what the user gets: the crystal's atoms, or the
// message.

#include "all_element_symbols.h"
#include <gtest/gtest.h>

#include "cif/cif_library.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kCubicCell = "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                               "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";

// What opening a file gave: its crystals (owned) and the messages shown.
struct Opened {
    std::vector<std::unique_ptr<TCrystal>> crystals;
    QStringList messages;
    bool ok = false;
};

class CifSitesAndSymmetry : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString write(const std::string& name, const std::string& text)
    {
        const QString path = dir.filePath(QString::fromStdString(name));
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // Opens text as the file name, as File > Open does.
    Opened open(const std::string& name, const std::string& text)
    {
        const QString path = write(name, text);
        scriptedUi().clear();
        std::vector<TCrystal*> crystals;
        Opened out;
        out.ok = readCifCrystals(cifTestDictionaryFolder(), path, crystals);
        for (TCrystal* crystal : crystals)
            out.crystals.emplace_back(crystal);
        out.messages = scriptedUi().messages();
        return out;
    }

    // The block's record read through the dictionaries, or the problems
    // that refuse it (every one, uncut by the message box).
    std::unique_ptr<StructureFileRecord> record(const std::string& name, const std::string& text, QString& problems)
    {
        const QString path = write(name, text);
        const std::string folder = cifTestDictionaryFolder().toStdString();
        CifLibrary library;
        EXPECT_EQ(library.readFile((folder + "/ddl_core").c_str(), nullptr, 1), 1);
        EXPECT_EQ(library.readFile((folder + "/cif_mm.dic").c_str(), library.blockName(0), 1), 1);
        EXPECT_EQ(library.readFile(path.toStdString().c_str(), library.blockName(1), 1), 1);
        auto out = std::make_unique<StructureFileRecord>();
        problems.clear();
        try {
            cifBlockToRecord(library, library.blockCount() - 1, *out, false);
        } catch (const CifStructureError& error) {
            problems = error.message;
            return nullptr;
        }
        return out;
    }
};

std::string siteLoop(bool typeSymbols)
{
    return std::string("loop_\n_atom_site_label\n") + (typeSymbols ? "_atom_site_type_symbol\n" : "") +
           "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
}

} // namespace

// Every element symbol of the periodic table, as a type symbol and as the
// only element item (the label): the elements the table holds give their
// own element; each of the 26 past uranium refuses the file by name, never
// read as the lighter element its first letter spells (Np as N, Pu as P,
// Cm and Cf as C), but for the three of which no crystal has been made
// whose letters hold an H (Bh, Hs, Nh: a group's hydrogen written with its
// atom), read by their first letter.
TEST_F(CifSitesAndSymmetry, EveryElementSymbolGivesItsOwnElementOrARefusalNamingIt)
{
    const std::map<int, int> hydrogenPairs = {{107, 5}, {108, 1}, {113, 7}};
    for (const bool typeSymbols : {true, false}) {
        SCOPED_TRACE(typeSymbols ? "type symbols" : "labels");
        std::string known = "data_known\n" + kCubicCell + siteLoop(typeSymbols);
        std::string heavy = "data_heavy\n" + kCubicCell + siteLoop(typeSymbols);
        std::string pairs = "data_pairs\n" + kCubicCell + siteLoop(typeSymbols);
        QStringList expected;
        int heavyRow = 0;
        for (int z = 1; z <= 118; ++z) {
            const std::string symbol = kAllElements[z - 1];
            const std::string label = typeSymbols ? "Q" + std::to_string(z) : symbol + std::to_string(z);
            const std::string row = label + (typeSymbols ? " " + symbol : "") + " " + std::to_string(z / 200.0) +
                                    " 0.25 0.5\n";
            if (z <= kElementCount) {
                known += row;
                continue;
            }
            if (hydrogenPairs.count(z)) {
                pairs += row;
                continue;
            }
            heavy += row;
            ++heavyRow;
            expected << QStringLiteral("The atom site \"%1\" (row %2 of data block heavy) names the element %3 (Z = "
                                       "%4) in '%5'; Quarvex holds the elements up to uranium (Z = 92)")
                            .arg(QString::fromStdString(label))
                            .arg(heavyRow)
                            .arg(QString::fromStdString(symbol))
                            .arg(z)
                            .arg(QString::fromStdString(typeSymbols ? symbol : label));
        }
        QString problems;
        const auto record = this->record("known.cif", known, problems);
        ASSERT_TRUE(record) << problems.toStdString();
        ASSERT_EQ(record->atomCount, kElementCount);
        for (int z = 1; z <= kElementCount; ++z) {
            const AtomSite& atom = record->atoms[z - 1];
            EXPECT_EQ(atom.atomicNumber, z) << kAllElements[z - 1];
            EXPECT_STREQ(atom.symbol, kAllElements[z - 1]);
            EXPECT_NEAR(atom.x, z / 200.0, 1e-6) << kAllElements[z - 1];
        }
        EXPECT_FALSE(this->record("heavy.cif", heavy, problems));
        EXPECT_EQ(problems, expected.join('\n'));
        const auto paired = this->record("pairs.cif", pairs, problems);
        ASSERT_TRUE(paired) << problems.toStdString();
        ASSERT_EQ(paired->atomCount, 3);
        int k = 0;
        for (const auto& [z, read] : hydrogenPairs)
            EXPECT_EQ(paired->atoms[k++].atomicNumber, read) << kAllElements[z - 1];
    }
    // As the user meets it: a plutonium file is refused, not opened as phosphorus.
    const Opened pu = open("pu.cif", "data_alpha_Pu\n" + kCubicCell + siteLoop(true) + "Pu1 Pu 0 0 0\n");
    EXPECT_FALSE(pu.ok);
    EXPECT_TRUE(pu.crystals.empty());
    ASSERT_EQ(pu.messages.size(), 1);
    EXPECT_EQ(pu.messages[0],
              QStringLiteral("Error Reading the file %1\nThe atom site \"Pu1\" (row 1 of data block alpha_Pu) names the "
                             "element Pu (Z = 94) in 'Pu'; Quarvex holds the elements up to uranium (Z = 92)")
                  .arg(QDir::toNativeSeparators(dir.filePath("pu.cif"))));
}

// A mixed site keeps every element it names: a term without a fraction
// takes what the others leave; a term that gives no usable fraction or
// element, or shares that cannot be told, refuse the file naming the site.
TEST_F(CifSitesAndSymmetry, MixedSitesKeepEveryTermOrAreRefusedNamingTheSite)
{
    QString problems;
    const auto mixed = record("mixed.cif", "data_m\n" + kCubicCell + siteLoop(true) + "_atom_site_occupancy\n" +
                                               "M1 '0.5Co+Ni' 0 0 0 1\nM2 '0.25Fe2+ + Ni2+' 0.5 0.5 0.5 0.8\n",
                              problems);
    ASSERT_TRUE(mixed) << problems.toStdString();
    ASSERT_EQ(mixed->atomCount, 4);
    const struct {
        const char* symbol;
        double x, occupancy;
    } atoms[] = {{"Co", 0.0, 0.5}, {"Ni", 0.0, 0.5}, {"Fe", 0.5, 0.2}, {"Ni", 0.5, 0.6}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(mixed->atoms[i].symbol, atoms[i].symbol);
        EXPECT_DOUBLE_EQ(mixed->atoms[i].x, atoms[i].x);
        EXPECT_NEAR(mixed->atoms[i].occupancy, atoms[i].occupancy, 1e-12);
    }

    const struct {
        const char* symbol;
        const char* problem; // after 'The atom site "M1" (row 1 of data block m)'
    } refused[] = {
        {"0.5Co+nanNi", " names no element"},
        {"0.5Co+-1e308Ni", " names no element"},
        {"infCo+0.5Ni", " names no element"},
        {"-0.5Co+1.5Ni", " names no element"},
        {"+Co", " names no element"},
        {"0.5Co+0.5Xx", " names no element"},
        {"Co+Ni", " has the mixed type symbol 'Co+Ni', whose shares cannot be told: more than one of its terms goes "
                  "without a fraction"},
        {"0.5Co+0.5Fe+Ni", " has the mixed type symbol '0.5Co+0.5Fe+Ni', whose shares cannot be told: its fractions "
                           "leave nothing for the term without one"},
        {"0.5Np+0.5U", " names the element Np (Z = 93) in '0.5Np+0.5U'; Quarvex holds the elements up to uranium "
                       "(Z = 92)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.symbol);
        EXPECT_FALSE(record("refused.cif",
                            "data_m\n" + kCubicCell + siteLoop(true) + "M1 '" + c.symbol + "' 0 0 0\n", problems));
        EXPECT_EQ(problems, QStringLiteral("The atom site \"M1\" (row 1 of data block m)") + QLatin1String(c.problem));
    }
}

// The atom sites of a save frame are no sites of the block's structure: a
// block of Na1 and Cl1 with a frame of K1 and Cl1 opens with its two sites.
TEST_F(CifSitesAndSymmetry, SaveFrameSitesNeverJoinTheBlock)
{
    const Opened opened = open("frame.cif", "data_NaCl\n_cell_length_a 5.64\n_cell_length_b 5.64\n"
                                            "_cell_length_c 5.64\n_symmetry_space_group_name_H-M 'P 1'\n" +
                                                siteLoop(true) + "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n"
                                                                 "save_K\n" +
                                                siteLoop(true) + "K1 K 0.25 0.25 0.25\nCl1 Cl 0.5 0.5 0.5\nsave_\n");
    ASSERT_TRUE(opened.ok) << opened.messages.join('\n').toStdString();
    ASSERT_EQ(opened.crystals.size(), 1u);
    const TCrystal& crystal = *opened.crystals[0];
    ASSERT_EQ(crystal.basisAtomCount, 2);
    EXPECT_STREQ(crystal.basisAtoms[0].symbol, "Na");
    EXPECT_STREQ(crystal.basisAtoms[1].symbol, "Cl");
    EXPECT_TRUE(opened.messages.isEmpty()) << opened.messages.join('\n').toStdString();
}

// Cartesian sites follow the file's own transformation: a triclinic cell
// whose _atom_sites_Cartn_tran_matrix turns the usual axes 30 degrees about
// z, and the same through _atom_sites_fract_tran_matrix, place Fe at
// (0.1, 0.2, 0.3); a matrix given in part, with an entry that is no number,
// or singular refuses the file naming it.
TEST_F(CifSitesAndSymmetry, CartesianSitesFollowTheFilesTransformation)
{
    // The cell and its usual orthogonalisation (a along x, b in the x-y
    // plane), turned 30 degrees about z.
    const double a = 5.0, b = 6.0, c = 7.0;
    const double alpha = 80.0 * M_PI / 180.0, beta = 95.0 * M_PI / 180.0, gamma = 105.0 * M_PI / 180.0;
    const double volume = std::sqrt(1 - std::cos(alpha) * std::cos(alpha) - std::cos(beta) * std::cos(beta) -
                                    std::cos(gamma) * std::cos(gamma) +
                                    2 * std::cos(alpha) * std::cos(beta) * std::cos(gamma));
    const double o[3][3] = {{a, b * std::cos(gamma), c * std::cos(beta)},
                            {0, b * std::sin(gamma), c * (std::cos(alpha) - std::cos(beta) * std::cos(gamma)) /
                                                         std::sin(gamma)},
                            {0, 0, c * volume / std::sin(gamma)}};
    const double turn = 30.0 * M_PI / 180.0;
    const double r[3][3] = {{std::cos(turn), -std::sin(turn), 0}, {std::sin(turn), std::cos(turn), 0}, {0, 0, 1}};
    double m[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += r[i][k] * o[k][j];
    const double fract[3] = {0.1, 0.2, 0.3};
    const double shift[3] = {1.0, -2.0, 0.5};
    double cart[3] = {};
    for (int i = 0; i < 3; ++i)
        cart[i] = m[i][0] * fract[0] + m[i][1] * fract[1] + m[i][2] * fract[2] + shift[i];
    // The inverse, for the fract_tran form.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inverse[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            inverse[i][k] = (m[(k + 1) % 3][(i + 1) % 3] * m[(k + 2) % 3][(i + 2) % 3] -
                             m[(k + 1) % 3][(i + 2) % 3] * m[(k + 2) % 3][(i + 1) % 3]) /
                            det;
    auto number = [](double v) {
        char text[40];
        std::snprintf(text, sizeof text, "%.12f", v);
        return std::string(text);
    };
    auto matrixItems = [&](const char* kind, const double (&e)[3][3], const double (&v)[3]) {
        std::string text;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                text += "_atom_sites_" + std::string(kind) + "_tran_matrix_" + std::to_string(i + 1) +
                        std::to_string(j + 1) + " " + number(e[i][j]) + "\n";
        for (int i = 0; i < 3; ++i)
            text += "_atom_sites_" + std::string(kind) + "_tran_vector_" + std::to_string(i + 1) + " " +
                    number(v[i]) + "\n";
        return text;
    };
    double back[3] = {};
    for (int i = 0; i < 3; ++i)
        back[i] = -(inverse[i][0] * shift[0] + inverse[i][1] * shift[1] + inverse[i][2] * shift[2]);
    const std::string head = "data_turned\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
                             "_cell_angle_alpha 80\n_cell_angle_beta 95\n_cell_angle_gamma 105\n"
                             "_symmetry_space_group_name_H-M 'P -1'\n";
    const std::string sites = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_Cartn_x\n"
                              "_atom_site_Cartn_y\n_atom_site_Cartn_z\nFe1 Fe " +
                              number(cart[0]) + " " + number(cart[1]) + " " + number(cart[2]) + "\n";
    for (const std::string& matrix : {matrixItems("Cartn", m, shift), matrixItems("fract", inverse, back)}) {
        const Opened opened = open("turned.cif", head + matrix + sites);
        ASSERT_TRUE(opened.ok) << opened.messages.join('\n').toStdString();
        ASSERT_EQ(opened.crystals.size(), 1u);
        const TCrystal& crystal = *opened.crystals[0];
        ASSERT_EQ(crystal.basisAtomCount, 1);
        EXPECT_NEAR(crystal.basisAtoms[0].x, 0.1, 1e-6);
        EXPECT_NEAR(crystal.basisAtoms[0].y, 0.2, 1e-6);
        EXPECT_NEAR(crystal.basisAtoms[0].z, 0.3, 1e-6);
        EXPECT_EQ(crystal.unitCellAtomCount, 2); // Fe and its inverse image
    }

    const std::string cartn = matrixItems("Cartn", m, shift);
    auto without = [&](const std::string& item) {
        const size_t at = cartn.find(item);
        return cartn.substr(0, at) + cartn.substr(cartn.find('\n', at) + 1);
    };
    auto replaced = [&](const std::string& item, const std::string& value) {
        const size_t at = cartn.find(item) + item.size() + 1;
        return cartn.substr(0, at) + value + cartn.substr(cartn.find('\n', at));
    };
    const double flat[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
    const double none[3] = {0, 0, 0};
    const struct {
        std::string items;
        const char* problem;
    } refused[] = {
        {without("_atom_sites_Cartn_tran_matrix_23"),
         "The matrix _atom_sites_Cartn_tran_matrix_11 ... _atom_sites_Cartn_tran_matrix_33 is not nine numbers: "
         "_atom_sites_Cartn_tran_matrix_23 is missing (data block turned)"},
        {replaced("_atom_sites_Cartn_tran_matrix_12", "?"),
         "The matrix _atom_sites_Cartn_tran_matrix_11 ... _atom_sites_Cartn_tran_matrix_33 is not nine numbers: "
         "_atom_sites_Cartn_tran_matrix_12 = '?' is no number (data block turned)"},
        {matrixItems("Cartn", flat, none),
         "The matrix _atom_sites_Cartn_tran_matrix_11 ... _atom_sites_Cartn_tran_matrix_33 is singular: it maps the "
         "sites onto a plane or a line, not into a cell (data block turned)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.problem);
        const Opened opened = open("turned.cif", head + c.items + sites);
        EXPECT_FALSE(opened.ok);
        ASSERT_EQ(opened.messages.size(), 1);
        EXPECT_EQ(opened.messages[0], QStringLiteral("Error Reading the file %1\n%2")
                                          .arg(QDir::toNativeSeparators(dir.filePath("turned.cif")),
                                               QLatin1String(c.problem)));
    }
}

// Operators past what a crystal holds (200) refuse the file whatever their
// number, counted before anything is dropped: magnetic operations
// x,y,z+i/N,+1 for N = 2,000, 20,000 and 100,000 in the current and the
// older item names, 100,000 centrings, and a plain operator loop of 201 and
// of 100,000 rows. A list whose repeats bring it within 200 opens.
TEST_F(CifSitesAndSymmetry, OperatorsPastWhatACrystalHoldsAreRefusedWhateverTheirNumber)
{
    const std::string head = "data_many\n" + kCubicCell;
    const std::string sites = siteLoop(true) + "Fe1 Fe 0.1 0.2 0.3\n";
    auto rows = [](int n, const std::string& tail) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::to_string(i + 1) + " x,y,z+" + std::to_string(i) + "/" + std::to_string(n) + tail + "\n";
        return text;
    };
    const QString magnetic = QStringLiteral("The magnetic operations and centrings of data block many give more "
                                            "than 200 symmetry operators, the most a crystal of Quarvex holds");
    struct Shape {
        std::string what;
        std::string text;
        QString problem;
    };
    std::vector<Shape> shapes;
    for (const int n : {2000, 20000, 100000}) {
        shapes.push_back({"operations " + std::to_string(n),
                          "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n" +
                              rows(n, ",+1") +
                              "loop_\n_space_group_symop_magn_centering.id\n"
                              "_space_group_symop_magn_centering.xyz\n1 x,y,z,+1\n",
                          magnetic});
        shapes.push_back({"older names " + std::to_string(n),
                          "loop_\n_space_group_symop.magn_id\n_space_group_symop.magn_operation_xyz\n" +
                              rows(n, ",+1"),
                          magnetic});
    }
    shapes.push_back({"centrings 100000",
                      "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
                      "1 x,y,z,+1\nloop_\n_space_group_symop_magn_centering.id\n"
                      "_space_group_symop_magn_centering.xyz\n" +
                          rows(100000, ",+1"),
                      magnetic});
    for (const int n : {201, 100000})
        shapes.push_back({"symop rows " + std::to_string(n),
                          "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n" + rows(n, ""),
                          QStringLiteral("The %1 symmetry operators of data block many hold more than 200 distinct "
                                         "ones, the most a crystal of Quarvex holds")
                              .arg(n)});
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const Opened opened = open("many.cif", head + shape.text + sites);
        EXPECT_FALSE(opened.ok);
        EXPECT_TRUE(opened.crystals.empty());
        ASSERT_EQ(opened.messages.size(), 1);
        EXPECT_EQ(opened.messages[0], QStringLiteral("Error Reading the file %1\n%2")
                                          .arg(QDir::toNativeSeparators(dir.filePath("many.cif")), shape.problem));
    }

    // 400 rows that name the two operators of P -1 over and over.
    std::string repeated = "loop_\n_symmetry_equiv_pos_as_xyz\n";
    for (int i = 0; i < 200; ++i)
        repeated += "x,y,z\n-x,-y,-z\n";
    const Opened opened = open("many.cif", head + repeated + sites);
    ASSERT_TRUE(opened.ok) << opened.messages.join('\n').toStdString();
    ASSERT_EQ(opened.crystals.size(), 1u);
    EXPECT_EQ(opened.crystals[0]->symmetryOperatorCount, 2);
    EXPECT_EQ(opened.crystals[0]->unitCellAtomCount, 2);
}

// An item given 100,000 times more (3 MB), and two names of one item given
// by turns 100,000 times, open with the first value kept and a notice of
// one sentence per item: how many times it was repeated, from which line,
// and the first value. (The time these take is measured by
// bench/cif_repeated_items.cpp.)
TEST_F(CifSitesAndSymmetry, AnItemRepeatedThousandsOfTimesIsToldInOneSentence)
{
    const std::string head = "data_V\n_cell_length_a 3.03\n_cell_length_b 3.03\n_cell_length_c 3.03\n"
                             "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                             "_symmetry_space_group_name_H-M 'I m -3 m'\n";
    const std::string sites = siteLoop(true) + "V1 V 0 0 0\n";
    std::string formula = head;
    std::string alias = head;
    for (int i = 0; i <= 100000; ++i) {
        formula += "_chemical_formula_sum 'V'\n";
        alias += i % 2 == 0 ? "_diffrn_source ?\n" : "_diffrn_radiation_source ?\n";
    }
    const struct {
        const char* name;
        std::string text;
        const char* notice;
    } cases[] = {
        {"formula.cif", formula + sites,
         "The item _chemical_formula_sum is given 100,000 times more, from line 10 on; its first value 'V' (line 9) "
         "is kept (data block V)."},
        {"alias.cif", alias + sites,
         "The item _diffrn_source is given 100,000 times more (also as _diffrn_radiation_source), from line 10 on; "
         "its first value '?' (line 9) is kept (data block V)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened opened = open(c.name, c.text);
        ASSERT_TRUE(opened.ok) << opened.messages.join('\n').left(2000).toStdString();
        ASSERT_EQ(opened.crystals.size(), 1u);
        EXPECT_EQ(opened.crystals[0]->unitCellAtomCount, 2);
        ASSERT_EQ(opened.messages.size(), 1);
        EXPECT_EQ(opened.messages[0], QStringLiteral("In the file %1:\n%2")
                                          .arg(QDir::toNativeSeparators(dir.filePath(QLatin1String(c.name))),
                                               QLatin1String(c.notice)));
    }
}
