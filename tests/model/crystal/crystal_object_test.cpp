/*
 * Drives a bare TCrystalObject through copying, selection, cut and paste, annotations, depth
 * layers, orientation and naming, with no crystal behind it. fillSlab supplies display atoms tied
 * one to one to cell atoms, so a test can check that a change made through one array shows up in
 * the other. Atoms travel from copy or cut through the global gAtomClipboard to the pasted lists,
 * and mergePastedAtoms then moves them into the object's own arrays. The clipboard outlives each
 * object, so the tests that fill it also clear it.
 */
#include <gtest/gtest.h>

#include <QPoint>
#include <cstdlib>
#include <vector>

#include "core/object_list.h"
#include "model/crystal/atom_clipboard.h"
#include "model/crystal/crystal_object.h"

namespace {

// An object whose m display atoms show unit-cell atoms 0 .. m-1 one to one,
// in arrays of the given capacity (as cross-sections and interfaces hold them).
void fillSlab(TCrystalObject& object, int m, int capacity, const std::vector<double>& depths = {})
{
    // Both arrays are handed over to the object and are not freed here. A capacity above m leaves
    // the spare room that the merging test relies on.
    object.cellAtoms = new AtomSite[capacity];
    object.displayAtoms = new DisplayAtom[capacity];
    object.cellAtomCapacity = capacity;
    object.displayCount = m;
    for (int i = 0; i < m; ++i) {
        // The x coordinate doubles as a label, so an atom can be recognised after it has been cut,
        // sorted or merged.
        object.cellAtoms[i].x = i;
        DisplayAtom& d = object.displayAtoms[i];
        // The display atom holds a copy of the site; the index and owner are what tie it to its
        // cell atom.
        d.atom = object.cellAtoms[i];
        d.cellAtomIndex = i;
        d.owner = &object;
        // Atoms beyond the end of depths get depth 0.
        d.viewZ = i < static_cast<int>(depths.size()) ? depths[i] : 0.0;
    }
}

// Writes its id to a shared vector when drawn. The vector is borrowed, so it must still exist at
// the last draw; the painter is ignored, which lets the tests pass null.
struct DrawRecorder : TObject {
    std::vector<int>* order;
    int id;
    DrawRecorder(std::vector<int>* o, int i) : order(o), id(i) {}
    void draw(QPainter*) override { order->push_back(id); }
};

} // namespace

TEST(CrystalObject, CopyKeepsOptionsButNotContent)
{
    TCrystalObject source;
    fillSlab(source, 2, 2);
    source.setName("Quartz");
    source.displayStyle = 2;
    source.latticeView = 1;
    source.showPolyhedra = true;
    source.connectorStyle = 1;
    source.connectorLineWidth = 0.3f;
    source.lightX = 7.0f;
    // An off-diagonal term, so that the identity found in the copy can only come from a reset.
    source.viewMatrix[0][1] = 0.5;
    source.addAnnotation(new TObject);
    listAppend(&source.bondRules, new BondRule);
    source.elementTypeCount = 2;
    source.elementTypes = new AtomSiteArray(2);
    source.elementTypes->items[1].x = 0.75;
    source.elementAtomicNumbers = new int16_t[2]{8, 14};
    // The parentheses zero the table; each symbol has 8 bytes, terminator included.
    source.elementSymbols = new char[2][8]();
    qstrcpy(source.elementSymbols[0], "O");
    qstrcpy(source.elementSymbols[1], "Si");

    TCrystalObject copy(source);
    EXPECT_STREQ(copy.name, "");
    EXPECT_EQ(copy.displayCount, 0);
    EXPECT_EQ(copy.displayAtoms, nullptr);
    EXPECT_EQ(copy.cellAtoms, nullptr);
    EXPECT_EQ(copy.annotations, nullptr);
    EXPECT_EQ(copy.layers, nullptr);
    EXPECT_EQ(copy.pastedAtoms, nullptr);
    EXPECT_EQ(copy.viewMatrix[0][1], 0.0);
    EXPECT_EQ(copy.viewMatrix[0][0], 1.0);
    // The copy starts with an empty list of its own: the one rule of the source does not follow.
    ASSERT_NE(copy.bondRules, nullptr);
    EXPECT_NE(copy.bondRules, source.bondRules);
    EXPECT_EQ(copy.bondRules->count, 0);
    EXPECT_EQ(copy.displayStyle, 2);
    EXPECT_EQ(copy.latticeView, 1);
    EXPECT_TRUE(copy.showPolyhedra);
    EXPECT_EQ(copy.connectorStyle, 1);
    EXPECT_FLOAT_EQ(copy.connectorLineWidth, 0.3f);
    EXPECT_FLOAT_EQ(copy.lightX, 7.0f);
    ASSERT_NE(copy.shape, nullptr);
    EXPECT_NE(copy.shape, source.shape);

    // The element tables are copied in depth. Equal contents behind different pointers mean that a
    // change to one object's tables leaves the other's alone.
    ASSERT_NE(copy.elementTypes, nullptr);
    EXPECT_NE(copy.elementTypes, source.elementTypes);
    EXPECT_DOUBLE_EQ(copy.elementTypes->items[1].x, 0.75);
    EXPECT_EQ(copy.elementAtomicNumbers[1], 14);
    EXPECT_STREQ(copy.elementSymbols[1], "Si");
    EXPECT_NE(copy.elementSymbols, source.elementSymbols);
}

TEST(CrystalObject, CutAndCopyOfSelectedAtoms)
{
    TCrystalObject object;
    fillSlab(object, 4, 4);
    // A negative occupancy must reach the clipboard as its magnitude, 0.5.
    object.cellAtoms[1].occupancy = -0.5;
    object.selectDisplayAtom(&object.displayAtoms[1]);
    object.selectDisplayAtom(&object.displayAtoms[3]);
    // Selecting a display atom also marks its cell atom and records its index in the display list.
    EXPECT_EQ(object.cellAtoms[3].state, kAtomSelected);
    EXPECT_EQ(object.selectedIndices, (QList<int32_t>{1, 3}));

    // Cutting marks the atoms as removed in place, so they are still found at indices 1 and 3.
    // Their clipboard copies have the normal state, ready to be pasted.
    object.cutSelectedAtoms();
    EXPECT_EQ(object.cellAtoms[1].state, kAtomRemoved);
    EXPECT_EQ(object.displayAtoms[3].state, kAtomRemoved);
    EXPECT_TRUE(object.selectedIndices.isEmpty());
    ASSERT_EQ(gAtomClipboard.count, 2);
    EXPECT_DOUBLE_EQ(gAtomClipboard.at(0)->x, 1.0);
    EXPECT_EQ(gAtomClipboard.at(0)->state, kAtomNormal);
    EXPECT_DOUBLE_EQ(gAtomClipboard.at(0)->occupancy, 0.5);

    object.resetAtomStates();
    object.selectDisplayAtom(&object.displayAtoms[2]);
    // A copy replaces what the earlier cut left on the clipboard, so the count is 1 and not 3. It
    // also ends the selection, putting both the cell atom and the display atom back to normal.
    object.copySelectedAtoms();
    EXPECT_EQ(object.cellAtoms[2].state, kAtomNormal);
    EXPECT_EQ(object.displayAtoms[2].atom.state, kAtomNormal);
    ASSERT_EQ(gAtomClipboard.count, 1);
    EXPECT_DOUBLE_EQ(gAtomClipboard.at(0)->x, 2.0);
    clearAtomClipboard();
    EXPECT_TRUE(atomClipboardIsEmpty());
}

TEST(CrystalObject, AnnotationsDrawOldestFirstAndUndoTheNewest)
{
    TCrystalObject object;
    fillSlab(object, 3, 3);
    object.removeAnnotations(); // no list: atom states stay
    object.displayAtoms[0].setState(kAtomFlagged);
    object.displayAtoms[1].setState(kAtomHidden);
    object.removeAnnotations();
    EXPECT_EQ(object.cellAtoms[0].state, kAtomFlagged);

    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        object.addAnnotation(new DrawRecorder(&order, i));
    object.drawAnnotations(nullptr);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    // Index 0 is the newest annotation, the one drawn last, so removing it takes away recorder 2
    // and leaves 0 and 1.
    object.removeAnnotationAt(0);
    order.clear();
    object.drawAnnotations(nullptr);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));

    object.annotations->objectAtIndex(0)->setSelected(true);
    object.deleteSelectedAnnotations();
    ASSERT_EQ(object.annotations->count, 1);

    object.removeAnnotations();
    // The list itself survives with no entries. Now that there was a list, the flagged atom goes
    // back to normal, whereas the hidden one stays hidden.
    EXPECT_EQ(object.annotations->count, 0);
    EXPECT_EQ(object.cellAtoms[0].state, kAtomNormal);
    EXPECT_EQ(object.displayAtoms[0].state, kAtomNormal);
    EXPECT_EQ(object.cellAtoms[1].state, kAtomHidden);
}

TEST(CrystalObject, DepthLayersGroupWithinFiveHundredthsOfTheirFirstAtom)
{
    // Ranges give the first and last atom index, both inclusive. In the third case every gap is
    // 0.04, yet 1.08 lies 0.08 from 1.00 and opens a new layer, which 1.12 then joins. The second
    // case puts a gap of exactly 0.05 inside the layer. Without atoms only the "All Layers" name
    // remains, so there is one name more than there are layers.
    struct Case {
        std::vector<double> depths;
        QStringList names;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {{0.00, 0.03, 0.049, 0.06, 0.10}, {"All Layers", "0.00-0.05 Å", "0.06-0.10 Å"}, {{0, 2}, {3, 4}}},
        {{0.00, 0.05, 0.12}, {"All Layers", "0.00-0.05 Å", "0.12-0.12 Å"}, {{0, 1}, {2, 2}}},
        // measured from the layer's first atom, not from the previous one
        {{1.0, 1.04, 1.08, 1.12}, {"All Layers", "1.00-1.04 Å", "1.08-1.12 Å"}, {{0, 1}, {2, 3}}},
        {{}, {"All Layers"}, {}},
    };
    for (const Case& c : cases) {
        TCrystalObject object;
        // The extra element keeps the arrays from being empty in the case without depths.
        fillSlab(object, static_cast<int>(c.depths.size()), static_cast<int>(c.depths.size()) + 1, c.depths);
        object.layersRequested = true;
        object.buildLayers();
        object.buildLayers(); // rebuilding replaces the old records
        EXPECT_EQ(object.layerNames, c.names);
        ASSERT_EQ(object.layerCount, static_cast<int>(c.ranges.size()));
        for (int i = 0; i < object.layerCount; ++i) {
            EXPECT_EQ(object.layerAt(i)->firstIndex, c.ranges[i].first);
            EXPECT_EQ(object.layerAt(i)->lastIndex, c.ranges[i].second);
        }
        // -1 lies outside the layer indices, so no single layer is current after a build, and the
        // request flag has been used up.
        EXPECT_EQ(object.currentLayer, -1);
        EXPECT_FALSE(object.layersRequested);
    }
}

TEST(CrystalObject, MergingPastedAtoms)
{
    // Five atoms are needed after the merge: a capacity of 8 takes them in place, one of 2 forces
    // new arrays. The two paths treat the atoms already there differently, as the last checks
    // show.
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "room left" : "arrays grown");
        TCrystalObject object;
        fillSlab(object, 2, room ? 8 : 2);
        object.displayAtoms[0].setState(kAtomSelected);
        object.cellAtoms[1].opacity = 0.5f;

        // Copying adds to the clipboard, so it is emptied first; leftovers from an earlier pass or
        // test would spoil the count of 3.
        clearAtomClipboard();
        for (int i = 0; i < 3; ++i) {
            AtomSite atom;
            atom.x = 10 + i;
            atom.z = 3 - i; // pasted atom 2 is the shallowest
            copyAtomToClipboard(&atom);
        }
        object.pasteAtoms();
        ASSERT_EQ(object.pastedAtomCount(), 3);
        object.sortPastedAtomsByDepth();
        EXPECT_DOUBLE_EQ(object.pastedDisplayAtoms->at(0)->atom.x, 12.0);

        object.mergePastedAtoms();
        EXPECT_EQ(object.pastedAtoms, nullptr);
        EXPECT_EQ(object.pastedDisplayAtoms, nullptr);
        ASSERT_EQ(object.displayCount, 5);
        // The merged atoms follow the two old ones. Sorting has changed the display order of the
        // pasted atoms, so each is checked through its cellAtomIndex instead of assuming that both
        // arrays run in step.
        for (int j = 2; j < 5; ++j) {
            const DisplayAtom& d = object.displayAtoms[j];
            ASSERT_GE(d.cellAtomIndex, 2);
            ASSERT_LT(d.cellAtomIndex, 5);
            EXPECT_DOUBLE_EQ(object.cellAtoms[d.cellAtomIndex].x, d.atom.x);
            EXPECT_EQ(d.state, kAtomNormal);
        }
        if (room) {
            EXPECT_EQ(object.cellAtoms[0].state, kAtomSelected);
            EXPECT_FLOAT_EQ(object.cellAtoms[1].opacity, 0.5f);
        } else {
            // Growing the arrays resets state and opacity of the old atoms to their defaults,
            // while their positions are kept.
            EXPECT_EQ(object.cellAtoms[0].state, kAtomNormal);
            EXPECT_EQ(object.displayAtoms[0].state, kAtomNormal);
            EXPECT_FLOAT_EQ(object.cellAtoms[1].opacity, 1.0f);
            EXPECT_DOUBLE_EQ(object.cellAtoms[1].x, 1.0);
        }
    }
    clearAtomClipboard();
}

TEST(CrystalObject, PastedAtomHitsIncludeTheSquareEdges)
{
    TCrystalObject object;
    EXPECT_FALSE(object.pointHitsPastedAtoms(QPoint(0, 0)));
    AtomSite atom;
    copyAtomToClipboard(&atom);
    object.pasteAtoms();
    // The pasted atoms do not depend on the clipboard once pasteAtoms has returned.
    clearAtomClipboard();
    DisplayAtom* d = object.pastedDisplayAtoms->at(0);
    d->screenX = 10.7;
    d->screenY = 20.2;
    d->pixelRadius = 3;
    // The centre is cut down to whole pixels, (10, 20), so a radius of 3 covers x from 7 to 13 and
    // y from 17 to 23. Rounding 10.7 up to 11 would lose x = 7. The corners count as hits although
    // they lie about 4.2 pixels away, beyond the radius.
    EXPECT_TRUE(object.pointHitsPastedAtoms(QPoint(7, 17)));
    EXPECT_TRUE(object.pointHitsPastedAtoms(QPoint(13, 23)));
    EXPECT_FALSE(object.pointHitsPastedAtoms(QPoint(14, 20)));
    EXPECT_FALSE(object.pointHitsPastedAtoms(QPoint(10, 16)));
}

TEST(CrystalObject, OrientationTurnsAndConversions)
{
    TCrystalObject object;
    // 5 names no coordinate axis, so the matrix must stay the identity.
    object.rotateOrientationAboutCoordinateAxis(5, 1.0f);
    EXPECT_EQ(object.orientationMatrix[0][0], 1.0);
    EXPECT_EQ(object.orientationMatrix[0][1], 0.0);

    // The coordinate-axis turn goes the opposite way to the arbitrary-axis one.
    TCrystalObject other;
    object.rotateOrientationAboutCoordinateAxis(2, 0.3f);
    other.rotateOrientationAboutAxis(Vector4(0, 0, 1, 0), -0.3f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(object.orientationMatrix[i][j], other.orientationMatrix[i][j], 1e-6);
    other.rotateOrientationAboutAxis(Vector4(0, 0, 0, 0), 1.0f); // no direction: no change
    EXPECT_NEAR(other.orientationMatrix[0][1], object.orientationMatrix[0][1], 1e-6);

    // Screen y runs downwards from the view height.
    object.zoom = 2.0f;
    object.viewHeight = 100;
    // With zoom 2 and height 100, y = 2 becomes 100 - 2 x 2 = 96, while x and z are simply
    // doubled. The 0.3 turn made above does not enter: this conversion leaves orientationMatrix
    // out.
    const Vector3 screen = object.fractionalToScreen(Vector3(1, 2, 3));
    EXPECT_DOUBLE_EQ(screen.x, 2.0);
    EXPECT_DOUBLE_EQ(screen.y, 96.0);
    EXPECT_DOUBLE_EQ(screen.z, 6.0);
    const Vector3 back = object.screenToFractional(screen);
    EXPECT_NEAR(back.y, 2.0, 1e-12);
    object.minDepth = 1.0f;
    object.maxDepth = 4.0f;
    // The reported range reaches 2 further at each end than the stored one: 1 becomes -1 and 4
    // becomes 6.
    EXPECT_FLOAT_EQ(object.minimumDepth(), -1.0f);
    EXPECT_FLOAT_EQ(object.maximumDepth(), 6.0f);
}


// A name keeps its characters through the 255 bytes the object holds:
// Latin-1 bytes for a Latin-1 name, as every earlier name had, UTF-8 for any
// other, cut before a character that does not fit.
TEST(CrystalObject, NamesKeepTheirCharacters)
{
    const QString han(100, QChar(0x4E2D)); // three bytes each in UTF-8
    // In the fourth row "a" and 84 characters take 1 + 84 x 3 = 253 bytes; one more would make
    // 256, so the name ends there and 2 bytes stay unused. The Latin-1 row needs one byte per
    // character and fills all 255.
    const struct {
        const char* what;
        QString name;
        QByteArray bytes;
        QString read;
    } rows[] = {
        {"Latin-1", QStringLiteral("Fé"), QByteArray("F\xe9"), QStringLiteral("Fé")},
        {"beyond Latin-1", QStringLiteral("Fé Ωα 中"), QStringLiteral("Fé Ωα 中").toUtf8(), QStringLiteral("Fé Ωα 中")},
        // Latin-1 whose bytes would read as UTF-8 ("é") is kept as UTF-8.
        {"Latin-1 that reads as UTF-8", QStringLiteral("Ã©"), QStringLiteral("Ã©").toUtf8(), QStringLiteral("Ã©")},
        {"301 bytes of UTF-8", "a" + han, ("a" + han.left(84)).toUtf8(), "a" + han.left(84)},
        {"300 bytes of Latin-1", QString(300, QChar(0xE9)), QByteArray(255, '\xe9'), QString(255, QChar(0xE9))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TCrystalObject object;
        object.setName(row.name);
        // Reading up to the terminating zero also checks that the terminator is in place when all
        // 255 bytes are used.
        EXPECT_EQ(QByteArray(object.name), row.bytes);
        EXPECT_EQ(object.nameText(), row.read);
    }
}
