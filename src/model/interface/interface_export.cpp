// The defined unit cell of an interface (three clicks, as in a
// cross-section) turned into a crystal that is shown, saved or sliced, and
// the XYZ file of the interface's atoms.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/annotations/unit_cell.h"
#include "core/log.h"
#include "core/user_interaction.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/lattice_translations.h"
#include "model/crystal/structure_file_text.h"
#include "model/interface/interface.h"
#include "model/crystal/slice_series.h"

void TInterface::defineUnitCell(const QPoint& point, bool alt, bool shift)
{
    unitCellClick(point, alt, shift, unitCellToolStep);
}

const TCrystal* TInterface::crystalOfGrain(const TCrystalObject* grain) const
{
    return grain == crystalB ? crystalB : crystalA;
}

bool TInterface::grainToSlab(const TCrystalObject* grain, Matrix4& affine) const
{
    const TCrystal* crystal = grain == crystalA ? crystalA : grain == crystalB ? crystalB : nullptr;
    if (!crystal)
        return false;
    // A grain's lattice position f stands at its placement M f, turned by
    // the tilt of the interface, with the depth counted from the far face.
    Matrix4 place = crystal->viewMatrix, tilt, tilted;
    for (int k = 0; k < 3; ++k)
        place[3][k] = 0.0;
    place[3][3] = 1.0;
    identityMatrix(tilt);
    if (rotationOfInterface != 0.0f)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                tilt[i][j] = tiltMatrix[i][j];
    multiplyMatrices(tilted, tilt, place);
    Matrix4 mirror;
    identityMatrix(mirror);
    mirror[2][2] = -1.0;
    mirror[2][3] = blockDepthValue;
    multiplyMatrices(affine, mirror, tilted);
    return true;
}

Vector3 TInterface::unturnedSlabPoint(const Vector3& p) const
{
    // The build placed each atom at (x, y, depth), turned it by the tilt
    // and stored its depth from the far face.
    const Vector3 turned(p.x, p.y, blockDepthValue - p.z);
    if (rotationOfInterface == 0.0f)
        return turned;
    Matrix4 untilt;
    invertMatrix(tiltMatrix, untilt);
    Vector4 out;
    transformVector(out, untilt, Vector4(turned.x, turned.y, turned.z, 0.0));
    return Vector3(out.x, out.y, out.z);
}

bool TInterface::onOtherGrainsSide(const TCrystalObject* grain, const Vector3& p) const
{
    // Only a cut gives each grain a side; a penetrating build fills both.
    // A profile's line is gone once built: the straight line stands in for
    // it, and the nearest atoms tell the rest.
    if (buildMode != 3 || (grain != crystalA && grain != crystalB))
        return false;
    const Vector3 q = unturnedSlabPoint(p);
    const double tolerance = 1e-3 + 1e-6 * blockHeight / 2.0;
    const bool top = (grain == crystalA) == topCrystalIsA;
    return top ? q.y < proximityTop - tolerance : q.y > -proximityBottom + tolerance;
}

QString TInterface::grainInMessage(const TCrystalObject* grain) const
{
    // "grain A (Si)": the letter tells the grains apart, the name which crystal.
    const bool b = grain == crystalB;
    return crystalInMessage(b ? crystalB : crystalA, b ? "B" : "A", "grain");
}

QString TInterface::depthRepeatProblem()
{
    const double D = blockDepth();
    // A grain's atoms stand at D - depth, turned by the tilt of the
    // interface after their placement: the depth vector is a translation of
    // the grain when its fractional coordinates are.
    auto fillsWholeRepeats = [&](const TCrystal* grain, float grainDepth) {
        if (!grain || std::fabs(grainDepth - D) > 0.01)
            return false;
        Matrix4 place = grain->viewMatrix, toFractional, tilt, untilt;
        for (int k = 0; k < 3; ++k)
            place[k][3] = 0.0;
        invertMatrix(place, toFractional);
        xRotationMatrix(tilt, rotationOfInterface);
        invertMatrix(tilt, untilt);
        Vector4 unTilted, f;
        transformVector(unTilted, untilt, Vector4(0.0, 0.0, D, 0.0));
        transformVector(f, toFractional, unTilted);
        return latticeTranslation(*grain, Vector3(f.x, f.y, f.z)).isTranslation;
    };
    const bool onlyA = cellGrain == crystalA, onlyB = cellGrain == crystalB;
    const bool wholeA = onlyB || fillsWholeRepeats(crystalA, grainDepthA);
    const bool wholeB = onlyA || fillsWholeRepeats(crystalB, grainDepthB);
    if (wholeA && wholeB)
        return QString();
    if (onlyA || onlyB)
        return QString::asprintf("Unit Cell edge C is no lattice translation: the interface is %.3f \u00c5 deep, which "
                                 "is no whole number of repeats of grain %c (%.3f \u00c5) along the viewing "
                                 "direction. Define the cell in the other grain, or build the interface whole "
                                 "repeats of this one deep.",
                                 D, onlyA ? 'A' : 'B', static_cast<double>(onlyA ? depthA : depthB));
    return QString::asprintf("Unit Cell edge C is no lattice translation: the interface is %.3f \u00c5 deep, which "
                             "is no whole number of repeats of both grains (%.3f \u00c5 and %.3f \u00c5) along "
                             "the viewing direction.",
                             D, static_cast<double>(depthA), static_cast<double>(depthB));
}

void TInterface::fillDefinedUnitCell()
{
    collectCellAtoms();
}

void TInterface::showDefinedUnitCell()
{
    TCrystal* made = takeDefinedCellCrystal();
    if (!made)
        return;
    unitCellToolStep = 0;
    made->setName(QStringLiteral("Unit Cell From Interface"));
    if (SlabViews* views = slabViews())
        views->openCrystalWindow(made, QStringLiteral("Unit Cell From Interface"), true);
    else
        delete made;
}

void TInterface::saveDefinedUnitCell()
{
    saveDefinedCellCrystal();
}

void TInterface::sliceDefinedUnitCellToFiles()
{
    // The cell stays defined until its slices have been written.
    std::unique_ptr<TCrystal> made(definedCellCrystal());
    SliceStack stack;
    // A cell that makes no stack of slices is refused before anything is asked.
    if (!made || !definedCellStack(*made, stack))
        return;
    // The interface asks for the base name first, then for the number.
    const QString base = askSliceBase();
    if (base.isEmpty())
        return;
    int sliceCount = 0;
    cellAtomsByHeight(*made, stack, sliceCount);
    SlabViews* views = slabViews();
    // One slice is the whole cell in one file.
    if (!views || !views->askNumberOfSlices(static_cast<float>(stack.cell.c), &sliceCount, dialogParent())
        || sliceCount < 1)
        return;
    if (writeCellSlices(*made, stack, base, sliceCount))
        deleteDefinedUnitCell();
}

bool TInterface::writeXYZFile(const QString& path)
{
    int count = 0;
    for (int i = 0; i < displayCount; ++i)
        count += isExported(displayAtoms[i]);
    QByteArray text;
    appendFormat(text, "%d\n%s\n", count, "xyz-file");
    const float cx = blockWidth / 2.0f, cz = blockDepthValue / 2.0f;
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!isExported(d))
            continue;
        const AtomSite* atom = slabAtomOf(d);
        const AtomSite& a = atom ? *atom : d.atom;
        appendFormat(text, "%s %f %f %f\n", a.symbol ? a.symbol : elementSymbolOf(a.atomicNumber),
                     double(float(a.x) - cx), double(float(a.y)), double(float(a.z) - cz));
    }
    return writeTextFile(path, text);
}
