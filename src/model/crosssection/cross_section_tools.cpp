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

void TSlabModel::unitCellClick(const QPoint& point, bool alt, bool shift, int32_t& clickState)
{
    const bool snap = constrainClicks && !alt;
    if (clickState == 0)
        deleteDefinedUnitCell();
    if (!definedUnitCell)
        definedUnitCell = new TUnitCell(this);
    TUnitCell& cell = *definedUnitCell;

    QPoint p = point;
    Vector3 position;
    DisplayAtom picked;
    if (pickPoint(p, position, picked, snap) < 0)
        return; // no atom under the click
    const bool squareUp = !snap && shift;

    if (clickState == 0) {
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
        if (leftOfOrigin)
            std::swap(A, O);
        cell.cornerA = A;
        outputLine(QString::asprintf("Lattice parameter A = %.2f Ang., Position (%.2fA , %.2fA)\n", a, A.x, A.y));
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
    if (belowOrigin) {
        // The parallelogram keeps its shape with B above the new origin.
        const Vector3 oldOrigin = O;
        std::swap(B, O);
        A = A + (O - oldOrigin);
    }
    const Vector3 edgeA(A.x - O.x, A.y - O.y, 0.0), edgeB(B.x - O.x, B.y - O.y, 0.0);
    const double a = vectorLength(edgeA), b = vectorLength(edgeB);
    const double depth = blockDepth();
    Vector3 c = cross(edgeA, edgeB);
    const double normal = vectorLength(c);
    c = (depth / normal) * c;
    const double gamma = std::acos(dot(edgeA, edgeB) / (a * b)) * 180.0 / gPi;
    // B on the origin, or on the line through O and A, spans no cell.
    if (!std::isfinite(gamma) || std::fabs(gamma) < 10.0 || !(normal > 0.0) || !std::isfinite(c.x + c.y + c.z)) {
        showMessage(QStringLiteral("Unit Cell Angle is too small"));
        return;
    }
    cell.cornerB = B;
    cell.cornerC = c;
    cell.alpha = 90.0f;
    cell.beta = 90.0f;
    cell.gamma = static_cast<float>(gamma);
    cell.cellComplete = 1;
    cell.buildCellVolume();
    unitCellDefined = true;
    outputLine(QString::asprintf("Lattice parameter B = %.2f Ang.\t Position (%.2fA , %.2fA)\nAngle = %.2f Deg.\n", b,
                                 B.x, B.y, gamma));
    outputLine(QString::asprintf("Lattice parameter C = %.2f Ang.\n", depth));
    clickState = 0;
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
            const Vector3 s = slabToScreen(Vector3(p.x, p.y, 0.0));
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
    TUnitCell& cell = *definedUnitCell;
    delete[] cell.cellAtoms;
    cell.cellAtoms = nullptr;
    cell.cellAtomCount = 0;

    Vector3 O = cell.origin;
    bool layerOnly = false;
    float low = 0.0f, high = 0.0f;
    if (currentLayer >= 0 && currentLayerRange(low, high)) {
        SlabViews* views = slabViews();
        if (views && !views->cellTakesAllLayers(dialogParent())) {
            layerOnly = true;
            O.z = low;
        }
    }
    bool hidden = false;
    for (int i = 0; i < displayCount && !hidden; ++i)
        hidden = displayAtoms[i].state == kAtomHidden;
    const bool includeHidden =
        hidden && askTwoButtonQuestion("There are Hidden Atoms. Include in the Unit Cell?", "Yes", "No",
                                       dialogParent());

    // The edges lie in the slab's x-y plane; c stands on them.
    const Vector3 edgeA(cell.cornerA.x - cell.origin.x, cell.cornerA.y - cell.origin.y, 0.0);
    const Vector3 edgeB(cell.cornerB.x - cell.origin.x, cell.cornerB.y - cell.origin.y, 0.0);
    const double a = vectorLength(edgeA), b = vectorLength(edgeB), c = cell.lengthC;
    Vector3 n = cross(edgeA, edgeB);
    n.normalize();
    const Vector3 unitA = (1.0 / a) * edgeA, unitB = (1.0 / b) * edgeB;
    const double gamma = cell.gamma * gPi / 180.0;
    const double cosGamma = std::cos(gamma), sin2Gamma = std::sin(gamma) * std::sin(gamma);
    constexpr double t = 0.001;
    auto snapped = [](double f) {
        if (std::fabs(f) < t)
            return 0.0;
        if (std::fabs(f - 1.0) < t)
            return 1.0;
        return f;
    };

    std::vector<std::pair<int, Vector3>> inside;
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& d = displayAtoms[i];
        if (!(d.atom.occupancy > 0.0) || d.state == kAtomRemoved || (d.state == kAtomHidden && !includeHidden))
            continue;
        if (layerOnly && (d.atom.z < low || d.atom.z > high))
            continue;
        const Vector3 p(d.atom.x - O.x, d.atom.y - O.y, d.atom.z - O.z);
        const double pa = dot(p, unitA), pb = dot(p, unitB);
        const double fa = snapped((pa - pb * cosGamma) / (a * sin2Gamma));
        const double fb = snapped((pb - pa * cosGamma) / (b * sin2Gamma));
        double fc = dot(p, n) / c;
        // The top face is the bottom face of the next cell.
        if (std::fabs(fc) < t || std::fabs(fc - 1.0) < t)
            fc = 0.0;
        if (fa >= 0.0 && fa < 1.0 && fb >= 0.0 && fb < 1.0 && fc >= 0.0 && fc < 1.0)
            inside.emplace_back(i, Vector3(fa, fb, fc + (layerOnly ? 0.5 : 0.0)));
    }
    if (inside.empty()) {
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
