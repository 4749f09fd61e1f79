// What a cross-section writes: XYZ files of its atoms (relative to the slab
// centre, or to the extent of the visible atoms), and its defined unit cell
// as a structure file or as a slice series for multislice simulation.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/annotations/unit_cell.h"
#include "core/log.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "model/crosssection/cross_section.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/element_table.h"
#include "model/crystal/replaced_cif_blocks.h"
#include "model/crystal/slice_series.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_saving.h"
#include "model/crystal/structure_file_text.h"
#include "model/crystal/xyz_cell_file.h"
#include "model/crystal/xyz_file.h"

namespace {

const char* symbolOf(const AtomSite& atom)
{
    return atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
}

// What the defined cell's save writes, and what its slices are written as.
const QString kStructureFilter = QStringLiteral("Text Files (*.at *.xyz *.cif)");
const QString kSliceFilter = QStringLiteral("Text Files (*.at)");

} // namespace

bool TSlabModel::writeTextFile(const QString& path, const QByteArray& text)
{
    QString reason;
    if (writeUserFile(path, text, &reason))
        return true;
    showMessage(unableToSaveMessage(path, reason));
    return false;
}

QString TSlabModel::structureFolder()
{
    const QString folder = QSettings().value(QStringLiteral("structurefile/opendirectory")).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// --- XYZ ----------------------------------------------------------------------------------------------

bool TCrossSection::writeXYZFile(const QString& path)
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
        appendFormat(text, "%s %f %f %f\n", symbolOf(d.atom), double(float(d.viewX) - cx), double(float(d.viewY)),
                     double(float(d.viewZ) - cz));
    }
    return writeTextFile(path, text);
}

bool TSlabModel::writeViewXYZFile(const QString& path)
{
    // The extents of the visible atoms (a cut or hidden first record does not count).
    float low[3] = {0.0f, 0.0f, 0.0f}, high[3] = {0.0f, 0.0f, 0.0f};
    int count = 0;
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!isExported(d))
            continue;
        const float p[3] = {float(d.viewX), float(d.viewY), float(d.viewZ)};
        for (int k = 0; k < 3; ++k) {
            low[k] = count == 0 ? p[k] : std::min(low[k], p[k]);
            high[k] = count == 0 ? p[k] : std::max(high[k], p[k]);
        }
        ++count;
    }
    const float half[3] = {(high[0] - low[0]) / 2.0f, (high[1] - low[1]) / 2.0f, (high[2] - low[2]) / 2.0f};
    QByteArray text;
    appendFormat(text, "%d\n%s\n", count, "xyz-file");
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!isExported(d))
            continue;
        appendFormat(text, "%s %f %f %f\n", symbolOf(d.atom), double(float(d.viewX) - half[0]),
                     double(float(d.viewY) - half[1]), double(float(d.viewZ) - half[2]));
    }
    return writeTextFile(path, text);
}

// --- the defined unit cell ------------------------------------------------------------------------------

TCrystal* TSlabModel::definedCellCrystal()
{
    if (!definedUnitCell || !unitCellDefined || !definedUnitCell->cellComplete)
        return nullptr;
    // A cell that would lack atoms, or holds none, makes no crystal: no
    // file is written of it.
    if (collectCellAtoms() != CellFill::kFilled)
        return nullptr;
    TUnitCell& cell = *definedUnitCell;
    // Nor does a cell no reader would take (an edge dragged to nothing).
    if (const QString problem =
            cellProblem(cell.lengthA, cell.lengthB, cell.lengthC, cell.alpha, cell.beta, cell.gamma);
        !problem.isEmpty()) {
        showMessage(QStringLiteral("Quarvex cannot make a crystal of this Unit Cell: ") + problem);
        return nullptr;
    }
    if (!depthIsMirrored())
        return new TCrystal(cell);
    // With c reversed the cell is right-handed in the grain's own frame; the
    // atoms are collected afresh for every crystal, the angles are restored.
    const double alpha = cell.alpha, beta = cell.beta;
    cell.alpha = 180.0 - alpha;
    cell.beta = 180.0 - beta;
    for (int i = 0; i < cell.cellAtomCount; ++i) {
        double& z = cell.cellAtoms[i].z;
        // (1 - 0.7 comes out as 0.30000000000000004.)
        z = z > 0.0 ? std::round((1.0 - z) * 1e12) / 1e12 : 0.0;
    }
    auto* made = new TCrystal(cell);
    cell.alpha = alpha;
    cell.beta = beta;
    return made;
}

TCrystal* TSlabModel::takeDefinedCellCrystal()
{
    TCrystal* made = definedCellCrystal();
    if (made)
        deleteDefinedUnitCell();
    return made;
}

void TSlabModel::saveDefinedCellCrystal()
{
    std::unique_ptr<TCrystal> made(definedCellCrystal());
    if (!made)
        return;
    made->setName(QStringLiteral("Untitled"));
    // Each format the dialog offers is written under the name typed; a
    // suffix no writer takes is refused before the replace question.
    const std::optional<QString> path =
        askSaveTarget(QStringLiteral("Save File"), structureFolder() + QStringLiteral("/untitled.at"),
                      kStructureFilter, structureFileSaveTarget, replacedCifBlocksLoss);
    if (!path)
        return;
    QString written = *path;
    // An XYZ file of the cell holds its atoms and its lattice, not the
    // block a crystal window would draw of it.
    CrystalFileWriter writer = structureFileWriterFor(written);
    if (writer == saveAsXYZFile)
        writer = saveCellAsXYZFile;
    if (writer(*made, written))
        deleteDefinedUnitCell();
}

void TCrossSection::saveDefinedUnitCell()
{
    saveDefinedCellCrystal();
}

namespace {

// Whether x lies within rounding of a fraction of denominator 12 or less.
bool nearSmallFraction(double x, double unit)
{
    for (int d = 1; d <= 12; ++d)
        if (std::fabs(x * d - std::round(x * d)) * unit < 1e-5 * d)
            return true;
    return false;
}

} // namespace

bool TSlabModel::definedCellStack(const TCrystal& made, SliceStack& stack)
{
    // Every lattice translation of the cell's crystal counts, those inside
    // the cell too (a cell picked on longer vectors than the lattice's own).
    const QString problem = crystalSliceStackProblem(made, stack);
    if (problem.isEmpty())
        return true;
    // Where the lattice repeats along the normal after a few heights, the
    // stack of those heights is offered before the cell is refused.
    if (stack.heights > 1)
        return offerTallerStack(QStringLiteral("This Unit Cell has no stack one height high: "), problem, stack,
                                std::max(made.basisAtomCount, 0));
    // c runs along the view: the picture plane holds lattice vectors (and
    // so a cell with c normal to it) when a and b rise by fractions of c.
    const double c = made.c;
    const bool planeHoldsCells = c > 0.0 && nearSmallFraction(made.a * std::cos(made.beta) / c, c)
                                 && nearSmallFraction(made.b * std::cos(made.alpha) / c, c);
    const QString instead =
        planeHoldsCells
            ? QStringLiteral("Define the cell with corners A and B on atoms at the origin's depth (or whole repeats "
                             "of the slab in front of or behind it): edge C, along the view, is then normal to them.")
            : QStringLiteral("The plane normal to this view holds no lattice plane of the crystal, so no cell "
                             "defined in this view slices. Define the cell in a cross-section or interface viewed "
                             "along a lattice direction normal to a lattice plane, with corners A and B on atoms at "
                             "the origin's depth.");
    showMessage(QStringLiteral("Quarvex cannot slice this Unit Cell: ") + problem + QLatin1Char(' ') + instead);
    return false;
}

std::vector<AtomSite> TSlabModel::cellAtomsByHeight(const TCrystal& made, const SliceStack& stack, int& suggested)
{
    std::vector<AtomSite> atoms;
    if (made.basisAtoms)
        atoms.assign(made.basisAtoms, made.basisAtoms + std::max(made.basisAtomCount, 0));
    atoms = atomsInStack(atoms, stack);
    sortAtomsByZ(atoms.data(), static_cast<int>(atoms.size()));
    suggested = proposedSliceCount(atoms.data(), static_cast<int>(atoms.size()), stack.cell.c);
    return atoms;
}

bool TSlabModel::writeCellSlices(const TCrystal& made, const SliceStack& stack, const QString& base, int sliceCount)
{
    int suggested = 0;
    const std::vector<AtomSite> atoms = cellAtomsByHeight(made, stack, suggested);
    const auto pathOf = [&](int s) { return sliceFilePath(base, s); };
    // The files written are the slices named after the base, not the base.
    QStringList paths;
    for (int s = 0; s < sliceCount; ++s)
        paths << pathOf(s);
    if (!mayReplaceSaveTargets(QStringLiteral("Base File Name"), paths))
        return false;
    return writeSliceFiles(atoms, stack.cell, sliceCount, pathOf) >= 0;
}

QString TSlabModel::askSliceBase()
{
    const std::optional<QString> chosen = userInteraction().getSaveFileName(
        QStringLiteral("Base File Name"), structureFolder() + QStringLiteral("/untitled_"), kSliceFilter);
    if (!chosen || chosen->isEmpty())
        return QString();
    // The suffix typed goes; any other tail ("Na0.8CoO2") is part of the
    // name, and another format's suffix is refused.
    return sliceSeriesBase(*chosen);
}

void TCrossSection::sliceDefinedUnitCell()
{
    // The cell stays defined until its slices have been written.
    std::unique_ptr<TCrystal> made(definedCellCrystal());
    SliceStack stack;
    // A cell that makes no stack of slices is refused before anything is asked.
    if (!made || !definedCellStack(*made, stack))
        return;
    int sliceCount = 0;
    cellAtomsByHeight(*made, stack, sliceCount);
    SlabViews* views = slabViews();
    // One slice is the whole cell in one file.
    if (!views || !views->askNumberOfSlices(static_cast<float>(stack.cell.c), &sliceCount, dialogParent())
        || sliceCount < 1)
        return;
    const QString base = askSliceBase();
    if (!base.isEmpty() && writeCellSlices(*made, stack, base, sliceCount))
        deleteDefinedUnitCell();
}
