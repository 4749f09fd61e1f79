// One atom edited in each way the crystal window offers, on structures whose
// every value carries the uncertainty its file gave it; then the crystal is
// saved as CIF, .at and XYZ, as the window saves it, and read back. Every
// atom the edit did not touch comes back as it was read: place, label,
// occupancy and displacement with their uncertainties. The edited value
// alone changes, and loses its uncertainty.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cif_test_dictionaries.h"
#include "crystal_edits_support.h"
#include "crystal_window_test.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/vantrel_structure_file.h"
#include "model/crystal/xyz_file.h"
#include "scripted_user_interaction.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/atom_info_dialog.h"
#include "ui/dialogs/view_crystal_data_dialog.h"

namespace {

// The iron oxide of a P 1 file, every value with its uncertainty.
const char* const kIronOxide = R"(data_fe_o
_cell_length_a 5.0123(4)
_cell_length_b 6.1234(5)
_cell_length_c 7.2345(6)
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P 1'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_occupancy
Fe1 Fe 0.5000(3) 0.5000(3) 0.5000(3) 0.0123(4) 0.97(2)
O1 O 0.2345(6) 0.1234(7) 0.3456(8) 0.0150(5) 1
)";

// A monoclinic structure in P 1 21/n 1 with B, one site without a
// displacement and partial occupancies.
const char* const kMonoclinic = R"(data_mn_o_n
_cell_length_a 7.1234(5)
_cell_length_b 8.2345(6)
_cell_length_c 9.3456(7)
_cell_angle_alpha 90
_cell_angle_beta 101.23(2)
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P 1 21/n 1'
loop_
_symmetry_equiv_pos_as_xyz
x,y,z
-x+1/2,y+1/2,-z+1/2
-x,-y,-z
x+1/2,-y+1/2,z+1/2
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_B_iso_or_equiv
_atom_site_occupancy
Mn1 Mn 0.1234(2) 0.2345(3) 0.3456(4) 0.85(3) 0.96(1)
O1 O 0.4321(9) 0.0987(8) 0.1111(7) 1.2(1) 0.95(2)
N1 N 0.3000(12) 0.4500(11) 0.0500(10) ? 1
)";

// A long P 1 cell with positions given to ten digits; O1 lies 0.00001 A
// below the far z face (and as close above the y face) with no atom at the
// near z face: it is no face image, and an edit of another atom keeps it.
const char* const kLongCell = R"(data_long_cell
_cell_length_a 381.2
_cell_length_b 63.15
_cell_length_c 10.07
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P 1'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
C1 C 0.1234567891 0.2345678912 0.3456789123
N1 N 0.8765432109 0.7654321098 0.6543210987
O1 O 0.5000012345 0.0000098765 0.9999987654
)";

std::unique_ptr<TCrystal> readCif(const QString& path)
{
    std::vector<TCrystal*> raw;
    readCifCrystals(cifTestDictionaryFolder(), path, raw);
    std::unique_ptr<TCrystal> first(raw.empty() ? nullptr : raw[0]);
    for (size_t i = 1; i < raw.size(); ++i)
        delete raw[i];
    return first;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

std::string described(const AtomSite& atom)
{
    std::ostringstream out;
    out.precision(17);
    out << atom.atomicNumber << " '" << atom.siteLabel() << "' " << atom.x << " " << atom.y << " " << atom.z
        << " occ " << atom.occupancy << " B " << atom.B << (atom.displacementGiven ? "" : " (default)")
        << (atom.displacementGivenAsB ? " as B" : "") << " su " << atom.coordinateUncertainty[0] << ","
        << atom.coordinateUncertainty[1] << "," << atom.coordinateUncertainty[2] << " occ_su "
        << atom.occupancyUncertainty << " dw_su " << atom.displacementUncertainty;
    return out.str();
}

// What a save must keep of an atom beyond its place. The images of a row
// written as a cell of their own take labels of their own (a CIF tells
// sites apart by their labels): a label is compared where it is one atom's.
bool sameSite(const AtomSite& p, const AtomSite& q, bool sameLabel = true)
{
    return p.atomicNumber == q.atomicNumber && (!sameLabel || std::string(p.siteLabel()) == q.siteLabel()) &&
           p.occupancy == q.occupancy && p.occupancyUncertainty == q.occupancyUncertainty &&
           p.displacementGiven == q.displacementGiven && p.displacementGivenAsB == q.displacementGivenAsB &&
           (!p.displacementGiven || (p.B == q.B && p.displacementUncertainty == q.displacementUncertainty));
}

// Places agree to the last bits a cell image's arithmetic leaves (1 - 0.2345).
bool samePlace(const AtomSite& p, const AtomSite& q)
{
    const double ps[3] = {p.x, p.y, p.z}, qs[3] = {q.x, q.y, q.z};
    for (int k = 0; k < 3; ++k)
        if (std::fabs(ps[k] - qs[k]) > 1e-12 || p.coordinateUncertainty[k] != q.coordinateUncertainty[k])
            return false;
    return true;
}

std::vector<AtomSite> listedAtoms(const AtomSite* atoms, int count)
{
    std::vector<AtomSite> listed;
    for (int i = 0; i < count && atoms; ++i)
        if (isListedOccupancy(atoms[i].occupancy))
            listed.push_back(atoms[i]);
    return listed;
}

// The atoms of each list that no atom of the other matches in every value.
struct Unmatched {
    std::vector<AtomSite> before, after;
};

Unmatched unmatched(const std::vector<AtomSite>& before, const std::vector<AtomSite>& after)
{
    Unmatched out;
    std::vector<bool> used(after.size(), false);
    for (const AtomSite& b : before) {
        const bool ownLabel = std::count_if(before.begin(), before.end(), [&b](const AtomSite& other) {
                                  return std::string(other.siteLabel()) == b.siteLabel();
                              }) == 1;
        size_t i = 0;
        while (i < after.size() && (used[i] || !sameSite(b, after[i], ownLabel) || !samePlace(b, after[i])))
            ++i;
        if (i < after.size())
            used[i] = true;
        else
            out.before.push_back(b);
    }
    for (size_t i = 0; i < after.size(); ++i)
        if (!used[i])
            out.after.push_back(after[i]);
    return out;
}

std::string listed(const std::vector<AtomSite>& atoms)
{
    std::string text;
    for (const AtomSite& atom : atoms)
        text += "\n  " + described(atom);
    return text;
}

// What an edit may change: nothing, one value of one atom (the value
// typed, without uncertainty), or one atom less.
struct Change {
    enum Kind { Nothing, OneValue, OneAtomLess, OneAtomMore } kind = Nothing;
    int field = 0;      // 0..2 x, y, z; 3 occupancy
    double value = 0.0; // the value typed
};

void expectOnly(const Change& change, const std::vector<AtomSite>& before, const std::vector<AtomSite>& after)
{
    const Unmatched u = unmatched(before, after);
    const std::string detail = "\nbefore only:" + listed(u.before) + "\nafter only:" + listed(u.after);
    switch (change.kind) {
    case Change::Nothing:
        EXPECT_TRUE(u.before.empty() && u.after.empty()) << detail;
        return;
    case Change::OneAtomLess:
        EXPECT_TRUE(u.before.size() == 1 && u.after.empty()) << detail;
        return;
    case Change::OneAtomMore:
        EXPECT_TRUE(u.before.empty() && u.after.size() == 1) << detail;
        return;
    case Change::OneValue: break;
    }
    ASSERT_TRUE(u.before.size() == 1 && u.after.size() == 1) << detail;
    // The edited atom: the value typed, without an uncertainty; all else kept.
    AtomSite expected = u.before[0];
    double* values[] = {&expected.x, &expected.y, &expected.z, &expected.occupancy};
    *values[change.field] = change.value;
    if (change.field < 3)
        expected.coordinateUncertainty[change.field] = 0;
    else
        expected.occupancyUncertainty = 0;
    EXPECT_TRUE(sameSite(expected, u.after[0], false) && samePlace(expected, u.after[0]))
        << "expected " << described(expected) << detail;
}

class EditsKeepReadValues : public CrystalWindowTest
{
public:
    TCrystalWindow* open(const char* text)
    {
        const QString path = folder.filePath(QStringLiteral("source.cif"));
        EXPECT_TRUE(writeFile(path, text));
        std::unique_ptr<TCrystal> crystal = readCif(path);
        EXPECT_NE(crystal, nullptr);
        if (!crystal)
            return nullptr;
        crystal->setNumberOfUnitCells(1, 1, 1);
        crystal->buildDisplayList();
        window = new TCrystalWindow(crystal.release(), QString());
        window->crystal->projectDisplayList();
        return window;
    }

    // The crystal saved in each structure format as the window's export
    // saves it (the view's edits committed first), each file read back.
    struct Saved {
        std::unique_ptr<TCrystal> cif, native, xyz;
        QByteArray cifText, nativeText, xyzText;
    };
    Saved saveAndReopen()
    {
        window->commitViewEdits();
        TCrystal& crystal = *window->crystal;
        Saved saved;
        saved.cifText = cifExportText(crystal);
        saved.nativeText = vantrelFileText(crystal);
        saved.xyzText = xyzFileText(crystal, false);
        const QString cifPath = folder.filePath(QStringLiteral("saved.cif"));
        EXPECT_TRUE(writeFile(cifPath, saved.cifText));
        saved.cif = readCif(cifPath);
        saved.native = std::make_unique<TCrystal>(
            new StructureFileRecord(saved.nativeText.constData(), kStructureFileNative));
        saved.xyz = std::make_unique<TCrystal>(new StructureFileRecord(saved.xyzText.constData(), kStructureFileXyz));
        return saved;
    }

    // The first shown record of the element in the first cell.
    DisplayAtom* recordOf(int atomicNumber)
    {
        TCrystal& crystal = *window->crystal;
        for (int i = 0; i < crystal.displayCount; ++i) {
            DisplayAtom& d = crystal.displayAtoms[i];
            if (d.atom.atomicNumber == atomicNumber && d.cellAtomIndex >= 0 && d.atom.x < 1.0 && d.atom.y < 1.0 &&
                d.atom.z < 1.0)
                return &d;
        }
        return nullptr;
    }

    // Alt-click with the ? tool; the Atom Info dialog gets the text typed
    // into the field and OK.
    void atomInfo(DisplayAtom& record, const char* field, const QString& typed)
    {
        scriptedUi().queueDialog([field, typed](QDialog* d) {
            auto* line = d->findChild<QLineEdit*>(QString::fromLatin1(field));
            line->setText(typed);
            static_cast<TAtomInfoDialog*>(d)->edited(typed);
            d->accept();
        });
        window->crystal->showAtomInfo(QPoint(int(record.screenX), int(record.screenY)), true);
    }

    QTemporaryDir folder;
    TCrystalWindow* window = nullptr;
};

struct Route {
    const char* name;
    // Edits the window's crystal; gives what the edit changes and whether
    // the basis (rather than the unit cell) is what to compare.
    std::function<Change(EditsKeepReadValues&, TCrystalWindow&)> edit;
    bool compareBasis = false;
};

} // namespace

TEST_F(EditsKeepReadValues, AnEditChangesTheEditedValueAloneThroughEverySave)
{
    // The value typed is the shown one moved by less than 0.01: every typed
    // text that differs from the one shown is kept.
    const auto typedNear = [](double shown) { return QString::number(shown + 0.005, 'f', 4); };
    const std::vector<Route> routes = {
        {"Atom Info, Y typed",
         [](EditsKeepReadValues& t, TCrystalWindow&) {
             DisplayAtom* record = t.recordOf(t.window->crystal->basisAtoms[0].atomicNumber);
             EXPECT_NE(record, nullptr);
             t.atomInfo(*record, "yPos", QStringLiteral("0.87655"));
             return Change{Change::OneValue, 1, 0.87655};
         }},
        {"Atom Info, X typed within 0.01 of the value shown",
         [&typedNear](EditsKeepReadValues& t, TCrystalWindow&) {
             DisplayAtom* record = t.recordOf(8);
             EXPECT_NE(record, nullptr);
             const QString typed = typedNear(t.window->crystal->cellAtoms[record->cellAtomIndex].x);
             t.atomInfo(*record, "xPos", typed);
             return Change{Change::OneValue, 0, typed.toDouble()};
         }},
        {"Atom Info, occupancy typed within 0.01 of the value shown",
         [](EditsKeepReadValues& t, TCrystalWindow&) {
             DisplayAtom* record = t.recordOf(t.window->crystal->basisAtoms[0].atomicNumber);
             EXPECT_NE(record, nullptr);
             const double shown = t.window->crystal->cellAtoms[record->cellAtomIndex].occupancy;
             const QString typed = QString::number(shown > 0.99 ? shown - 0.005 : shown + 0.005, 'f', 3);
             t.atomInfo(*record, "occupancy", typed);
             return Change{Change::OneValue, 3, typed.toDouble()};
         }},
        {"Cut Atoms inside a 3-D selection",
         [](EditsKeepReadValues& t, TCrystalWindow& w) {
             DisplayAtom* record = t.recordOf(8);
             EXPECT_NE(record, nullptr);
             TCrystal& crystal = *w.crystal;
             const Vector3 at =
                 crystal.fractionalToCartesian(Vector3(record->atom.x, record->atom.y, record->atom.z));
             T3DCuboidSelection box(QPoint(0, 0), nullptr);
             placeSelectionBox(box, Vector3(at.x - 0.05, at.y - 0.05, at.z - 0.05),
                               Vector3(at.x + 0.05, at.y + 0.05, at.z + 0.05));
             crystal.cutAtomsIn3DSelection(&box, true);
             return Change{Change::OneAtomLess};
         }},
        {"Show Crystal Data, Basis Atoms: X typed",
         [](EditsKeepReadValues&, TCrystalWindow& w) {
             scriptedUi().queueDialog([](QDialog* d) {
                 d->findChild<QPushButton*>("basisButton")->click();
                 d->accept();
             });
             scriptedUi().queueDialog([](QDialog* d) {
                 d->findChild<QTableWidget*>("tableWidget")->item(0, 2)->setText("0.3337");
                 d->accept();
             });
             w.doCommandShowCrystalData();
             return Change{Change::OneValue, 0, 0.3337};
         },
         true},
        {"Show Crystal Data, Basis Atoms: an atom added",
         [](EditsKeepReadValues&, TCrystalWindow& w) {
             scriptedUi().queueDialog([](QDialog* d) {
                 d->findChild<QPushButton*>("basisButton")->click();
                 d->accept();
             });
             scriptedUi().queueDialog([](QDialog* d) {
                 auto* table = d->findChild<QTableWidget*>("tableWidget");
                 table->setCurrentCell(0, 0);
                 d->findChild<QPushButton*>("addAtom")->click();
                 table->item(1, 0)->setText("Au");
                 table->item(1, 2)->setText("0.71");
                 d->accept();
             });
             w.doCommandShowCrystalData();
             return Change{Change::OneAtomMore};
         },
         true},
        {"Scale Unit Cell Volume by 1",
         [](EditsKeepReadValues&, TCrystalWindow& w) {
             w.crystal->scaleUnitCellVolume(1.0f, 1.0f, 1.0f);
             return Change{Change::Nothing};
         }},
        {"Randomize Atoms, then Undo",
         [](EditsKeepReadValues&, TCrystalWindow& w) {
             w.doCommandRandomizeAtoms();
             w.doCommandUndo();
             return Change{Change::Nothing};
         },
         true},
    };

    // XYZ writes an atom a hair off a face (O1 of the long cell) once,
    // though the view draws it on both faces: its count is the view's only
    // where no atom lies so.
    const struct {
        const char* text;
        const char* name;
        bool xyzAsShown;
    } sources[] = {{kIronOxide, " (P 1)", true},
                   {kMonoclinic, " (P 1 21/n 1)", true},
                   {kLongCell, " (long P 1 cell)", false}};
    for (const auto& [source, sourceName, xyzAsShown] : sources) {
        for (const Route& route : routes) {
            SCOPED_TRACE(std::string(route.name) + sourceName);
            ASSERT_NE(open(source), nullptr);
            TCrystal& crystal = *window->crystal;
            const std::vector<AtomSite> before = route.compareBasis
                                                     ? listedAtoms(crystal.basisAtoms, crystal.basisAtomCount)
                                                     : listedAtoms(crystal.cellAtoms, crystal.unitCellAtomCount);
            uint16_t cellUncertainties[6];
            for (int k = 0; k < 6; ++k)
                cellUncertainties[k] = crystal.cellValueUncertainty(k);
            const Change change = route.edit(*this, *window);
            Saved saved = saveAndReopen();
            for (TCrystal* back : {saved.cif.get(), saved.native.get()}) {
                ASSERT_NE(back, nullptr);
                SCOPED_TRACE(back == saved.cif.get() ? saved.cifText.toStdString() : saved.nativeText.toStdString());
                const std::vector<AtomSite> after = route.compareBasis
                                                        ? listedAtoms(back->basisAtoms, back->basisAtomCount)
                                                        : listedAtoms(back->cellAtoms, back->unitCellAtomCount);
                expectOnly(change, before, after);
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(back->cellValueUncertainty(k), cellUncertainties[k]) << "cell value " << k;
            }
            // XYZ keeps elements and places: the atoms the view shows.
            ASSERT_NE(saved.xyz, nullptr);
            int shown = 0;
            for (int i = 0; i < window->crystal->displayCount; ++i)
                shown += window->crystal->displayAtoms[i].state != kAtomRemoved ? 1 : 0;
            if (xyzAsShown) {
                EXPECT_EQ(saved.xyz->basisAtomCount, shown);
            }
            delete window;
            window = nullptr;
        }
    }
}

// A supercell, a scaled cell and randomized places are new places: each
// atom keeps its label, occupancy and displacement with their
// uncertainties, and a place kept in a longer cell keeps its uncertainty
// in proportion.
TEST_F(EditsKeepReadValues, NewPlacesKeepEveryOtherValue)
{
    const struct {
        const char* name;
        std::function<void(TCrystalWindow&)> edit;
        // The factor each coordinate's uncertainty is divided by; 0 for none kept.
        double divisor[3];
    } cases[] = {
        {"Extend Crystal 2 x 1 x 1", [](TCrystalWindow& w) { w.crystal->extendCrystal(2, 1, 1); }, {2, 1, 1}},
        {"Scale Unit Cell Volume 1 x 1 x 1.5",
         [](TCrystalWindow& w) { w.crystal->scaleUnitCellVolume(1.0f, 1.0f, 1.5f); },
         {1, 1, 0}},
        {"Randomize Atoms", [](TCrystalWindow& w) { w.doCommandRandomizeAtoms(); }, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(open(kMonoclinic), nullptr);
        const std::vector<AtomSite> before =
            listedAtoms(window->crystal->cellAtoms, window->crystal->unitCellAtomCount);
        c.edit(*window);
        Saved saved = saveAndReopen();
        for (TCrystal* back : {saved.cif.get(), saved.native.get()}) {
            ASSERT_NE(back, nullptr);
            const std::vector<AtomSite> after = listedAtoms(back->cellAtoms, back->unitCellAtomCount);
            const size_t copies = c.divisor[0] == 2 ? 2 : 1;
            ASSERT_EQ(after.size(), before.size() * copies);
            // Each atom read back is one read first, by all but its place.
            std::vector<int> uses(before.size(), 0);
            for (const AtomSite& a : after) {
                size_t i = 0;
                while (i < before.size() && (uses[i] == int(copies) || !sameSite(before[i], a, false)))
                    ++i;
                ASSERT_LT(i, before.size()) << described(a);
                ++uses[i];
                for (int k = 0; k < 3; ++k) {
                    const double expected =
                        c.divisor[k] == 0 ? 0.0 : before[i].positionUncertainty(k) / c.divisor[k];
                    EXPECT_NEAR(a.positionUncertainty(k), expected, 1e-15) << described(a) << " axis " << k;
                }
            }
        }
        delete window;
        window = nullptr;
    }
}

// The file of the report: Y typed over Fe, and every other value written as
// it was read, in CIF and in .at.
TEST_F(EditsKeepReadValues, AtomInfoEditWritesTheOtherAtomAsRead)
{
    ASSERT_NE(open(kIronOxide), nullptr);
    DisplayAtom* iron = recordOf(26);
    ASSERT_NE(iron, nullptr);
    atomInfo(*iron, "yPos", QStringLiteral("0.87655"));
    const Saved saved = saveAndReopen();
    EXPECT_TRUE(saved.cifText.contains("Fe1  Fe  0.5000(3)  0.87655  0.5000(3)  0.0123(4)  Uiso  0.97(2)\n"))
        << saved.cifText.toStdString();
    EXPECT_TRUE(saved.cifText.contains("O1  O  0.2345(6)  0.1234(7)  0.3456(8)  0.0150(5)  Uiso  1.0\n"))
        << saved.cifText.toStdString();
    EXPECT_TRUE(saved.nativeText.contains(" site=O1 row=1 su=0.0006,0.0007,0.0008 dw=U dw_su=0.0005\n"))
        << saved.nativeText.toStdString();
    EXPECT_TRUE(saved.nativeText.contains(" site=Fe1 row=0 su=0.0003,-,0.0003 occ_su=0.02 dw=U dw_su=0.0004\n"))
        << saved.nativeText.toStdString();
}

// An atom on a cell face is shown on both faces; a save keeps one of the
// two, whichever of them was edited.
TEST_F(EditsKeepReadValues, AnEditOfAnAtomOnAFaceIsSavedWhicheverImageWasClicked)
{
    const std::string source = std::string(kIronOxide) + "N1 N 0.0000(2) 0.2500(4) 0.7500(5) 0.0200(6) 1\n";
    for (const double clickedX : {0.0, 1.0}) {
        SCOPED_TRACE(clickedX);
        ASSERT_NE(open(source.c_str()), nullptr);
        TCrystal& crystal = *window->crystal;
        DisplayAtom* image = nullptr;
        for (int i = 0; i < crystal.displayCount && !image; ++i)
            if (crystal.displayAtoms[i].atom.atomicNumber == 7 &&
                std::fabs(crystal.displayAtoms[i].atom.x - clickedX) < 1e-6)
                image = &crystal.displayAtoms[i];
        ASSERT_NE(image, nullptr);
        atomInfo(*image, "zPos", QStringLiteral("0.8"));
        const Saved saved = saveAndReopen();
        EXPECT_TRUE(saved.cifText.contains("N1  N  0.0000(2)  0.2500(4)  0.8  0.0200(6)  Uiso  1.0\n"))
            << saved.cifText.toStdString();
        EXPECT_EQ(saved.cifText.count("  N  "), 1) << saved.cifText.toStdString();
        delete window;
        window = nullptr;
    }
}
