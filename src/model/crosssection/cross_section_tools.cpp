// The tools of a cross-section view: what each tool does at a press, the
// atom information, distance, angle and plane read-outs, line connectors,
// and the unit cell defined by three clicks (with its drawing and the atoms
// it holds).

#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#include "model/annotations/line_connect.h"
#include "model/annotations/measurements.h"
#include "model/annotations/unit_cell.h"
#include "core/drawing.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "core/tool_state.h"
#include "core/user_interaction.h"
#include "model/crosssection/cross_section.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/diffraction/recip_lattice.h"

// --- presses -------------------------------------------------------------------------------

bool TCrossSection::mousePress(QMouseEvent* event, int tool)
{
    if (!event)
        return false;
    const QPoint point = event->position().toPoint();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    auto atomUnder = [&]() {
        QPoint p = point;
        Vector3 slab;
        DisplayAtom picked;
        return pickPoint(p, slab, picked, true) >= 0;
    };
    switch (tool) {
    case 0: {
        if (definedUnitCell && definedUnitCell->modelBox) {
            const bool inside = definedUnitCell->contains(point);
            if (definedUnitCell->isSelected() && !inside) {
                definedUnitCell->setSelected(false);
            } else if (!definedUnitCell->isSelected() && inside) {
                definedUnitCell->setSelected(true);
                update();
                return false;
            }
        }
        if (latticeView == 1 || latticeView == 2) {
            if (reflectionUnder(point))
                return true;
            return latticeView == 2 && atomUnder();
        }
        if (atomUnder())
            return true;
        for (int i = 0; annotations && i < annotations->count; ++i) {
            TObject* annotation = annotations->objectAtIndex(i);
            if (annotation && annotation->contains(point)) {
                annotation->setSelected(!annotation->isSelected());
                break;
            }
        }
        return false;
    }
    case 5:
        addAtomAt(point);
        return true;
    case 6:
        return true;
    case 8:
        if ((latticeView == 1 || latticeView == 2) && reflectionUnder(point))
            return true;
        if (latticeView == 1)
            return false;
        return atomUnder();
    case 14:
        deleteAtomsAt(point, alt);
        return true;
    case 16:
        return pickColorAt(point, shift);
    default:
        return false;
    }
}

void TCrossSection::deleteAtomsAt(const QPoint& point, bool all)
{
    if (ownerWindow)
        ownerWindow->clearRemovedAtoms();
    for (;;) {
        DoublePoint p{double(point.x()), double(point.y())};
        DisplayAtom* d = findAtomAt(p);
        if (!d)
            break;
        d->atom.occupancy = -d->atom.occupancy;
        AtomSite* atom = cellAtomAt(d->cellAtomIndex);
        if (atom)
            atom->occupancy = -atom->occupancy;
        d->setState(kAtomRemoved);
        if (atom && ownerWindow)
            ownerWindow->addRemovedAtom(*atom);
        if (!all)
            break;
    }
}

bool TCrossSection::pickColorAt(const QPoint& point, bool shift)
{
    QPoint p = point;
    Vector3 slab;
    DisplayAtom picked;
    const int index = pickPoint(p, slab, picked, true);
    if (index < 0)
        return false;
    const std::optional<QColor> chosen =
        userInteraction().getColor(picked.atom.color.toQColor(), QStringLiteral("Select Color"));
    if (!chosen)
        return true;
    const ColorRGB color = toColorRGB(*chosen);
    DisplayAtom& hit = displayAtoms[index];
    const int16_t element = hit.atom.atomicNumber;
    const int32_t type = hit.atom.typeIndex;
    hit.setColor(color);
    if (shift) {
        for (int i = 0; i < displayCount; ++i) {
            DisplayAtom& d = displayAtoms[i];
            if (d.atom.atomicNumber == element && d.atom.typeIndex == type)
                d.setColor(color);
        }
        if (SlabViews* views = slabViews())
            views->updateSiteBrowser(*this);
    }
    updateView();
    return true;
}

// --- read-outs -------------------------------------------------------------------------------------

void TCrossSection::showAtomInfo(const QPoint& point, bool alt)
{
    bool cleared = false;
    DisplayAtom* d = atomInfoPick(point, PickMark::kRecord, cleared);
    if (cleared) {
        if (ownerWindow) {
            ownerWindow->showInfoText(QString());
        } else {
            showLogWindow();
            logText("");
        }
    }
    if (!d)
        return;
    const AtomSite* slabAtom = cellAtomAt(d->cellAtomIndex);
    const AtomSite& a = slabAtom ? *slabAtom : d->atom;
    outputLine(toolLine("%s: at\tx: %.3f\ty: %.3f\tz: %.3f\tdw: %.3f\tocc: %.3f\n", atomLabel(a).constData(),
                        a.x, a.y, a.z, a.B, a.occupancy));
    if (!alt)
        return;

    const int16_t element = d->atom.atomicNumber;
    SlabViews* views = slabViews();
    if (views && views->editAtom(d->atom, dialogParent(), QStringLiteral("Cross Section Atom Info"),
                                 QStringLiteral("Cross Section Coordinates [Å]"))) {
        d->viewX = d->atom.x;
        d->viewY = d->atom.y;
        d->viewZ = d->atom.z;
        if (d->atom.atomicNumber != element)
            d->atom.applyElementStyle();
        if (AtomSite* atom = cellAtomAt(d->cellAtomIndex))
            *atom = d->atom;
        projectRecord(*d, viewportHeight());
    }
    d->setState(kAtomNormal);
    currentAtom = nullptr;
}

void TCrossSection::measureDistance(const QPoint& point, bool)
{
    DoublePoint p{double(point.x()), double(point.y())};
    if (DisplayAtom* d = findAtomAt(p))
        distanceToolPick({*d, p, d}, PickMark::kRecord);
}

void TCrossSection::measureAngle(const QPoint& point, bool)
{
    DoublePoint p{double(point.x()), double(point.y())};
    if (DisplayAtom* d = findAtomAt(p))
        angleToolPick({*d, p, d}, PickMark::kRecord);
}

void TCrossSection::measurePlane(const QPoint& point, bool)
{
    if (latticeView == 1)
        return;
    DoublePoint p{double(point.x()), double(point.y())};
    DisplayAtom* d = findAtomAt(p);
    if (!d || !planeToolPick(*d, p, PickMark::kRecord))
        return;
    if (!crystal)
        return;
    // The plane holds the line through both atoms and the viewing direction.
    const float dx = static_cast<float>(secondPickedAtom.atom.x - firstPickedAtom.atom.x);
    const float dy = static_cast<float>(secondPickedAtom.atom.y - firstPickedAtom.atom.y);
    Vector4 u;
    transformVector(u, slabToFractional, Vector4(-dy, dx, 0.0, 0.0));
    Vector3 direction(u.x, u.y, u.z);
    toIntegerIndices(direction, 20);
    Vector4 hkl;
    transformVector(hkl, crystal->metricTensor, Vector4(direction.x, direction.y, direction.z, 0.0));
    Vector3 plane(hkl.x, hkl.y, hkl.z);
    toIntegerIndices(plane, 20);
    const double spacing = 1.0 / crystal->reciprocalVectorLength(Vector4(plane.x, plane.y, plane.z, 0.0));
    outputLine(QString::asprintf("Plane: \n(%.0f,%.0f,%.0f)\nd-spac.: \n%.2f", plane.x, plane.y, plane.z, spacing) +
               QStringLiteral("\u00c5\n"));
    finishPlaneMeasurement(plane, spacing);
}

// --- the defined unit cell -----------------------------------------------------------------------

void TCrossSection::defineUnitCell(const QPoint& point, bool alt, bool shift)
{
    unitCellClick(point, alt, shift, unitCellClickState);
}

bool TSlabModel::isWholeRepeats(double depth, double repeat)
{
    if (!(repeat > 0.0) || !(depth > 0.0))
        return false;
    const double n = depth / repeat;
    return n > 0.5 && std::fabs(n - std::round(n)) * repeat < 0.01;
}

QString TCrossSection::depthRepeatProblem()
{
    if (!crystal)
        return QString();
    // c runs along the view, one slab depth long: it must move the crystal
    // onto itself as the edges A and B must.
    const double depth = blockDepth();
    Vector4 f;
    transformVector(f, slabToFractional, Vector4(0.0, 0.0, depth, 0.0));
    if (isCrystalTranslation(*crystal, f))
        return QString();
    bool lattice = false;
    const Vector4 indices(parameters.zoneAxisH, parameters.zoneAxisK, parameters.zoneAxisL, 0.0);
    crossSectionViewDirection(*crystal, indices, parameters.viewDirectionHKL, &lattice);
    if (!lattice)
        return QString::asprintf("Unit Cell edge C is no lattice translation: the viewing direction, the normal of "
                                 "the plane (%d %d %d), is along no lattice vector of the crystal, so the slab has "
                                 "no repeat in depth. Cut the cross-section along a zone axis to define a cell.",
                                 roundToInt(indices.x), roundToInt(indices.y), roundToInt(indices.z));
    const double repeat = crystal->directVectorLength(zoneAxis);
    return QString::asprintf("Unit Cell edge C is no lattice translation: the slab is %.3f \u00c5 deep, which is no "
                             "whole number of repeats (%.3f \u00c5) of the zone. Build the cross-section whole "
                             "repeats deep to define a cell.",
                             depth, repeat);
}

void TCrossSection::collectUnitCellAtoms()
{
    collectCellAtoms();
}

void TCrossSection::showDefinedUnitCell()
{
    TCrystal* made = takeDefinedCellCrystal();
    if (!made)
        return;
    made->setName(QStringLiteral("Unit Cell From Cross-Section"));
    if (SlabViews* views = slabViews())
        views->openCrystalWindow(made, QStringLiteral("Unit Cell From Cross-Section"), false);
    else
        delete made;
}

TSlabModel::ShiftMatch TSlabModel::matchShiftedAtoms(const Vector3& shift, bool periodicDepth,
                                                     const TCrystalObject* onlyGrain)
{
    // Atoms a shift moves onto another place of their grain must find an
    // atom of their element and grain there; those it moves out of their
    // grain's extent tell nothing (the grains of an interface meet without
    // continuing each other).
    constexpr double kTolerance = 0.1; // angstrom
    constexpr double kGrid = 1.0;
    struct Site {
        Vector3 p;
        int element;
        int grain;
    };
    struct Extent {
        Vector3 low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
    };
    std::vector<Site> sites;
    std::vector<const TCrystalObject*> grains;
    std::vector<Extent> extents;
    sites.reserve(static_cast<size_t>(std::max(displayCount, 0)));
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!(d.atom.occupancy > 0.0) || d.state == kAtomRemoved)
            continue;
        const auto known = std::find(grains.begin(), grains.end(), d.owner);
        const int grain = static_cast<int>(known - grains.begin());
        if (known == grains.end()) {
            grains.push_back(d.owner);
            extents.emplace_back();
        }
        const Vector3 p(d.atom.x, d.atom.y, d.atom.z);
        sites.push_back({p, d.atom.atomicNumber, grain});
        Extent& e = extents[static_cast<size_t>(grain)];
        for (int k = 0; k < 3; ++k) {
            e.low[k] = std::min(e.low[k], p[k]);
            e.high[k] = std::max(e.high[k], p[k]);
        }
    }
    ShiftMatch match;
    if (sites.empty())
        return match;
    const double depth = blockDepth();
    periodicDepth = periodicDepth && depth > 0.0;
    auto cellKey = [](double x, double y) {
        return (static_cast<int64_t>(std::floor(x / kGrid)) << 32)
               ^ static_cast<int64_t>(static_cast<uint32_t>(static_cast<int32_t>(std::floor(y / kGrid))));
    };
    std::unordered_map<int64_t, std::vector<int>> grid;
    for (size_t i = 0; i < sites.size(); ++i)
        grid[cellKey(sites[i].p.x, sites[i].p.y)].push_back(static_cast<int>(i));
    auto depthDistance = [&](double dz) {
        return periodicDepth ? std::fabs(dz - depth * std::round(dz / depth)) : std::fabs(dz);
    };
    const auto onlyIndex = std::find(grains.begin(), grains.end(), onlyGrain);
    for (const Site& site : sites) {
        if (onlyGrain && (onlyIndex == grains.end() || site.grain != onlyIndex - grains.begin()))
            continue;
        const Vector3 q = site.p + shift;
        const Extent& e = extents[static_cast<size_t>(site.grain)];
        bool inside = q.x >= e.low.x - kTolerance && q.x <= e.high.x + kTolerance && q.y >= e.low.y - kTolerance
                      && q.y <= e.high.y + kTolerance;
        if (!periodicDepth)
            inside = inside && q.z >= e.low.z - kTolerance && q.z <= e.high.z + kTolerance;
        if (!inside)
            continue;
        ++match.checked;
        bool found = false;
        for (int gx = -1; gx <= 1 && !found; ++gx)
            for (int gy = -1; gy <= 1 && !found; ++gy) {
                const auto it = grid.find(cellKey(q.x + gx * kGrid, q.y + gy * kGrid));
                if (it == grid.end())
                    continue;
                for (int j : it->second) {
                    const Site& other = sites[static_cast<size_t>(j)];
                    if (other.element == site.element && other.grain == site.grain
                        && std::fabs(other.p.x - q.x) < kTolerance && std::fabs(other.p.y - q.y) < kTolerance
                        && depthDistance(other.p.z - q.z) < kTolerance) {
                        found = true;
                        break;
                    }
                }
            }
        match.matched += found;
    }
    return match;
}

QString TSlabModel::cellEdgeProblem(char name, const Vector3& edge)
{
    const ShiftMatch match = matchShiftedAtoms(edge, depthRepeatProblem().isEmpty(), cellGrain);
    return TUnitCell::edgeProblem(name, edge, match.matched, match.checked);
}

bool TSlabModel::isCrystalTranslation(const TCrystal& crystal, const Vector4& f)
{
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z))
        return false;
    const Vector4 whole(std::round(f.x), std::round(f.y), std::round(f.z), 0.0);
    if (crystal.directVectorLength(Vector4(f.x - whole.x, f.y - whole.y, f.z - whole.z, 0.0)) < 0.01)
        return true;
    if (!crystal.cellAtoms || crystal.unitCellAtomCount <= 0)
        return false;
    // A centring vector moves every atom of the cell onto one of its element.
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        bool found = false;
        for (int j = 0; j < crystal.unitCellAtomCount && !found; ++j) {
            const AtomSite& other = crystal.cellAtoms[j];
            if (other.atomicNumber != atom.atomicNumber)
                continue;
            Vector4 d(atom.x + f.x - other.x, atom.y + f.y - other.y, atom.z + f.z - other.z, 0.0);
            for (int k = 0; k < 3; ++k)
                d[k] -= std::round(d[k]);
            found = crystal.directVectorLength(d) < 0.05;
        }
        if (!found)
            return false;
    }
    return true;
}

bool TSlabModel::restartUnitCell()
{
    int32_t* step = unitCellStep();
    if (!step || *step == 0)
        return false;
    *step = 0;
    deleteDefinedUnitCell();
    outputLine(QStringLiteral("Unit Cell started over: the next click picks its origin\n"));
    update();
    return true;
}

namespace {

// A count of atoms: whole numbers as such, others to two decimals.
QString atomCount(double n)
{
    if (std::fabs(n - std::round(n)) < 0.005)
        return QString::number(std::lround(n));
    return QString::number(n, 'f', 2);
}

} // namespace

QString TSlabModel::freeCellDescription()
{
    if (!definedUnitCell)
        return QString();
    TUnitCell& cell = *definedUnitCell;
    const Vector3 edgeA = cell.cornerA - cell.origin, edgeB = cell.cornerB - cell.origin,
                  edgeC = cell.cornerC - cell.origin;
    const double volume = std::fabs(dot(edgeA, cross(edgeB, edgeC)));
    gatherCellAtoms(false, 0.0f, 0.0f, false, true);

    // The crystal compared with: that of the grain the most atoms of the
    // cell come from (the grain nearest the cell's middle when it holds none).
    const Vector3 middle = cell.origin + 0.5 * (edgeA + edgeB);
    const TCrystalObject* grain = cellGrain;
    double nearest = 1e30;
    for (int i = 0; i < displayCount && !grain; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        const double distance = std::hypot(d.atom.x - middle.x, d.atom.y - middle.y);
        if (d.state != kAtomRemoved && distance < nearest) {
            nearest = distance;
            grain = d.owner;
        }
    }
    const TCrystal* crystal = crystalOfGrain(grain);

    std::map<int, double> held, expected;
    for (int i = 0; i < cell.cellAtomCount; ++i)
        held[-cell.cellAtoms[i].atomicNumber] += cell.cellAtoms[i].occupancy;
    double crystalAtoms = 0.0, crystalVolume = 0.0;
    if (crystal && crystal->cellAtoms) {
        crystalVolume = crystal->cellVolumeFromCosines();
        for (int i = 0; i < crystal->unitCellAtomCount; ++i) {
            expected[-crystal->cellAtoms[i].atomicNumber] += crystal->cellAtoms[i].occupancy;
            crystalAtoms += crystal->cellAtoms[i].occupancy;
        }
    }
    double cellAtoms = 0.0;
    for (const auto& [element, n] : held)
        cellAtoms += n;
    auto formula = [&](const std::map<int, double>& counts, double factor) {
        QStringList parts;
        std::map<int, double> all = held;
        for (const auto& [element, n] : expected)
            all.try_emplace(element, 0.0);
        for (const auto& [element, unused] : all) {
            const auto it = counts.find(element);
            const char* symbol = elementSymbolOf(-element);
            parts << QString::fromLatin1(symbol ? symbol : "?") + atomCount(it == counts.end() ? 0.0 : it->second * factor);
        }
        return parts.join(QLatin1Char(' '));
    };
    QString text = QString::asprintf("This Unit Cell has corners on free points, not on atoms: it holds ")
                   + formula(held, 1.0) + QString::asprintf(" in %.2f \u00c5\u00b3", volume);
    if (volume > 0.0)
        text += QString::asprintf(" (%.4f atoms/\u00c5\u00b3)", cellAtoms / volume);
    if (crystal && crystalVolume > 0.0 && crystalAtoms > 0.0 && volume > 0.0) {
        const double density = crystalAtoms / crystalVolume;
        text += QString::asprintf(", %.3f times the atom density of the crystal (%.4f atoms/\u00c5\u00b3), which "
                                  "holds ",
                                  cellAtoms / volume / density, density)
                + formula(expected, volume / crystalVolume) + QStringLiteral(" in that volume");
    }
    text += QStringLiteral(". It is kept as defined, but it need not be a cell of the crystal.");
    return text;
}

void TSlabModel::unitCellClick(const QPoint& point, bool alt, bool shift, int32_t& clickState)
{
    const bool snap = constrainClicks && !alt;
    // Choosing the tool again drops an origin or corner picked before.
    if (clickState != 0 && cellToolChoice != toolChoiceCount())
        clickState = 0;
    if (clickState == 0)
        deleteDefinedUnitCell();
    if (!definedUnitCell)
        definedUnitCell = new TUnitCell(this);
    TUnitCell& cell = *definedUnitCell;

    QPoint p = point;
    Vector3 position;
    DisplayAtom picked;
    if (pickPoint(p, position, picked, snap) < 0) {
        showMessage(QStringLiteral("No atom under the click: with \"Constrain Clicks To Atoms\" on, every corner of "
                                   "a Unit Cell is an atom.")
                    + (clickState != 0 ? QStringLiteral(" Press Escape, or choose the Unit Cell tool again, to "
                                                        "start the cell over from a new origin.")
                                       : QString()));
        return;
    }
    // The corners of a cell on atoms keep the atoms' depths: the edges
    // between atoms of one kind are translations of the structure only with
    // them (an oblique axis leaves the picture plane). A click on an atom
    // takes the atom's slab position, whatever the view's turn.
    if (snap)
        position = Vector3(picked.atom.x, picked.atom.y, picked.atom.z);
    const bool squareUp = !snap && shift;
    // The corners of one cell lie in one grain: its edges are translations
    // of that grain, whatever the other holds.
    if (snap && clickState != 0 && cellGrain && picked.owner != cellGrain) {
        showMessage(QString::asprintf("Unit Cell corner %c lies in the other grain: the corners of a cell are "
                                      "atoms of the grain its origin lies in.",
                                      clickState == 1 ? 'A' : 'B'));
        return;
    }
    // Edges between atoms are checked as translations of the slab; a cell
    // with a free point is the user's own choice, and is described instead.
    auto refusedEdge = [&](char name, const Vector3& edge) {
        if (!snap || cellHasFreeCorner)
            return false;
        const QString problem = cellEdgeProblem(name, edge);
        if (problem.isEmpty())
            return false;
        showMessage(problem + QStringLiteral(" Press Escape, or choose the Unit Cell tool again, to start the cell "
                                             "over from a new origin."));
        return true;
    };

    if (clickState == 0) {
        cellGrain = snap && hasGrains() ? picked.owner : nullptr;
        if (const QString problem = snap ? depthRepeatProblem() : QString(); !problem.isEmpty()) {
            showMessage(problem);
            cellGrain = nullptr;
            return;
        }
        cellHasFreeCorner = !snap;
        cellToolChoice = toolChoiceCount();
        cell.origin = position;
        outputLine(QString::asprintf("Origin of unit cell (%.2fA , %.2fA)\n", position.x, position.y));
        cell.originSet = 1;
        clickState = 1;
        update();
        return;
    }

    if (clickState == 1) {
        Vector3 A = position;
        Vector3& O = cell.origin;
        const bool leftOfOrigin = A.x - O.x < 0.0;
        if (squareUp) {
            if (static_cast<float>(A.x - O.x) > static_cast<float>(A.y - O.y))
                A.y = O.y;
            else
                A.x = O.x;
        }
        const double a = std::hypot(A.x - O.x, A.y - O.y);
        if (!(a > 0.0) || !std::isfinite(a))
            return; // a second click on the origin spans no edge
        if (refusedEdge('A', A - O))
            return;
        cellHasFreeCorner = cellHasFreeCorner || !snap;
        if (leftOfOrigin)
            std::swap(A, O);
        cell.cornerA = A;
        // The length the cell will have: c, one slab depth along the view,
        // shortens the edge when the atoms lie more than half of it apart.
        const double length =
            vectorLength(TUnitCell::shortenedAlongView(A - O, Vector3(0.0, 0.0, blockDepth())));
        outputLine(QString::asprintf("Lattice parameter A = %.2f Ang., Position (%.2fA , %.2fA)\n", length, A.x,
                                     A.y));
        cell.cornerASet = 1;
        clickState = 2;
        update();
        return;
    }

    Vector3 B = position;
    Vector3& O = cell.origin;
    Vector3& A = cell.cornerA;
    const bool belowOrigin = B.y - O.y < 0.0;
    if (squareUp) {
        if (B.y - O.y < B.x - O.x)
            B.y = O.y;
        else
            B.x = O.x;
    }
    // The base's shape in the picture plane: B on the origin, or on the line
    // through O and A, spans no cell.
    if (std::fabs(cell.pictureAngleTo(B)) < 10.0) {
        showMessage(QStringLiteral("Unit Cell Angle is too small"));
        return;
    }
    if (refusedEdge('B', B - O))
        return;
    cellHasFreeCorner = cellHasFreeCorner || !snap;
    if (belowOrigin) {
        // The parallelogram keeps its shape with B above the new origin.
        const Vector3 oldOrigin = O;
        std::swap(B, O);
        A = A + (O - oldOrigin);
    }
    // The base stands on the slab's bottom face, as the cell did before
    // corners kept their depths: c spans the slab's depth once (a repeat of
    // the zone, which the origin click made sure of), and only the corners'
    // depths relative to the origin shape the cell.
    const double baseDepth = O.z;
    O.z -= baseDepth;
    A.z -= baseDepth;
    B.z -= baseDepth;
    const double depth = blockDepth();
    cell.spanAlongView(B, depth);
    const Vector3 edgeB = cell.cornerB - cell.origin;
    const double gamma = cell.gamma;
    unitCellDefined = true;
    outputLine(QString::asprintf("Lattice parameter B = %.2f Ang.\t Position (%.2fA , %.2fA)\nAngle = %.2f Deg.\n",
                                 vectorLength(edgeB), B.x, B.y, gamma));
    outputLine(QString::asprintf("Lattice parameter C = %.2f Ang.\n", depth));
    clickState = 0;
    if (cellHasFreeCorner)
        showMessage(freeCellDescription());
    deselectAll();
    if (SlabViews* views = slabViews())
        views->setCurrentTool(kPointerTool);
    update();
}

void TSlabModel::drawDefinedUnitCell(QPainter* painter)
{
    if (!painter || !definedUnitCell)
        return;
    TUnitCell& cell = *definedUnitCell;
    setPenColor(painter, gAnnotationColor);
    if (cell.cellComplete && cell.modelBox && cell.screenBox) {
        cell.updateScreenVolume();
        cell.updateArrows();
        auto corner = [&](int i) {
            const Vector3 s = cell.screenBox->pointAt(i);
            return QPoint(saturatingRound<int>(s.x), saturatingRound<int>(s.y));
        };
        // Corner order: B + c, A + B - O + c, A + c, O + c, B, A + B - O, A, O.
        const int edges[12][2] = {{7, 6}, {6, 5}, {5, 4}, {4, 7}, {3, 2}, {2, 1},
                                  {1, 0}, {0, 3}, {7, 3}, {6, 2}, {5, 1}, {4, 0}};
        for (const auto& edge : edges)
            drawLine(painter, corner(edge[0]), corner(edge[1]), 3.0f, &gAnnotationColor);
        const QPoint o = corner(7), a = corner(6), b = corner(4), c = corner(3);
        drawLabel(painter, QPoint(o.x() + 6, o.y() - 4), "O", &gAnnotationColor, -1, false);
        drawLabel(painter, QPoint(a.x() + 6, a.y() - 4), "A", &gAnnotationColor, -1, false);
        drawLabel(painter, QPoint(b.x() + 6, b.y() - 4), "B", &gAnnotationColor, -1, false);
        drawLabel(painter, QPoint(c.x() - 14, c.y() - 4), "C", &gAnnotationColor, -1, false);
        if (cell.isSelected())
            cell.drawOverlay(painter);
    } else if (cell.originSet) {
        auto screenOf = [&](const Vector3& p) {
            const Vector3 s = slabToScreen(p);
            return QPoint(saturatingRound<int>(s.x), saturatingRound<int>(s.y));
        };
        const QPoint o = screenOf(cell.origin);
        drawCross(painter, o.x(), o.y(), 4.0f, -1.0f);
        drawLabel(painter, QPoint(o.x() + 6, o.y() - 4), "O", &gAnnotationColor, -1, false);
        if (cell.cornerASet) {
            const QPoint a = screenOf(cell.cornerA);
            drawLine(painter, o, a, 3.0f, &gAnnotationColor);
            drawLabel(painter, QPoint(a.x() + 6, a.y() - 4), "A", &gAnnotationColor, -1, false);
            drawCross(painter, a.x(), a.y(), 4.0f, -1.0f);
        }
    }
    setPenColor(painter, gAnnotationColor);
}

bool TSlabModel::collectCellAtoms()
{
    if (!definedUnitCell)
        return false;
    bool layerOnly = false;
    float low = 0.0f, high = 0.0f;
    if (currentLayer >= 0 && currentLayerRange(low, high)) {
        SlabViews* views = slabViews();
        if (views && !views->cellTakesAllLayers(dialogParent()))
            layerOnly = true;
    }
    bool hidden = false;
    for (int i = 0; i < displayCount && !hidden; ++i)
        hidden = displayAtoms[i].state == kAtomHidden;
    const bool includeHidden =
        hidden && askTwoButtonQuestion("There are Hidden Atoms. Include in the Unit Cell?", "Yes", "No",
                                       dialogParent());
    return gatherCellAtoms(layerOnly, low, high, includeHidden, false);
}

bool TSlabModel::gatherCellAtoms(bool layerOnly, float low, float high, bool includeHidden, bool quiet)
{
    if (!definedUnitCell)
        return false;
    TUnitCell& cell = *definedUnitCell;
    delete[] cell.cellAtoms;
    cell.cellAtoms = nullptr;
    cell.cellAtomCount = 0;
    Vector3 O = cell.origin;
    if (layerOnly)
        O.z = low;

    // The cell's own edges, depths included: fractional coordinates by the
    // inverse of the edge matrix.
    const Vector3 edgeA = cell.cornerA - cell.origin, edgeB = cell.cornerB - cell.origin,
                  edgeC = cell.cornerC - cell.origin;
    Matrix4 edges, toCell;
    identityMatrix(edges);
    for (int k = 0; k < 3; ++k) {
        edges[k][0] = edgeA[k];
        edges[k][1] = edgeB[k];
        edges[k][2] = edgeC[k];
    }
    invertMatrix(edges, toCell);
    constexpr double t = 0.001;
    auto snapped = [](double f) {
        if (std::fabs(f) < t)
            return 0.0;
        if (std::fabs(f - 1.0) < t)
            return 1.0;
        return f;
    };

    // Without layers the slab is one repeat deep and c runs along its depth:
    // an atom below or above the cell stands for its image one depth away,
    // and the atoms on the two faces of the slab are one site.
    std::vector<std::pair<int, Vector3>> inside;
    std::unordered_map<int64_t, std::vector<size_t>> taken;
    auto keyOf = [](int element, int fa, int fb, int fc) {
        return ((static_cast<int64_t>(element) * 4099 + fa) * 4099 + fb) * 4099 + fc;
    };
    auto alreadyTaken = [&](int element, const Vector3& f) {
        const int fa = static_cast<int>(std::floor(f.x * 2048.0)), fb = static_cast<int>(std::floor(f.y * 2048.0)),
                  fc = static_cast<int>(std::floor(f.z * 2048.0));
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const auto it = taken.find(keyOf(element, fa + i, fb + j, fc + k));
                    if (it == taken.end())
                        continue;
                    for (size_t n : it->second) {
                        Vector3 d = inside[n].second - f;
                        for (int m = 0; m < 3; ++m)
                            d[m] -= std::round(d[m]);
                        if (vectorLength(d.x * edgeA + d.y * edgeB + d.z * edgeC) < 0.05)
                            return true;
                    }
                }
        taken[keyOf(element, fa, fb, fc)].push_back(inside.size());
        return false;
    };
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!(d.atom.occupancy > 0.0) || d.state == kAtomRemoved || (d.state == kAtomHidden && !includeHidden))
            continue;
        // A grain's cell holds that grain's atoms: the other's reach it only
        // where the cell crosses the interface.
        if (cellGrain && d.owner != cellGrain)
            continue;
        if (layerOnly && (d.atom.z < low || d.atom.z > high))
            continue;
        Vector4 f;
        transformVector(f, toCell, Vector4(d.atom.x - O.x, d.atom.y - O.y, d.atom.z - O.z, 0.0));
        const double fa = snapped(f.x);
        const double fb = snapped(f.y);
        double fc = f.z;
        if (!layerOnly)
            fc -= std::floor(fc);
        // The top face is the bottom face of the next cell.
        if (std::fabs(fc) < t || std::fabs(fc - 1.0) < t)
            fc = 0.0;
        if (!(fa >= 0.0 && fa < 1.0 && fb >= 0.0 && fb < 1.0 && fc >= 0.0 && fc < 1.0))
            continue;
        const Vector3 fractional(fa, fb, fc + (layerOnly ? 0.5 : 0.0));
        if (alreadyTaken(d.atom.atomicNumber, fractional))
            continue;
        inside.emplace_back(i, fractional);
    }
    if (inside.empty()) {
        if (!quiet)
            showMessage(QStringLiteral("Unit Cell contains no atoms"));
        return false;
    }
    cell.cellAtoms = new AtomSite[inside.size()];
    cell.cellAtomCount = static_cast<int32_t>(inside.size());
    for (size_t k = 0; k < inside.size(); ++k) {
        const DisplayAtom& d = displayAtoms[inside[k].first];
        AtomSite& atom = cell.cellAtoms[k];
        atom = d.atom;
        // The record's occupancy weighs an interface grain in the
        // projection; the cell takes the crystal's own value.
        if (const AtomSite* own = slabAtomOf(d))
            atom.occupancy = own->occupancy;
        atom.x = inside[k].second.x;
        atom.y = inside[k].second.y;
        atom.z = inside[k].second.z;
        atom.state = kAtomNormal;
    }
    return true;
}

// --- measurement objects and the own lattice -------------------------------------------------------

bool TCrossSection::reflectionUnder(const QPoint& point)
{
    TRecipLattice* lattice = crystal ? crystal->reciprocalLattice : nullptr;
    return lattice && lattice->findReflectionAt(point);
}

namespace {

// The newest annotation of the kind, or null.
TObject* newestAnnotation(TObjectList* annotations, ObjectKind kind)
{
    return annotations ? annotations->nthOfType(kind, 0) : nullptr;
}

} // namespace

void TSlabModel::startMeasurement(ObjectKind kind, const DisplayAtom* atom)
{
    TObject* made = nullptr;
    if (kind == kObjectKindLineMeasurement) {
        auto* line = new TLineMeasurement(atom, nullptr);
        line->labelColour = gAnnotationColor;
        made = line;
    } else if (kind == kObjectKindAngleMeasurement) {
        auto* angle = new TAngleMeasurement(atom, nullptr, nullptr);
        angle->labelColour = gAnnotationColor;
        made = angle;
    } else if (kind == kObjectKindPlaneMeasurement) {
        auto* plane = new TPlaneMeasurement(atom, nullptr);
        plane->labelColour = gAnnotationColor;
        made = plane;
    }
    addAnnotation(made);
}

QString TSlabModel::toolLine(const char* format, ...)
{
    char text[80];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return QString::fromUtf8(text);
}

QByteArray TSlabModel::atomLabel(const AtomSite& atom)
{
    char label[64];
    concatStrings(label, atom.symbol ? atom.symbol : "", atom.labelSuffix);
    return QByteArray(label);
}

void TSlabModel::takeToolPick(ObjectKind kind, int step, const ToolPick& pick, PickMark mark)
{
    DisplayAtom& kept = step == 1 ? firstPickedAtom : step == 2 ? secondPickedAtom : thirdPickedAtom;
    kept = pick.atom;
    if (step == 1)
        firstClickPoint = pick.click;
    else if (step == 2)
        secondClickPoint = pick.click;
    const DisplayAtom* on = pick.record ? pick.record : &kept;
    if (step == 1)
        startMeasurement(kind, on);
    else
        continueMeasurement(kind, on, step);
    if (pick.record)
        setPickedState(*pick.record, kAtomSelected, mark);
}

void TSlabModel::setPickedState(DisplayAtom& d, int32_t state, PickMark mark)
{
    if (mark == PickMark::kRecord)
        d.setState(state);
    else
        setRecordState(d, state);
}

DisplayAtom* TSlabModel::atomInfoPick(const QPoint& point, PickMark mark, bool& cleared)
{
    cleared = false;
    DoublePoint p{double(point.x()), double(point.y())};
    DisplayAtom* d = findAtomAt(p);
    if (!d)
        return nullptr;
    if (d->state == kAtomSelected) {
        setPickedState(*d, kAtomNormal, mark);
        currentAtom = nullptr;
        cleared = true;
        return nullptr;
    }
    for (int i = 0; i < displayCount; ++i)
        if (displayAtoms[i].state == kAtomSelected)
            setPickedState(displayAtoms[i], kAtomNormal, mark);
    setPickedState(*d, kAtomSelected, mark);
    currentAtom = d;
    return d;
}

void TSlabModel::distanceToolPick(const ToolPick& pick, PickMark mark)
{
    if (distanceToolStage == 0) {
        distanceToolStage = 1;
        takeToolPick(kObjectKindLineMeasurement, 1, pick, mark);
        return;
    }
    distanceToolStage = 0;
    takeToolPick(kObjectKindLineMeasurement, 2, pick, mark);
    double real = 0.0, projected = 0.0;
    viewDistances(firstPickedAtom, secondPickedAtom, &real, &projected);
    outputLine(toolLine("Dist. between %s' and '%s' :Real: %.2f A,  Proj : %.2f A\n",
                        atomLabel(firstPickedAtom.atom).constData(), atomLabel(secondPickedAtom.atom).constData(),
                        real, projected));
}

void TSlabModel::angleToolPick(const ToolPick& pick, PickMark mark)
{
    const int step = angleToolStage == 0 ? 1 : angleToolStage == 1 ? 2 : 3;
    angleToolStage = step == 3 ? 0 : step;
    takeToolPick(kObjectKindAngleMeasurement, step, pick, mark);
    if (step != 3)
        return;
    const auto viewOf = [](const DisplayAtom& d) { return Vector3(d.viewX, d.viewY, d.viewZ); };
    const Vector3 a = viewOf(firstPickedAtom), m = viewOf(secondPickedAtom), c = viewOf(thirdPickedAtom);
    outputLine(toolLine("Measured Angle:  %.2f Deg. Projected: %.2f\n", angleAtVertex(a, m, c, false),
                        angleAtVertex(a, m, c, true)));
}

bool TSlabModel::planeToolPick(DisplayAtom& record, const DoublePoint& click, PickMark mark)
{
    const int step = planeToolStage == 0 ? 1 : 2;
    planeToolStage = step == 1 ? 1 : 0;
    takeToolPick(kObjectKindPlaneMeasurement, step, {record, click, &record}, mark);
    return step == 2;
}

void TSlabModel::continueMeasurement(ObjectKind kind, const DisplayAtom* atom, int step)
{
    // A measurement removed meanwhile (Ctrl+Z, Delete) gets nothing.
    TObject* newest = newestAnnotation(annotations, kind);
    if (!newest)
        return;
    if (kind == kObjectKindLineMeasurement)
        static_cast<TLineMeasurement*>(newest)->setSecondAtom(atom);
    else if (kind == kObjectKindAngleMeasurement && step == 2)
        static_cast<TAngleMeasurement*>(newest)->setSecondAtom(atom);
    else if (kind == kObjectKindAngleMeasurement)
        static_cast<TAngleMeasurement*>(newest)->setThirdAtom(atom);
    else if (kind == kObjectKindPlaneMeasurement)
        static_cast<TPlaneMeasurement*>(newest)->setSecondAtom(atom);
}

void TSlabModel::finishPlaneMeasurement(const Vector3& plane, double spacing)
{
    if (TObject* newest = newestAnnotation(annotations, kObjectKindPlaneMeasurement))
        static_cast<TPlaneMeasurement*>(newest)->setPlane(plane.x, plane.y, plane.z, 0.0, static_cast<float>(spacing));
}

void TSlabModel::connectAtoms(const QPoint& point, bool shift)
{
    DoublePoint p{double(point.x()), double(point.y())};
    DisplayAtom* d = findAtomAt(p);
    if (!d) {
        if (SlabViews* views = slabViews())
            views->beep();
        return;
    }
    const DoublePoint press{double(point.x()), double(point.y())};
    if (distanceToolStage == 0) {
        firstPickedAtom = *d;
        // A chain goes on from the end of the newest finished connector.
        auto* previous = static_cast<TLineConnect*>(newestAnnotation(annotations, kObjectKindLineConnect));
        if (shift && previous && previous->secondSet) {
            auto* connector = new TLineConnect(&secondPickedAtom, d, this);
            connector->colour = gAnnotationColor;
            addAnnotation(connector);
            firstClickPoint = secondClickPoint;
            secondClickPoint = press;
            secondPickedAtom = firstPickedAtom;
            return;
        }
        auto* connector = new TLineConnect(d, nullptr, this);
        connector->colour = gAnnotationColor;
        addAnnotation(connector);
        firstClickPoint = press;
        distanceToolStage = 1;
        return;
    }
    secondPickedAtom = *d;
    distanceToolStage = 0;
    if (auto* connector = static_cast<TLineConnect*>(newestAnnotation(annotations, kObjectKindLineConnect)))
        connector->setSecondAtom(d);
    secondClickPoint = press;
}
