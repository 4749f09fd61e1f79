/*
 * Checks the list of atom records that a crystal draws from: which atoms and boundary images it
 * holds, their order from back to front, and their screen positions. It also covers the plane
 * polygon and the cell faces that go with the block. Changing the number of cells or the plane
 * indices is followed by an explicit rebuild before the results are read, whereas turning and
 * zooming update the existing records. Sorting moves records about in memory, so several tests
 * follow an atom by its position or tag and not by its index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/display_depth_sort.h"
#include "model/crystal/element_table.h"
#include "model/nano/coordination_shape.h"
#include "scripted_user_interaction.h"

namespace {

// The default crystal (cubic, 4 angstroms) with its one atom moved.
void placeAtom(TCrystal& crystal, double x, double y, double z)
{
    crystal.basisAtoms[0].x = x;
    crystal.basisAtoms[0].y = y;
    crystal.basisAtoms[0].z = z;
    // Space group 1 has no symmetry besides the lattice, so the cell keeps a single atom. The
    // display list is left to the caller to rebuild.
    crystal.setSpaceGroup(1, false);
}

// A larger viewZ is nearer to the viewer, and equal depths are allowed. A failed ASSERT leaves
// only this helper, so the calling test goes on.
void expectBackToFront(const TCrystal& crystal)
{
    for (int i = 1; i < crystal.displayCount; ++i)
        ASSERT_LE(crystal.displayAtoms[i - 1].viewZ, crystal.displayAtoms[i].viewZ) << "record " << i;
}

// Exact coordinates serve as the key, so a position listed twice collapses into one entry and the
// set comes out smaller than displayCount.
std::set<std::tuple<double, double, double>> positions(const TCrystal& crystal)
{
    std::set<std::tuple<double, double, double>> result;
    for (int i = 0; i < crystal.displayCount; ++i) {
        const AtomSite& atom = crystal.displayAtoms[i].atom;
        result.emplace(atom.x, atom.y, atom.z);
    }
    return result;
}

} // namespace

TEST(DisplayList, BoundaryImagesCloseTheFarFaces)
{
    struct Case {
        Vector3 atom;
        int na, nb, nc;
        int records;
    };
    // An atom at 0 along an axis appears once more on the far face, so n cells show n + 1 of it
    // there; elsewhere they show n. (0, 0, 0.5) in 1 x 1 x 2 cells gives 2 * 2 * 2 = 8. The atom
    // at 0.0005 is 0.002 angstrom off the face and already counts as inside.
    const Case cases[] = {
        {{0, 0, 0}, 1, 1, 1, 8},       {{0, 0.5, 0.5}, 2, 1, 1, 3}, {{0.5, 0.5, 0.5}, 2, 2, 2, 8},
        {{0, 0, 0.5}, 1, 1, 2, 8},     {{0.5, 0, 0.5}, 1, 3, 1, 4}, {{0.0005, 0.5, 0.5}, 1, 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "atom (" << k.atom.x << "," << k.atom.y << "," << k.atom.z << ") in "
                                          << k.na << "x" << k.nb << "x" << k.nc);
        TCrystal crystal;
        placeAtom(crystal, k.atom.x, k.atom.y, k.atom.z);
        ASSERT_TRUE(crystal.setNumberOfUnitCells(k.na, k.nb, k.nc));
        crystal.buildDisplayList();
        EXPECT_EQ(crystal.displayCount, k.records);
        EXPECT_LE(crystal.displayCount, crystal.displayCapacity);
        EXPECT_EQ(positions(crystal).size(), size_t(crystal.displayCount)) << "no position twice";
        expectBackToFront(crystal);
    }

    // The corner atom of one cell: the atom and its 7 images, the nearest last.
    TCrystal crystal;
    // No build call is needed here, as a new crystal comes with its display list made.
    EXPECT_TRUE(crystal.hasBoundaryImages);
    ASSERT_EQ(crystal.displayCount, 8);
    EXPECT_EQ(positions(crystal).size(), 8u);
    const DisplayAtom& nearest = crystal.displayAtoms[7];
    EXPECT_DOUBLE_EQ(nearest.atom.z, 1.0) << "c points at the viewer along [001]";
    EXPECT_GT(nearest.screenZ, crystal.displayAtoms[0].screenZ);
}

TEST(DisplayList, ReprojectionKeepsDepthOrderAndTheCurrentAtom)
{
    TCrystal crystal;
    placeAtom(crystal, 0.25, 0.5, 0.75);
    ASSERT_TRUE(crystal.setNumberOfUnitCells(3, 3, 3));
    crystal.buildDisplayList();
    // This is a pointer into an array that each turn may reorder, so the sort has to move it along
    // with its record.
    crystal.currentAtom = &crystal.displayAtoms[5];
    const std::tuple<double, double, double> current(crystal.currentAtom->atom.x, crystal.currentAtom->atom.y,
                                                     crystal.currentAtom->atom.z);
    for (int step = 0; step < 12; ++step) {
        // Every third step passes true as the last argument, so both kinds of drag are mixed in
        // one run.
        crystal.rotateByDrag(7, -5, step % 3 == 0);
        expectBackToFront(crystal);
        ASSERT_TRUE(crystal.currentAtom >= crystal.displayAtoms
                    && crystal.currentAtom < crystal.displayAtoms + crystal.displayCount);
        EXPECT_EQ(std::make_tuple(crystal.currentAtom->atom.x, crystal.currentAtom->atom.y,
                                  crystal.currentAtom->atom.z),
                  current);
    }
    // The atom lies inside the cell and has no images: 3 * 3 * 3 = 27 records, with index 26 the
    // nearest.
    EXPECT_EQ(positions(crystal).size(), 27u);
    EXPECT_LE(crystal.minDepth, crystal.displayAtoms[0].screenZ);
    EXPECT_GE(crystal.maxDepth, crystal.displayAtoms[26].screenZ);
}

TEST(DisplayList, DepthSortIsStableAndCarriesPolyhedra)
{
    // Repeated keys test the stability. 0.0 and -0.0 compare equal, so records 4 and 5 have to
    // keep their order too.
    const float keys[] = {3.0f, -1.0f, 2.0f, -1.0f, 0.0f, -0.0f, 2.0f, -7.5f, 3.0f, 0.5f};
    const int n = sizeof keys / sizeof keys[0];
    DisplayAtom atoms[n];
    TCoordinationShape* shapes[n] = {};
    for (int i = 0; i < n; ++i) {
        // The original index goes along as a tag, which later tells which record ended up where
        // and which polyhedron belongs to it.
        atoms[i].cellAtomIndex = i;
        atoms[i].viewZ = keys[i];
        if (i % 3 == 0) {
            shapes[i] = new TCoordinationShape;
            atoms[i].atom.shape = shapes[i];
        }
    }
    DisplayAtom* current = &atoms[6];
    sortDisplayAtomsByDepth(atoms, n, &current);

    const int expectedOrder[] = {7, 1, 3, 4, 5, 9, 2, 6, 0, 8};
    for (int p = 0; p < n; ++p) {
        const int tag = atoms[p].cellAtomIndex;
        EXPECT_EQ(tag, expectedOrder[p]) << "position " << p;
        EXPECT_EQ(atoms[p].atom.shape, shapes[tag]) << "polyhedron of record " << tag;
    }
    // Record 6 now sits at position 7, and the pointer must have followed it there.
    EXPECT_EQ(current->cellAtomIndex, 6);

    // Records that move far (a list turned over) go cycle by cycle.
    const int many = 70000;
    std::vector<DisplayAtom> list(many);
    std::vector<TCoordinationShape*> owned(many, nullptr);
    for (int i = 0; i < many; ++i) {
        list[i].cellAtomIndex = i;
        // Integer division makes the pairs: i = 1 and i = 2 both give 34999, while i = 0 stands
        // alone with 35000. A float holds whole numbers of this size exactly, so no further keys
        // fall together.
        list[i].viewZ = (many - i) / 2; // descending, in equal pairs
        if (i % 1000 == 0) {
            owned[i] = new TCoordinationShape;
            list[i].atom.shape = owned[i];
        }
    }
    current = &list[1];
    sortDisplayAtomsByDepth(list.data(), many, &current);
    for (int p = 1; p < many; ++p) {
        ASSERT_LE(list[p - 1].viewZ, list[p].viewZ);
        if (list[p - 1].viewZ == list[p].viewZ)
            ASSERT_LT(list[p - 1].cellAtomIndex, list[p].cellAtomIndex) << "equal keys keep their order";
    }
    for (int p = 0; p < many; ++p)
        ASSERT_EQ(list[p].atom.shape, owned[list[p].cellAtomIndex]);
    EXPECT_EQ(current->cellAtomIndex, 1);
}

TEST(DisplayList, ScreenPositionsDoNotWrapAtHighZoom)
{
    TCrystal crystal;
    // The cell is then about 352,000 pixels wide, far beyond the 32767 that a 16-bit coordinate
    // can hold.
    crystal.scaleBy(1000.0); // about 88,000 pixels per angstrom
    double largest = 0.0;
    for (int i = 0; i < crystal.displayCount; ++i)
        largest = std::max(largest, crystal.displayAtoms[i].screenX);
    // The rightmost atoms are the images on the far a face, 4 angstroms from the origin.
    const double expected = crystal.screenOffset.x + 4.0 * crystal.zoom;
    EXPECT_GT(largest, 32767.0);
    EXPECT_NEAR(largest, expected, 1.0);
}

TEST(DisplayList, OversizedBlocksAreRefusedAndTheShownBlockKept)
{
    struct Case {
        const char* what;
        int atoms;
        int16_t na, nb, nc;
        const char* message;
    };
    // 40 * 40 * 40 = 64000 cells break the first limit. 32 * 32 * 31 = 31744 stay below it, but
    // with 70000 atoms each they would need 2,222,080,000 records, more than a 32-bit int can
    // count.
    const Case cases[] = {
        {"more than 32767 cells", 1, 40, 40, 40, "too many to show"},
        {"a list larger than memory allows", 70000, 32, 32, 31, "There is not enough memory for 22"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The scripted interaction is shared, and messages left from an earlier case would spoil
        // the count of one below.
        scriptedUi().clear();
        auto* atoms = new AtomSite[k.atoms];
        // 0.02 angstrom apart: every atom a place of its own.
        for (int i = 0; i < k.atoms; ++i)
            atoms[i].x = i * 0.02;
        TCrystal crystal(atoms, k.atoms);
        ASSERT_TRUE(crystal.setNumberOfUnitCells(2, 1, 1));
        crystal.buildDisplayList();
        DisplayAtom* list = crystal.displayAtoms;
        const int count = crystal.displayCount;

        EXPECT_FALSE(crystal.setNumberOfUnitCells(k.na, k.nb, k.nc));
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].contains(k.message)) << scriptedUi().messages()[0].toStdString();
        EXPECT_EQ(crystal.numCellsA, 2);
        EXPECT_EQ(crystal.numCellsB, 1);
        // The same pointer, not just an equal list: a refusal must come before the old records are
        // released.
        EXPECT_EQ(crystal.displayAtoms, list);
        EXPECT_EQ(crystal.displayCount, count);
        // Building again shows that the cell numbers kept after the refusal still fit the list.
        crystal.buildDisplayList();
        EXPECT_EQ(crystal.displayCount, count);
    }
}

TEST(DisplayList, PlanePolygonsCutTheBlock)
{
    struct Case {
        Vector4 hkl;
        int corners;
    };
    // Through the centre of a cube (001) cuts a square, (111) a hexagon and (110) a rectangle;
    // (000) describes no plane and gives no corners.
    for (const Case& k : {Case{{0, 0, 1}, 4}, Case{{1, 1, 1}, 6}, Case{{1, 1, 0}, 4}, Case{{0, 0, 0}, 0}}) {
        SCOPED_TRACE(::testing::Message() << "(" << k.hkl.x << k.hkl.y << k.hkl.z << ")");
        TCrystal crystal;
        crystal.planeIndices = k.hkl;
        crystal.showPlane = true;
        crystal.buildDisplayList();
        ASSERT_EQ(crystal.planeVertexCount, k.corners);
        for (int i = 0; i < k.corners; ++i) {
            const Vector4& p = crystal.planeVertices[i];
            // The plane equation measured from the block centre, which comes to zero for every
            // point on the plane.
            const double side = k.hkl.x * (p.x - 0.5) + k.hkl.y * (p.y - 0.5) + k.hkl.z * (p.z - 0.5);
            EXPECT_NEAR(side, 0.0, 1e-6) << "corner " << i << " lies on the plane through the centre";
        }
    }
    TCrystal crystal;
    crystal.planeIndices = {0, 0, 1};
    crystal.buildPlanePolygon();
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(crystal.planeVertices[i].z, 0.5);
}

TEST(DisplayList, PlaneStepsStopBeforeTheOrigin)
{
    TCrystal crystal;
    crystal.planeIndices = {0, 0, 1};
    crystal.buildPlanePolygon();
    crystal.movePlaneDown();
    ASSERT_EQ(crystal.planeVertexCount, 4);
    // 0.1 / 4 = 0.025 of the cell edge, taken from the starting height of 0.5.
    EXPECT_NEAR(crystal.planeVertices[0].z, 0.475, 1e-6) << "0.1 angstrom of a 4 angstrom cell";

    // From 0.475 it takes 19 steps of 0.025 to reach the origin, so 30 presses go on well after
    // the plane has run out of room.
    for (int press = 0; press < 30; ++press) {
        crystal.movePlaneDown();
        ASSERT_GT(crystal.planeOffset, 0.0f);
    }
    EXPECT_EQ(crystal.planeVertexCount, 0);
    // One press up is enough to bring the polygon back, so the presses at the end must not have
    // piled up.
    crystal.movePlaneUp();
    EXPECT_EQ(crystal.planeVertexCount, 4);
    EXPECT_GT(crystal.planeVertices[0].z, 0.0);
}

TEST(DisplayList, CellFacesRunFromTheBackAndFaceTheViewer)
{
    TCrystal crystal;
    ASSERT_TRUE(crystal.setNumberOfUnitCells(2, 3, 4));
    crystal.buildDisplayList();
    // The centres are in cells, not angstroms: the block is 4 cells high, so the bottom face is at
    // 0, the four sides are at half height, 2, and the top is at 4.
    const double expectedCentreZ[6] = {0, 2, 2, 2, 2, 4};
    for (int f = 0; f < 6; ++f)
        EXPECT_DOUBLE_EQ(crystal.cellOutlineFaces[f].center[2], expectedCentreZ[f]) << "face " << f;
    // Looking down c: the top face z = C turns towards the viewer, z = 0 away.
    EXPECT_LT(crystal.cellOutlineFaces[0].normal[2], 0.0);
    EXPECT_GT(crystal.cellOutlineFaces[5].normal[2], 0.0);
}
