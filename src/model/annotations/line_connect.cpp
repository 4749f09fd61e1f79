/*
 * Builds connectors between two atoms, draws them in 2-D, hit-tests them and applies menu choices
 * to their look. The constructors copy the atoms and a style into the connector, so drawing works
 * from those copies and not from the owner's atom list. firstSet and secondSet tell which copies
 * hold an atom and are checked before an end is drawn or hit. draw and contains both take their
 * end positions from projectEnds, so a hit follows the orientation in which the connector is
 * shown. A menu choice changes this connector's style alone, then refreshes the owner's window.
 */
#include "model/annotations/line_connect.h"

#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_views.h"
#include "model/crystal/crystal_window_appearance.h"
#include "model/crystal/vantrel_structure_file.h"
#include "model/nano/geometry3d.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Compared with <=, so an atom exactly this far from its saved position still counts as the same
// one.
constexpr double kRefindTolerance = 0.1; // angstroms

double distance3(const Vector3& a, const Vector3& b)
{
    return vectorLength(a - b);
}

double distanceXY(const Vector3& a, const Vector3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

TCrystal* crystalOf(TCrystalObject* owner)
{
    // The cast is valid only for this kind; a null owner or another kind gives null, which callers
    // have to test.
    return owner && owner->kind == kObjectKindCrystal ? static_cast<TCrystal*>(owner) : nullptr;
}

} // namespace

LineConnectStyle lineConnectStyleOf(const TCrystalObject& owner)
{
    LineConnectStyle style;
    style.connectorType = owner.connectorStyle;
    style.transparentTubes = owner.transparentTubes;
    style.polygonMesh = owner.meshTubes;
    style.lineWidth = owner.connectorLineWidth;
    style.tubeRadius = owner.tubeRadiusFactor;
    return style;
}

// --- construction -----------------------------------------------------------------------------

TLineConnect::TLineConnect(const DisplayAtom* first, const DisplayAtom* second, TCrystalObject* owner_)
    : owner(owner_)
{
    kind = kObjectKindLineConnect;
    // A second atom given without a first is ignored. Both lengths stay 0 until two atoms are
    // present, and contains reports no hit for a length of 0.
    if (first) {
        firstAtom = *first;
        firstSet = true;
        if (second) {
            secondAtom = *second;
            secondSet = true;
            // Differences of 3, 4 and 12 give a length of 13 and a projected length of 5, because
            // the projection drops only the depth along z.
            const float dx = float(first->viewX) - float(second->viewX);
            const float dy = float(first->viewY) - float(second->viewY);
            const float dz = float(first->viewZ) - float(second->viewZ);
            length = std::sqrt(dx * dx + dy * dy + dz * dz);
            projectedLength = std::sqrt(dx * dx + dy * dy);
        }
    }
    if (owner)
        style = lineConnectStyleOf(*owner);
}

// Neither owner nor index is checked here, so callers must pass a non-null owner and an index
// below connectableAtomCount. The set flag is left to the caller too.
void TLineConnect::takeCellAtom(DisplayAtom& copy, int index, const Vector3& cartesian)
{
    copy.atom = owner->cellAtoms[index];
    copy.cellAtomIndex = index;
    copy.owner = owner;
    copy.state = copy.atom.state;
    copy.viewX = cartesian.x;
    copy.viewY = cartesian.y;
    copy.viewZ = cartesian.z;
}

TLineConnect::TLineConnect(int index1, int index2, TCrystalObject* owner_) : owner(owner_)
{
    kind = kObjectKindLineConnect;
    if (!owner)
        return;
    const int count = connectableAtomCount(*owner);
    const int indices[2] = {index1, index2};
    DisplayAtom* copies[2] = {&firstAtom, &secondAtom};
    bool* flags[2] = {&firstSet, &secondSet};
    for (int end = 0; end < 2; ++end) {
        // Each end is judged on its own: a bad index leaves that end unset while the other is
        // still filled in.
        if (indices[end] < 0 || indices[end] >= count)
            continue;
        const AtomSite& atom = owner->cellAtoms[indices[end]];
        takeCellAtom(*copies[end], indices[end], owner->fractionalToCartesian(Vector3(atom.x, atom.y, atom.z)));
        *flags[end] = true;
    }
    if (firstSet && secondSet) {
        const Vector3 a(firstAtom.viewX, firstAtom.viewY, firstAtom.viewZ);
        const Vector3 b(secondAtom.viewX, secondAtom.viewY, secondAtom.viewZ);
        length = distance3(a, b);
        projectedLength = distanceXY(a, b);
    }
}

TLineConnect::TLineConnect(int index1, int index2, Vector3 p1, Vector3 p2, const LineConnectStyle& givenStyle,
                           TCrystalObject* owner_)
    : owner(owner_)
{
    kind = kObjectKindLineConnect;
    if (!owner)
        return;
    // Both points are converted together and before refind, which compares cartesian distances.
    // Points (0, 0, 0) and (0.5, 0.5, 0) are 0.71 apart and get converted; points 2.5 apart are
    // used as they stand.
    if (distance3(p1, p2) < 1.0) {
        p1 = owner->fractionalToCartesian(p1);
        p2 = owner->fractionalToCartesian(p2);
    }
    const int count = connectableAtomCount(*owner);
    auto cartesianOf = [this](int index) {
        const AtomSite& atom = owner->cellAtoms[index];
        return owner->fractionalToCartesian(Vector3(atom.x, atom.y, atom.z));
    };
    // The atom at the saved position: the stored index when it still lies
    // there, else the first unit-cell atom that does; -1 when the stored
    // index names no atom and none lies there.
    auto refind = [&](int index, const Vector3& saved, Vector3& at) {
        if (index >= 0 && index < count) {
            at = cartesianOf(index);
            if (distance3(at, saved) <= kRefindTolerance)
                return index;
        }
        // The scan runs in index order, so the lowest index wins when several atoms lie within the
        // tolerance.
        for (int i = 0; i < count; ++i) {
            const Vector3 g = cartesianOf(i);
            if (distance3(g, saved) <= kRefindTolerance) {
                at = g;
                return i;
            }
        }
        // Nothing lies at the saved position. A valid stored index is kept, and at still holds
        // that atom's present position from the first test, so the connector follows an atom that
        // has moved.
        return index >= 0 && index < count ? index : -1;
    };
    Vector3 g1, g2;
    const int found1 = refind(index1, p1, g1);
    const int found2 = refind(index2, p2, g2);
    // After a result of -1 the position g1 was never filled in, so the end must stay unset.
    if (found1 >= 0) {
        takeCellAtom(firstAtom, found1, g1);
        firstSet = true;
    }
    if (found2 >= 0) {
        takeCellAtom(secondAtom, found2, g2);
        secondSet = true;
    }
    style = givenStyle;
    if (firstSet && secondSet) {
        length = distance3(g1, g2);
        projectedLength = distanceXY(g1, g2);
    }
}

TLineConnect::~TLineConnect() = default;

// A null atom leaves any earlier second atom and the lengths untouched. The lengths are measured
// from firstAtom's view position, so the first atom has to be set beforehand.
void TLineConnect::setSecondAtom(const DisplayAtom* atom)
{
    if (!atom)
        return;
    secondAtom = *atom;
    secondSet = true;
    const Vector3 a(firstAtom.viewX, firstAtom.viewY, firstAtom.viewZ);
    const Vector3 b(secondAtom.viewX, secondAtom.viewY, secondAtom.viewZ);
    length = distance3(a, b);
    projectedLength = distanceXY(a, b);
}

// --- geometry ---------------------------------------------------------------------------------------

void TLineConnect::projectEnds(Vector3 ends[2], Vector3 rotated[2])
{
    const DisplayAtom* atoms[2] = {&firstAtom, &secondAtom};
    for (int i = 0; i < 2; ++i) {
        // ends[i] goes in as the atom's own position and comes back as its drawing position. The
        // stored viewX, viewY and viewZ are not used, as they date from when the atom was copied.
        ends[i] = Vector3(atoms[i]->atom.x, atoms[i]->atom.y, atoms[i]->atom.z);
        projectPointInView(rotated[i], ends[i]);
    }
}

// Channels run from 0 to 65535, so a selected pure red half (65535, 0, 0) is drawn as cyan (0,
// 65535, 65535). The stored atom colour is not changed.
ColorRGB TLineConnect::halfColour(const DisplayAtom& atom) const
{
    ColorRGB c = atom.atom.color;
    if (selected) {
        c.red = 65535.0f - c.red;
        c.green = 65535.0f - c.green;
        c.blue = 65535.0f - c.blue;
    }
    return c;
}

bool TLineConnect::contains(const QPoint& point)
{
    TCrystal* crystal = crystalOf(owner);
    if (length == 0.0 || !crystal || !firstSet || !secondSet)
        return false;
    Vector3 ends[2], rotated[2];
    projectEnds(ends, rotated);
    // In the OpenGL view projectEnds yields scene positions, which must be mapped to window
    // positions before they can be compared with the mouse point.
    if (crystal->useOpenGL)
        if (CrystalWindowLink* w = crystalWindowLinkOf(crystal->window))
            for (Vector3& end : ends)
                end = w->mapToGLWindow3D(end);
    // The zoom turns the size into pixels. With radiusScale 0.4, larger radius 1.5, tubeRadius
    // 1.125 and zoom 20 a tube is hit within 13.5 pixels of its axis; a normal line of width 0.125
    // within 2.5.
    const double larger = std::max(firstAtom.atom.radius, secondAtom.atom.radius);
    const double tolerance = style.connectorType == 1
                                 ? crystal->radiusScale * larger * style.tubeRadius * crystal->zoom
                                 : crystal->zoom * style.lineWidth;
    const double d = pointSegmentDistance2D(DoublePoint{double(point.x()), double(point.y())},
                                            DoublePoint{ends[0].x, ends[0].y}, DoublePoint{ends[1].x, ends[1].y});
    return d < tolerance;
}

// --- 2-D drawing --------------------------------------------------------------------------------------

void TLineConnect::draw(QPainter* painter)
{
    if (!painter || !firstSet || !owner)
        return;
    Vector3 ends[2], rotated[2];
    projectEnds(ends, rotated);
    QPoint pixel[2];
    for (int i = 0; i < 2; ++i)
        pixel[i] = QPoint(roundToInt(ends[i].x), roundToInt(ends[i].y));

    // With only the first atom picked there is no segment yet, so a cross marks that atom.
    if (!secondSet) {
        drawCross(painter, pixel[0], kBlackColor, 4.0f, 2.0f);
        painter->setPen(Qt::black);
        return;
    }
    const DisplayAtom* atoms[2] = {&firstAtom, &secondAtom};
    QColor colours[2];
    for (int i = 0; i < 2; ++i) {
        colours[i] = halfColour(*atoms[i]).toQColor();
        if (style.transparentTubes)
            colours[i].setAlphaF(0.5);
    }
    const float zoom = owner->zoom;
    const float radiusScale = owner->radiusScale;

    if (style.connectorType == 1) {
        const QPoint middle(roundToInt((ends[0].x + ends[1].x) * 0.5), roundToInt((ends[0].y + ends[1].y) * 0.5));
        const double larger = std::max(firstAtom.atom.radius, secondAtom.atom.radius);
        // Truncated to whole pixels, 13.5 becoming 13, and kept at 1 or more so that a tube stays
        // visible at a small zoom.
        const int r = std::max(1, int(radiusScale * larger * style.tubeRadius * zoom));
        // Each half is a ball at its atom and a band to the shared middle, so the colours change
        // halfway between the atom centres.
        for (int i = 0; i < 2; ++i) {
            const IntRect square{pixel[i].x() - r, pixel[i].y() - r, pixel[i].x() + r, pixel[i].y() + r};
            drawShadedSphereSmallHighlight(painter, square, colours[i]);
            drawBondBand(painter, pixel[i].x(), pixel[i].y(), middle.x(), middle.y(), float(r), colours[i]);
        }
        painter->setPen(Qt::black);
        return;
    }

    // Normal line: the lengths as the view now shows them.
    const float dx = float(rotated[0].x) - float(rotated[1].x), dy = float(rotated[0].y) - float(rotated[1].y);
    const float dz = float(rotated[0].z) - float(rotated[1].z);
    // Drawing a normal line overwrites the stored lengths; the tube branch has returned by now and
    // leaves them as they were.
    length = std::sqrt(dx * dx + dy * dy + dz * dz);
    projectedLength = std::sqrt(dx * dx + dy * dy);
    // Each end starts just inside its atom's disc; two atoms in line with
    // the view direction have no direction to pull along.
    double start[2][2] = {{double(pixel[0].x()), double(pixel[0].y())}, {double(pixel[1].x()), double(pixel[1].y())}};
    // Guards the divisions below, since a projected length near 0 would throw the ends far off the
    // screen.
    if (projectedLength >= 1e-6) {
        const double sx = pixel[1].x() - pixel[0].x(), sy = pixel[1].y() - pixel[0].y();
        // The atom radius is taken as a fraction of the projected length, so it can scale the
        // pixel distance without the zoom. A drawn radius of 0.6 on a length of 3 gives 0.19, or
        // 19 pixels of a 100-pixel line.
        const double f0 = 0.95 * radiusScale * firstAtom.atom.radius / projectedLength;
        const double f1 = 0.95 * radiusScale * secondAtom.atom.radius / projectedLength;
        start[0][0] += f0 * sx;
        start[0][1] += f0 * sy;
        start[1][0] -= f1 * sx;
        start[1][1] -= f1 * sy;
    }
    // The middle is that of the shortened band, not of the atom centres: ends pulled in to 20 and
    // 90 meet at 55, so both colours get equal visible lengths.
    const int mx = roundToInt((start[0][0] + start[1][0]) * 0.5), my = roundToInt((start[0][1] + start[1][1]) * 0.5);
    const float halfWidth = std::max(1.0f, style.lineWidth * zoom);
    for (int i = 0; i < 2; ++i)
        drawBondBand(painter, roundToInt(start[i][0]), roundToInt(start[i][1]), mx, my, halfWidth, colours[i]);
    painter->setPen(Qt::black);
}

// --- options menu -------------------------------------------------------------------------------------

void TLineConnect::applyOptionsChoice(QAction* chosen)
{
    if (!chosen)
        return;
    // The tag carries its value behind the colon: "width:0.25" has a six-character prefix, so
    // mid(6) leaves 0.25. The two toggles take their state from the action's check mark instead.
    const QString tag = chosen->data().toString();
    if (tag.startsWith(QLatin1String("type:")))
        style.connectorType = tag.mid(5).toInt();
    else if (tag.startsWith(QLatin1String("width:")))
        style.lineWidth = tag.mid(6).toFloat();
    else if (tag.startsWith(QLatin1String("radius:")))
        style.tubeRadius = tag.mid(7).toFloat();
    else if (tag == QLatin1String("transparent"))
        style.transparentTubes = chosen->isChecked();
    else if (tag == QLatin1String("mesh"))
        style.polygonMesh = chosen->isChecked();
    else
        return;
    // An unknown tag has already returned, so only a real choice gets here. The modified flag is
    // set for crystals only, while the refresh below serves owners of other kinds as well.
    if (TCrystal* crystal = crystalOf(owner))
        crystal->modified = true;
    if (owner && owner->window)
        owner->window->updateDocumentWindow();
}

bool TLineConnect::contextMenu(QContextMenuEvent* event)
{
    // Without views no menu opens, but the event still counts as handled.
    if (CrystalViews* views = crystalViews())
        views->runConnectorOptionsMenu(*this, event);
    return true;
}
