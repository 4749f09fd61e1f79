// What a user does with a pattern: picking reflections and lines, dragging
// the centre or a reflection, zooming, snapping to a zone axis, the ruler
// and angle reports, and the options dialogs (run by the installed views).

#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/numeric.h"
#include "core/tool_state.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/diffraction_views.h"
#include "model/diffraction/recip_lattice.h"
#include "model/nano/geometry3d.h"

namespace {

// Does nothing for a pattern without a window, so the handlers below call it unconditionally.
void repaint(TRecipLattice& lattice)
{
    if (lattice.window)
        lattice.window->repaintWindow();
}

double distance(const QPoint& a, double x, double y)
{
    return std::hypot(a.x() - x, a.y() - y);
}

// The first line of the list within 6 pixels of the point, or null.
const PatternLine* lineNear(const std::vector<PatternLine>& lines, const QPoint& p)
{
    const DoublePoint point{static_cast<double>(p.x()), static_cast<double>(p.y())};
    for (const PatternLine& line : lines)
        if (pointSegmentDistance2D(point, DoublePoint{line.x1, line.y1}, DoublePoint{line.x2, line.y2}) < 6.0)
            return &line;
    return nullptr;
}

} // namespace

// Returns the first match in table order, not the nearest one, and passes over reflections that
// are not drawn. The result points into the reflections table, so it holds only as long as that
// table is not rebuilt.
Reflection* TRecipLattice::findReflectionAt(const QPoint& point)
{
    if (!hasTable())
        return nullptr;
    const double d = distance(point, centreX, centreY);
    for (Reflection& r : reflections) {
        if (!r.drawn)
            continue;
        // In a ring pattern radius is measured from the pattern centre, so the test is on the
        // click's distance from there: a ring of radius 120 is hit at 123 pixels and missed at
        // 124. In the other kinds radius is that of the spot about its own place, and the strict
        // comparison means a spot of radius 0 is never hit.
        if (kind == kRingPattern) {
            if (std::fabs(static_cast<float>(d) - r.radius) <= 3.5f)
                return &r;
        } else if (r.radius > distance(point, r.x, r.y)) {
            return &r;
        }
    }
    return nullptr;
}

bool TRecipLattice::contains(const QPoint& point)
{
    return centreMarker.contains(point) || findReflectionAt(point) != nullptr;
}

// Sets up the state that mouseMove and mouseRelease work from: the press position, and either a
// centre drag or a picked reflection. A hook, when installed, replaces all of this.
bool TRecipLattice::mousePress(QMouseEvent* event, int tool)
{
    if (mousePressHook)
        return mousePressHook(this, event, tool);
    const QPoint p = event->position().toPoint();
    pressPosition = p;
    // Cleared before the tool is looked at, so a press that hits nothing leaves no earlier pick
    // for mouseMove to drag.
    pickedReflection = nullptr;
    draggingCentre = false;
    switch (tool) {
    case kPointerTool:
        // The marker goes before the reflections: a press on it moves the pattern, and the central
        // spot can be picked only where it reaches beyond the marker.
        if (centreMarker.contains(p)) {
            draggingCentre = true;
            return true;
        }
        break;
    case kQuestionMarkTool:
        break;
    case kHandTool:
        draggingCentre = centreMarker.contains(p);
        return draggingCentre;
    default:
        return false;
    }
    Reflection* r = findReflectionAt(p);
    if (!r)
        return false;
    pickedReflection = r;
    char text[200];
    // A zero gSquared marks the central beam, which has no g to report and gives the orientation
    // instead. In a ring pattern it is picked without a message.
    if (r->gSquared != 0.0f) {
        std::snprintf(text, sizeof text, " g = [%d,%d,%d] V=%.2fV g=%.2f %s", r->h, r->k, r->l, r->potential,
                      r->gLength, kInverseAngstrom);
        showInfo(text);
    } else if (kind != kRingPattern) {
        // The orientation as drawn: the zone while the beam lies on it,
        // else the tilted direction with its starting zone.
        if (rotationX == 0.0 && rotationY == 0.0 && !beamOffZoneAxis()) {
            Vector4 zone;
            zoneAxisIndices(zone);
            std::snprintf(text, sizeof text, "Zone Axis [%d,%d,%d] V0 = %.2fV", roundToInt(zone.x),
                          roundToInt(zone.y), roundToInt(zone.z), r->potential);
        } else {
            std::snprintf(text, sizeof text, "Zone Axis %s V0 = %.2fV", zoneCaptionText().toLatin1().constData(),
                          r->potential);
        }
        showInfo(text);
    }
    return true;
}

bool TRecipLattice::mouseMove(QMouseEvent* event, int tool)
{
    const QPoint p = event->position().toPoint();
    if (draggingCentre) {
        centreX = p.x();
        centreY = p.y();
        centreMarker.moveCenter(QPoint(centreX, centreY));
        repaint(*this);
        return true;
    }
    // Until the pointer is 2 pixels from the press nothing changes, so a plain click does not
    // rescale the pattern. Picks made with other tools only report.
    if (!pickedReflection || tool != kPointerTool || distance(p, pressPosition.x(), pressPosition.y()) < 2.0)
        return true;
    const float dx = static_cast<float>(p.x() - centreX), dy = static_cast<float>(p.y() - centreY);
    const float d2 = dx * dx + dy * dy;
    const Reflection& r = *pickedReflection;
    const float g2 = r.gSquared;
    switch (kind) {
    case kSADPattern:
        if (g2 != 0.0f) {
            // The camera length is pixels per 1/angstrom, so the picked spot follows the pointer:
            // 100 pixels from the centre with g = 0.5 gives sqrt(10000 / 0.25) = 200.
            if (!lockCameraLength)
                cameraLength = std::sqrt(d2 / g2);
        } else if (!lockDiskRadius && r.radius > 0.0f) {
            // Scales the factor by the pointer's distance over the present radius: factor 2 and
            // radius 10 with the pointer at 15 give 3. A result of 1e-4 or less is dropped, so
            // dragging onto the centre cannot bring the factor to zero.
            const float factor = std::sqrt(d2) * spotSizeFactor / r.radius;
            if (factor > 1e-4f)
                spotSizeFactor = factor;
        }
        break;
    case kRingPattern:
        // The central beam has no ring to scale; dividing by its zero g2 would give no finite
        // camera length.
        if (!(g2 > 0.0f))
            return true;
        if (!lockCameraLength)
            cameraLength = std::sqrt(d2 / g2);
        break;
    case kKinematicalCBEDPattern:
        if (g2 != 0.0f) {
            if (!lockCameraLength)
                cameraLength = std::sqrt(d2 / g2);
            char text[64];
            std::snprintf(text, sizeof text, "Camera Length = %.2f", cameraLength);
            showInfo(text);
        } else if (!lockDiskRadius && cameraLength > 0.0f) {
            // Kept in 1/angstrom, not pixels: 60 pixels at a camera length of 200 give 0.3.
            centralDiskRadius = std::sqrt(d2) / cameraLength;
        }
        break;
    }
    repaint(*this);
    return true;
}

bool TRecipLattice::mouseRelease(QMouseEvent* event, int)
{
    draggingCentre = false;
    const QPoint p = event->position().toPoint();
    // A release 4 pixels or more from the press ends a drag and leaves the line selection alone.
    if (distance(p, pressPosition.x(), pressPosition.y()) >= 4.0)
        return true;
    // Searches the lines recorded at the last painting. The selection is kept as indices, not as a
    // pointer, because painting clears and refills those lists; two lines drawn for one reflection
    // are therefore highlighted together. A miss drops the selection.
    auto select = [&](const std::vector<PatternLine>& lines, Vector4& selected, const char* format) {
        const PatternLine* line = lineNear(lines, p);
        if (line) {
            char text[96];
            std::snprintf(text, sizeof text, format, roundToInt(line->h), roundToInt(line->k), roundToInt(line->l));
            showInfo(text);
            selected = Vector4(line->h, line->k, line->l, line->w);
        } else {
            selected = Vector4();
        }
        repaint(*this);
    };
    if (drawKikuchiLines)
        select(kikuchiLines, selectedKikuchiLine, "Kikuchi Line [%d,%d,%d]");
    if (showHOLZLines)
        select(holzLines, selectedHOLZLine, "HOLZ Line [%d,%d,%d]");
    return true;
}

bool TRecipLattice::mouseDoubleClick(QMouseEvent*, int tool)
{
    if (tool == kRotateTool)
        snapToNearestZone();
    return true;
}

void TRecipLattice::wheel(QWheelEvent* event)
{
    // Accepted though nothing changes, so that the event does not go on to a parent widget.
    if (lockCameraLength) {
        event->accept();
        return;
    }
    // A usual wheel notch of 120 gives sqrt(1.2), about 1.095, and the same turn back undoes it.
    // Steps that change the size by less than 1 percent are passed on, not added up.
    const double f = std::pow(1.2, event->angleDelta().y() / 240.0);
    if (std::fabs(1.0 - f) < 0.01) {
        event->ignore();
        return;
    }
    // Scale and camera length change together or not at all; a step that would take scale to 0.01
    // or below is refused.
    if (f * scale > 0.01) {
        scale *= f;
        cameraLength = static_cast<float>(cameraLength * f);
    }
    repaint(*this);
    event->accept();
}

void TRecipLattice::scaleBy(double factor)
{
    if (lockCameraLength)
        return;
    scale *= factor;
    cameraLength = static_cast<float>(cameraLength * factor);
}

// The marker is rebuilt about the new centre because hit tests use it, not centreX and centreY.
// Repainting is left to the caller.
void TRecipLattice::moveBy(short dx, short dy)
{
    centreX += dx;
    centreY += dy;
    centreMarker = QRect(centreX - 4, centreY - 4, 8, 8);
}

// Unlike mousePress, a miss or a hit on the central beam keeps the earlier pick.
void TRecipLattice::showReflectionInfo(const QPoint& point)
{
    Reflection* r = findReflectionAt(point);
    if (!r || r->gSquared == 0.0f)
        return;
    pickedReflection = r;
    char text[200];
    std::snprintf(text, sizeof text, " [%d,%d,%d] V = %.2fV , g=%.2f %s", r->h, r->k, r->l, r->potential,
                  r->gLength, kInverseAngstrom);
    showInfo(text);
}

// Steps through a pair by its two flags: the first click stores reflection 1, the second completes
// the pair and reports it, the third starts anew. Copies are stored, so the pair does not depend
// on the table staying in place. The central beam is never stored, but clicking it repeats the
// report of a complete pair.
void TRecipLattice::measureReflectionPair(const QPoint& point)
{
    const Reflection* r = findReflectionAt(point);
    if (!r)
        return;
    char text[240];
    if (r->gSquared != 0.0f) {
        if (firstAngleReflectionSet && !secondAngleReflectionSet) {
            secondAngleReflection = *r;
            secondAngleReflectionSet = true;
        } else {
            firstAngleReflection = *r;
            firstAngleReflectionSet = true;
            secondAngleReflectionSet = false;
            std::snprintf(text, sizeof text, " Reflection 1: [%d,%d,%d] V=%.2fV g=%.2f %s", r->h, r->k, r->l,
                          r->potential, r->gLength, kInverseAngstrom);
            showInfo(text);
        }
    }
    if (secondAngleReflectionSet) {
        const Reflection& a = firstAngleReflection;
        const Reflection& b = secondAngleReflection;
        // The angle between the two g vectors, which the pair is measured
        // for, from the crystal's reciprocal metric.
        const bool hasAngle = crystal != nullptr;
        const double angle =
            hasAngle ? crystal->angleBetweenPlanes(Vector4(a.h, a.k, a.l), Vector4(b.h, b.k, b.l)) : 0.0;
        int n = std::snprintf(text, sizeof text, " Angle between  [%d,%d,%d] g=%.2f %s and [%d,%d,%d] g=%.2f %s",
                              a.h, a.k, a.l, a.gLength, kInverseAngstrom, b.h, b.k, b.l, b.gLength,
                              kInverseAngstrom);
        // snprintf returns the length the full text needs, so the angle is appended only if the
        // first part fitted. Without a crystal or a finite angle the report names just the two
        // reflections.
        if (hasAngle && std::isfinite(angle) && n > 0 && size_t(n) < sizeof text)
            std::snprintf(text + n, sizeof text - size_t(n), " is %.2f degrees", angle);
        showInfo(text);
    }
}

void TRecipLattice::editProperties()
{
    // A table being computed cannot be edited (the dialogs would rebuild it).
    if (computing)
        return;
    // The pattern may be deleted while the dialog is open. This copy keeps the flag itself
    // readable, and no member may be touched afterwards before it is checked.
    std::shared_ptr<bool> token = alive;
    if (DiffractionViews* views = diffractionViews())
        views->editPatternOptions(*this, window);
    if (*token)
        repaint(*this);
}

void TRecipLattice::editReciprocalLatticeSettings()
{
    if (computing)
        return;
    std::shared_ptr<bool> token = alive;
    if (DiffractionViews* views = diffractionViews())
        views->editReciprocalLatticeSettings(*this, window, true);
    if (*token)
        repaint(*this);
}
