/*
 * Checks what a TCrystal holds after it is built from nothing, a structure file record, an atom
 * array, another crystal, or a section or interface slab, and what remains when memory runs short.
 * The tests compare cell lengths, atom counts, array capacities and pointers, so ownership is
 * tested as well as values. Copies are edited beside an uncopied twin to show that a tightly sized
 * array grows when an edit needs it. The slab test reads the shared scriptedUi() log, which has to
 * be cleared and given its answer before a slab is converted. The memory tests put a limit in
 * force for a scope and expect an OutOfMemory that states the amount asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "model/crosssection/cross_section.h"
#include "address_space_limit.h"
#include "core/system_memory.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "model/interface/interface.h"
#include "model/nano/coordination_shape.h"
#include "model/nano/plane.h"
#include "scripted_user_interaction.h"
#include "test_crystal_builder.h"

namespace {

// Pi / 2 in radians; dividing by 90 gives the factor from degrees, so 100 degrees is 100 *
// kRightAngle / 90, about 1.745.
const double kRightAngle = std::asin(1.0);

// Counts the logged calls of kind "question", each comparison adding 0 or 1. The log is shared, so
// the count covers everything since the last clear().
int questionsAsked()
{
    int count = 0;
    for (const auto& call : scriptedUi().calls)
        count += call.kind == "question";
    return count;
}

} // namespace

TEST(CrystalConstruction, DefaultCrystalIsOneCopperAtomInAFourAngstromCube)
{
    TCrystal crystal;
    EXPECT_EQ(crystal.a, 4.0);
    EXPECT_EQ(crystal.b, 4.0);
    EXPECT_EQ(crystal.c, 4.0);
    EXPECT_DOUBLE_EQ(crystal.alpha, kRightAngle);
    EXPECT_DOUBLE_EQ(crystal.gamma, kRightAngle);
    EXPECT_EQ(crystal.spaceGroupNumber, 1);
    EXPECT_EQ(crystal.symmetryOperatorCount, 1);
    EXPECT_STREQ(crystal.symmetryOperatorText[0], "x,y,z");
    ASSERT_EQ(crystal.basisAtomCount, 1);
    const AtomSite& copper = crystal.basisAtoms[0];
    EXPECT_EQ(copper.atomicNumber, 29);
    EXPECT_STREQ(copper.symbol, "Cu");
    EXPECT_EQ(copper.x, 0.0);
    EXPECT_EQ(copper.B, 0.5);
    EXPECT_EQ(copper.occupancy, 1.0);
    EXPECT_EQ(crystal.unitCellAtomCount, 1);
    EXPECT_EQ(crystal.unitCellCapacity, 1);
    EXPECT_EQ(crystal.viewWidth, 750);
    EXPECT_EQ(crystal.viewHeight, 620);
    EXPECT_TRUE(crystal.modified);
    EXPECT_EQ(crystal.kind, kObjectKindCrystal);
    EXPECT_DOUBLE_EQ(crystal.volume, 64.0);
    // The info object is reached through a more general pointer, so the cast also proves its type;
    // the ASSERT keeps a failed cast from being dereferenced for the text.
    auto* info = dynamic_cast<TCrystalInfo*>(crystal.info);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->text, "Crystal  Zone = [0,0,1]");
}

// Capacity must be the number of atom rows times the number of operators in force: 1200 rows under
// the 2 operators of group 2 need 2400 places, and one row under the 192 of group 225 needs 192.
TEST(CrystalConstruction, StructureFileRecordsGiveOperatorsAndUnitCellRoom)
{
    struct Case {
        int group;
        int atoms;
        int operatorsListed;
        int expectedOperators;
        int expectedCapacity;
    };
    const Case cases[] = {
        // Room for an image of each row under each operator, no more.
        {1, 1200, 1, 1, 1200},
        {2, 1200, 1, 2, 2400},     // the group's operators from the table
        {225, 1, 1, 192, 192},     // the table expands the group
        {2, 1, 2, 2, 2},           // listed operators are kept as listed
    };
    // The fixed seed gives the same positions on every run. The generator is shared by the cases,
    // so adding or reordering a case changes the positions of those after it.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "group " << k.group << ", " << k.atoms << " atoms");
        // Not deleted here: the crystal takes the record over and keeps it as sourceRecord, which
        // is why the record can still be inspected after the construction.
        auto* record = new StructureFileRecord;
        record->spaceGroupNumber = static_cast<int16_t>(k.group);
        record->a = 10.0f;
        record->b = 11.0f;
        record->c = 12.0f;
        record->gamma = 100.0f;
        ASSERT_TRUE(record->allocateAtoms(k.atoms));
        record->atomCount = k.atoms;
        for (int i = 0; i < k.atoms; ++i) {
            record->atoms[i].x = uniform(random);
            record->atoms[i].y = uniform(random);
            record->atoms[i].z = uniform(random);
        }
        record->symmetryOperatorCount = static_cast<int16_t>(k.operatorsListed);
        // Only the second operator's text is written; the first stays as the record was made with
        // it. With a single operator listed, the expected count comes from the group number
        // instead.
        if (k.operatorsListed == 2)
            std::strcpy(record->symmetryOperatorText[1], "-x,-y,-z");
        // Remembered before the construction, because the record's own pointer is null once the
        // crystal has taken the array.
        AtomSite* atoms = record->atoms;

        TCrystal crystal(record);
        EXPECT_EQ(crystal.symmetryOperatorCount, k.expectedOperators);
        EXPECT_EQ(crystal.unitCellCapacity, k.expectedCapacity);
        EXPECT_EQ(crystal.basisAtoms, atoms) << "the record's atoms are taken over";
        EXPECT_EQ(record->atoms, nullptr);
        EXPECT_EQ(crystal.sourceRecord, record);
        EXPECT_FALSE(crystal.modified);
        // The cosine of a rounded pi / 2 is about 6e-17, which EXPECT_DOUBLE_EQ does not accept as
        // 0, so this passes only if the right angle is treated specially.
        EXPECT_DOUBLE_EQ(crystal.cosAlpha, 0.0) << "an angle of exactly 90 has cosine 0";
        EXPECT_NEAR(crystal.cosGamma, std::cos(100.0 * kRightAngle / 90.0), 1e-12);
        if (k.operatorsListed == 2)
            EXPECT_STREQ(crystal.symmetryOperatorText[1], "-x,-y,-z");
        EXPECT_GT(crystal.displayCount, 0);
    }
}

// The atoms span 8 angstroms in x and nothing in y and z, so 2 angstroms on either side give a 12
// x 4 x 4 cell. The atom at x = 1 lands at 2 / 12 = 1/6, the one at 5 at 6 / 12 and the one at 9
// at 10 / 12.
TEST(CrystalConstruction, AtomListsAreBoxedWithTwoAngstromMargins)
{
    auto* atoms = new AtomSite[3];
    const double xs[3] = {1.0, 5.0, 9.0};
    for (int i = 0; i < 3; ++i) {
        atoms[i].x = xs[i];
        atoms[i].atomicNumber = 8;
        // A null symbol and a zero radius leave both to be filled in from the atomic number.
        // Oxygen, number 8, is entry 7 of gElementRadii, which counts from 0.
        atoms[i].symbol = nullptr;
        atoms[i].radius = 0.0;
    }
    atoms[2].state = kAtomSelected;
    TCrystal crystal(atoms, 3);
    EXPECT_FLOAT_EQ(crystal.a, 12.0f);
    EXPECT_FLOAT_EQ(crystal.b, 4.0f);
    EXPECT_FLOAT_EQ(crystal.c, 4.0f);
    EXPECT_EQ(crystal.spaceGroupNumber, 1);
    ASSERT_EQ(crystal.basisAtomCount, 3);
    const double expected[3] = {1.0 / 6.0, 0.5, 5.0 / 6.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(crystal.basisAtoms[i].x, expected[i], 1e-7);
        EXPECT_NEAR(crystal.basisAtoms[i].y, 0.5, 1e-7);
        EXPECT_STREQ(crystal.basisAtoms[i].symbol, "O");
        EXPECT_FLOAT_EQ(static_cast<float>(crystal.basisAtoms[i].radius), gElementRadii[7]);
    }
    EXPECT_EQ(crystal.basisAtoms[2].state, kAtomSelected) << "states are kept";
    EXPECT_EQ(crystal.unitCellAtomCount, 3);
}

// The source is given one of everything a copy has to duplicate. Pointers must differ while
// contents agree, and the source is then destroyed, so that anything still shared would be left
// dangling when the copy is used.
TEST(CrystalConstruction, CopiesOwnEverythingTheyShow)
{
    auto source = std::make_unique<TCrystal>();
    // Moved off the origin, where the inversion of group 2 would map the atom onto itself; at x =
    // 0.2 its image is a second atom, and cellAtoms[1] is needed below.
    source->basisAtoms[0].x = 0.2;
    source->setSpaceGroup(2, false);
    ASSERT_EQ(source->symmetryOperatorCount, 2);
    ASSERT_EQ(source->unitCellAtomCount, 2);
    auto* shape = new TCoordinationShape(source.get());
    shape->addVertex(Vector3(0.1, 0.0, 0.0));
    source->cellAtoms[1].shape = shape;
    source->polyhedronStyles.append(new TCoordinationShape(*shape));
    source->polyhedraShown = true;
    listAppend(&source->bondRules, new BondRule);
    source->defaultBondRulesMade = true;
    // The plane's indices and its flag are set before the display list is built; the plane object
    // is expected to exist only after that call.
    source->planeIndices = Vector4(0, 0, 1, 0);
    source->showPlane = true;
    source->buildDisplayList();
    ASSERT_NE(source->plane, nullptr);
    // Turns the view away from its starting orientation, so that a copy which merely began with a
    // fresh matrix would fail the comparison below.
    source->rotateByDrag(10, 4, false);

    auto copy = std::make_unique<TCrystal>(*source);
    EXPECT_EQ(copy->symmetryOperatorCount, 2);
    EXPECT_STREQ(copy->symmetryOperatorText[1], source->symmetryOperatorText[1]);
    EXPECT_EQ(copy->unitCellAtomCount, 2);
    EXPECT_NE(copy->cellAtoms, source->cellAtoms);
    ASSERT_NE(copy->cellAtoms[1].shape, nullptr);
    EXPECT_NE(copy->cellAtoms[1].shape, shape);
    // A duplicated shape must point back to the copy; an owner carried over unchanged would lead
    // to the source, which is soon gone.
    EXPECT_EQ(copy->cellAtoms[1].shape->owner, copy.get());
    EXPECT_EQ(copy->polyhedronStyles.count, 1);
    EXPECT_TRUE(copy->polyhedraShown);
    EXPECT_EQ(listCount(&copy->bondRules), 1);
    EXPECT_NE(copy->bondRules->at(0), source->bondRules->at(0));
    EXPECT_NE(copy->plane, source->plane);
    EXPECT_EQ(copy->displayCount, source->displayCount);
    EXPECT_NE(copy->displayAtoms, source->displayAtoms);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(copy->orientationMatrix[i][j], source->orientationMatrix[i][j]);

    // The copy lives on alone.
    source.reset();
    copy->rotateByDrag(-6, 8, false);
    copy->buildDisplayList();
    for (int i = 0; i < copy->displayCount; ++i)
        EXPECT_EQ(copy->displayAtoms[i].owner, copy.get());
}

// A copy is made before every pattern and slab: it holds the source's
// unit-cell atoms and no spare room, so that its cost follows the atoms held
// (a 40,000-atom cell once made room for 8 million). Every edit that puts
// more atoms into the cell must then find the room itself: each one below,
// made on a copy, gives the cell it gives on the crystal the copy was taken
// from, within the copy's array.
TEST(CrystalConstruction, ACopyHoldsItsAtomsAndEveryEditGrowsItsCell)
{
    const std::vector<CrystalTestSite> sites = {
        {11, 0.11, 0.23, 0.37}, {17, 0.61, 0.52, 0.08}, {8, 0.31, 0.77, 0.64}};
    // A new crystal for each call, because the edits change the one they are given.
    const auto makeSource = [&] { return std::unique_ptr<TCrystal>(newTestCrystal(5, 6, 7, 90, 100, 90, sites, 1)); };

    // The copy's array against the atoms held, in cells of one operator and
    // of many (Fm-3m), whose own arrays have room for every image.
    std::unique_ptr<TCrystal> sources[] = {
        makeSource(), std::unique_ptr<TCrystal>(newTestCrystal(5.64, 5.64, 5.64, 90, 90, 90,
                                                               {{11, 0, 0, 0}, {17, 0.5, 0.5, 0.5}}, 225))};
    for (const auto& source : sources) {
        SCOPED_TRACE(source->symmetryOperatorCount);
        ASSERT_GE(source->unitCellCapacity, source->unitCellAtomCount);
        const TCrystal copy(*source);
        EXPECT_EQ(copy.unitCellAtomCount, source->unitCellAtomCount);
        // The room follows the atoms held, not the source's capacity. In the Fm-3m cell two atoms
        // under 192 operators make 384 images but only 8 distinct positions.
        EXPECT_EQ(copy.unitCellCapacity, source->unitCellAtomCount);
        for (int i = 0; i < copy.unitCellAtomCount; ++i)
            EXPECT_EQ(copy.cellAtoms[i].x, source->cellAtoms[i].x);
    }

    const auto higherGroup = [](TCrystal& c) { c.setSpaceGroup(221, false); };
    const auto largerBasis = [&](TCrystal& c) {
        // As the basis-atom dialog leaves it: more atoms, then a refill.
        std::vector<CrystalTestSite> more = sites;
        // In CrystalTestSite z is the atomic number and zz the third coordinate. Swapping and
        // shifting the coordinates puts the three added atoms at places of their own, giving 6
        // atoms and up to 48 images in group 47.
        for (const CrystalTestSite& site : sites)
            more.push_back({site.z, site.x + 0.2, site.y, site.zz + 0.1});
        setTestBasis(c, more, true);
        c.buildAtomTypes();
        // Comes last because setting the group refills the cell from the basis and atom types
        // prepared above.
        c.setSpaceGroup(47, false);
    };
    const auto extended = [](TCrystal& c) { c.extendCrystal(2, 2, 1); };
    const auto shownBlock = [](TCrystal& c) {
        // The block size has to be set before the display list is built, since it is the shown
        // atoms that become the new cell.
        c.setNumberOfUnitCells(2, 1, 2);
        c.buildDisplayList();
        c.atomsEdited = true;
        c.makeShownAtomsUnitCell();
    };
    // The crystal assigned from is destroyed when the lambda returns, so the comparisons
    // afterwards also show that nothing of it is still being pointed to.
    const auto assigned = [](TCrystal& c) {
        std::unique_ptr<TCrystal> other(
            newTestCrystal(4.2, 4.2, 4.2, 90, 90, 90, {{26, 0.1, 0.2, 0.3}, {29, 0.3, 0.1, 0.4}}, 225));
        c.assignStructure(*other);
    };
    const auto scaled = [](TCrystal& c) { c.scaleUnitCellVolume(1.5f, 1.0f, 2.0f); };
    const struct {
        const char* edit;
        std::function<void(TCrystal&)> apply;
    } edits[] = {{"a group of 48 operators", higherGroup},
                 {"a larger basis in a group of 8 operators", largerBasis},
                 {"a 2 x 2 x 1 supercell", extended},
                 {"the shown 2 x 1 x 2 block as the cell", shownBlock},
                 {"the structure of an Fm-3m crystal", assigned},
                 {"a scaled cell", scaled}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.edit);
        // Two equal crystals: one is edited directly and serves as the reference, the other is
        // only copied, and the copy gets the same edit.
        const auto original = makeSource();
        const auto source = makeSource();
        TCrystal copy(*source);
        edit.apply(*original);
        edit.apply(copy);
        // Without this, two cells left empty by an edit would agree and pass. The equal counts
        // asserted below keep the loop inside both arrays.
        ASSERT_GT(copy.unitCellAtomCount, 0);
        EXPECT_LE(copy.unitCellAtomCount, copy.unitCellCapacity);
        ASSERT_EQ(copy.unitCellAtomCount, original->unitCellAtomCount);
        for (int i = 0; i < copy.unitCellAtomCount; ++i) {
            const AtomSite &p = copy.cellAtoms[i], &q = original->cellAtoms[i];
            EXPECT_EQ(p.atomicNumber, q.atomicNumber) << i;
            EXPECT_NEAR(p.x, q.x, 1e-12) << i;
            EXPECT_NEAR(p.y, q.y, 1e-12) << i;
            EXPECT_NEAR(p.z, q.z, 1e-12) << i;
        }
        // A copy of the edited copy holds what it holds.
        const TCrystal again(copy);
        EXPECT_EQ(again.unitCellCapacity, copy.unitCellAtomCount);
    }
}

// Of the four atoms, the normal and the selected one define the box, the hidden one is subject to
// the question, and the removed one never comes along. The hidden atom at (9, 9, 9) does not widen
// the box even when it is taken.
TEST(CrystalConstruction, SlabsBecomeBoxedCrystalsAskingAboutHiddenAtoms)
{
    struct Shown {
        double x, y, z;
        int state;
    };
    const Shown shown[] = {{1.0, -2.0, 0.5, kAtomNormal}, {4.0, 3.0, 2.5, kAtomSelected},
                           {9.0, 9.0, 9.0, kAtomHidden},  {-5.0, 0.0, 0.0, kAtomRemoved}};
    // Gives a slab its four display atoms. Without the hidden case the third atom gets the normal
    // state but occupancy 0, so it must be left out with no question asked.
    auto fill = [&](TCrystalObject& slab, bool withHidden) {
        std::strcpy(slab.name, "Slab");
        slab.blockWidth = 50.0f;
        slab.blockHeight = 40.0f;
        slab.blockDepthValue = 30.0f;
        slab.displayAtoms = new DisplayAtom[4];
        slab.displayCount = 4;
        for (int i = 0; i < 4; ++i) {
            DisplayAtom& d = slab.displayAtoms[i];
            d.viewX = shown[i].x;
            d.viewY = shown[i].y;
            d.viewZ = shown[i].z;
            d.state = (shown[i].state == kAtomHidden && !withHidden) ? kAtomNormal : shown[i].state;
            // The state is kept both in the display atom and in its AtomSite copy, and the two are
            // made to agree here.
            d.atom.state = d.state;
        }
        if (!withHidden)
            slab.displayAtoms[2].atom.occupancy = 0.0; // not shown at all
    };
    struct Case {
        const char* what;
        bool interface;
        bool withHidden;
        int answer; // 0 Yes, 1 No
        int questions;
        int atoms;
    };
    const Case cases[] = {
        {"section, hidden atom left out", false, true, 1, 1, 2},
        {"section, hidden atom taken", false, true, 0, 1, 3},
        {"section without hidden atoms", false, false, 0, 0, 2},
        {"interface without hidden atoms", true, false, 0, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        scriptedUi().clear();
        scriptedUi().queueAnswer(k.answer);
        std::unique_ptr<TCrystal> crystal;
        // The slab lives only inside its branch while the crystal outlives it, so the checks below
        // run on a crystal whose source is already gone.
        if (k.interface) {
            TInterface slab;
            fill(slab, k.withHidden);
            crystal = std::make_unique<TCrystal>(slab);
        } else {
            TCrossSection slab;
            fill(slab, k.withHidden);
            slab.bondRules->append(new BondRule);
            crystal = std::make_unique<TCrystal>(slab);
            EXPECT_EQ(listCount(&crystal->bondRules), 1) << "a section's bond rules come along";
        }
        EXPECT_EQ(questionsAsked(), k.questions);
        EXPECT_STREQ(crystal->name, "Crystal from Slab");
        ASSERT_EQ(crystal->basisAtomCount, k.atoms);
        // The box spans the visible atoms: 3 x 5 x 2 angstroms plus the margin.
        const double margin = k.interface ? 2.0 : 1.0;
        // A section adds 1 angstrom in total and an interface 2, giving cells of 4 x 6 x 3 and 5 x
        // 7 x 4.
        EXPECT_FLOAT_EQ(crystal->a, 3.0 + margin);
        EXPECT_FLOAT_EQ(crystal->b, 5.0 + margin);
        EXPECT_FLOAT_EQ(crystal->c, 2.0 + margin);
        // Fractional positions from half the margin below the smallest.
        bool foundFirst = false;
        for (int i = 0; i < crystal->basisAtomCount; ++i) {
            const AtomSite& atom = crystal->basisAtoms[i];
            // Unlike atoms passed as an array, those from a slab lose their state: the selected
            // atom and a hidden one that was taken both arrive as normal.
            EXPECT_EQ(atom.state, kAtomNormal);
            // Looks for the atom at the box's low corner without relying on the order of the
            // basis. Its x is 0.5 / 4 = 0.125 for a section and 1 / 5 = 0.2 for an interface.
            if (std::fabs(atom.x - (margin / 2) / (3.0 + margin)) < 1e-9) {
                foundFirst = true;
                EXPECT_NEAR(atom.y, (margin / 2) / (5.0 + margin), 1e-9);
                EXPECT_NEAR(atom.z, (margin / 2) / (2.0 + margin), 1e-9);
            }
        }
        EXPECT_TRUE(foundFirst);
    }

    // A slab showing nothing gives an empty crystal of the default cell.
    TCrossSection empty;
    std::strcpy(empty.name, "Empty");
    empty.blockWidth = 50.0f;
    TCrystal crystal(empty);
    EXPECT_EQ(crystal.basisAtomCount, 0);
    EXPECT_EQ(crystal.displayCount, 0);
    EXPECT_EQ(crystal.a, 4.0);
    // With no atoms there is no extent to fit the view to; a division by zero would show up here
    // as an infinite or NaN zoom.
    EXPECT_TRUE(std::isfinite(crystal.zoom));
}

namespace {

// An XYZ text of count copper atoms along a line.
QByteArray xyzOfAtoms(int count)
{
    QByteArray text = QByteArray::number(count) + "\nline\n";
    // Lines for the 2000 atoms used here take at most 18 bytes, as in "Cu 4997.5 0.0 0.0" with its
    // line end, so 24 for each avoids regrowing the text. The cast keeps the product from
    // overflowing an int.
    text.reserve(text.size() + qsizetype(count) * 24);
    for (int i = 0; i < count; ++i)
        text += "Cu " + QByteArray::number(i * 2.5, 'f', 1) + " 0.0 0.0\n";
    return text;
}

} // namespace

// A crystal that cannot be held ends its construction with an OutOfMemory
// naming its atoms, which the command that asked reports; the program goes
// on. Refused by the check before anything is built when the headroom (here
// injected) is too small ...
TEST(CrystalConstruction, AStructureBeyondTheHeadroomIsRefusedNamingItsAtoms)
{
    // The casts come before the shifts because 2 << 30 already exceeds an int. The figures stay
    // injected until the end of the scope.
    const ScopedMemoryFigures limited(MemoryFigures{qint64(20) << 30, qint64(2) << 30, qint64(2) << 30, -1, -1});
    // The XYZ text is a temporary that lasts only to the end of this statement, so the record must
    // have read all it needs during its construction.
    auto* record = new StructureFileRecord(xyzOfAtoms(2000).constData(), kStructureFileXyz);
    ASSERT_TRUE(record->ok);
    try {
        TCrystal crystal(record); // frees the record when it throws
        ADD_FAILURE() << "built without memory";
    } catch (const OutOfMemory& failure) {
        EXPECT_EQ(failure.held(), "2000 atoms of a unit cell");
        // The check made in advance charges kSlabBytesPerAtom twice for each atom, 4000 times in
        // all, rather than the size of one array.
        EXPECT_EQ(failure.bytes(), 2 * 2000 * kSlabBytesPerAtom);
    }
    // The same file fits in a few megabytes of headroom.
    const ScopedMemoryFigures roomy(qint64(64) << 20);
    // Parsed afresh, because the first record was freed along with the failed construction.
    TCrystal crystal(new StructureFileRecord(xyzOfAtoms(2000).constData(), kStructureFileXyz));
    EXPECT_EQ(crystal.basisAtomCount, 2000);
}

// ... and, where the check let it through, by the allocation that fails
// under a real address-space limit, leaving the crystal as it was.
TEST(CrystalConstruction, AnAllocationThatFailsThrowsAndKeepsTheCrystal)
{
    // Built before the limit is set, so that only the reservation below can run into it. The
    // limit, declared later, is also lifted before the crystal is destroyed.
    TCrystal crystal;
    const int cellAtoms = crystal.unitCellAtomCount;
    const AtomSite* atoms = crystal.cellAtoms;
    const AddressSpaceLimit limit(qint64(256) << 20);
    // Without an active limit the reservation might succeed and really take gigabytes, so the test
    // is skipped.
    if (!limit.active())
        GTEST_SKIP() << "no address-space limit can be set here";
    constexpr int64_t kCount = 40'000'000; // several gigabytes of atom records
    try {
        crystal.reserveUnitCellAtoms(kCount);
        ADD_FAILURE() << "held " << kCount << " atoms under the limit";
    } catch (const OutOfMemory& failure) {
        EXPECT_EQ(failure.held(), "40000000 atoms of a unit cell");
        // Here the allocation itself failed, so the amount is the plain size of the array asked
        // for, without the allowance the advance check makes.
        EXPECT_EQ(failure.bytes(), kCount * int64_t(sizeof(AtomSite)));
    }
    EXPECT_EQ(crystal.unitCellAtomCount, cellAtoms);
    // The same pointer and count show that the old array is neither released nor replaced until
    // the new one has been obtained.
    EXPECT_EQ(crystal.cellAtoms, atoms);
}
