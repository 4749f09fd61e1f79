// The OpenGL drawing of the atom measurements, over the OpenGL view of a
// crystal window: red cylinders between the picked atoms and the label in a
// colour that stands out on the window's background.

#include "model/annotations/measurements.h"

#include "core/drawing_gl.h"
#include "core/numeric.h"
#include "model/crystal/crystal_window_appearance.h"

#include <GL/gl.h>
#include <QString>
#include <cmath>

namespace {

constexpr float kMeasurementCylinderRadius = 0.1f;

// The crystal window the measurement is drawn in, when it shows OpenGL:
// the window as the objects' owner and its link.
struct GLCrystalWindow {
    TObjectOwner* owner = nullptr;
    CrystalWindowLink* link = nullptr;
    explicit operator bool() const { return link != nullptr; }
};

GLCrystalWindow glCrystalWindow(TObjectOwner* owner)
{
    CrystalWindowLink* link = crystalWindowLinkOf(owner);
    if (!link || !link->hasOpenGLView())
        return {};
    return {owner, link};
}

// Green on black, black on white and on light custom colours, else white.
ColorRGB glLabelColour(TObjectOwner* window)
{
    if (crystalWindowBackgroundKind(window) == kBlackBackgroundKind)
        return kGreenColor;
    return crystalWindowLabelColor(window);
}

// The atom's scene position (and, in rotated, its view position).
Vector3 scenePosition(const GLCrystalWindow& window, const DisplayAtom& atom, Vector3& rotated)
{
    Vector3 point(atom.atom.x, atom.atom.y, atom.atom.z);
    window.owner->projectPointInView(rotated, point);
    return point;
}

void drawGLLabel(const GLCrystalWindow& window, const DoublePoint& anchor, const QString& text)
{
    const DoublePoint at = window.link->mapToGLWindow(anchor);
    const ColorRGB colour = glLabelColour(window.owner);
    glColor3f(colour.red / 65535.0f, colour.green / 65535.0f, colour.blue / 65535.0f);
    window.link->renderGLText(int(at.x), int(at.y), text);
}

} // namespace

void TLineMeasurement::drawGL()
{
    const GLCrystalWindow w = glCrystalWindow(window);
    if (!w || !firstSet || !secondSet)
        return;
    Vector3 r1, r2;
    const Vector3 p1 = scenePosition(w, firstAtom, r1);
    const Vector3 p2 = scenePosition(w, secondAtom, r2);
    drawCylinderGL(p1, p2, kMeasurementCylinderRadius, kRedColor);
    const float dx = float(r1.x) - float(r2.x), dy = float(r1.y) - float(r2.y);
    projectedDistance = std::sqrt(dx * dx + dy * dy);
    const QString text = QString::asprintf("%.3f \u00c5 (Proj: %.3f \u00c5)", distance, projectedDistance);
    drawGLLabel(w, DoublePoint{(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5}, text);
}

void TAngleMeasurement::drawGL()
{
    const GLCrystalWindow w = glCrystalWindow(window);
    if (!w || !firstSet)
        return;
    const DisplayAtom* atoms[3] = {&firstAtom, &secondAtom, &thirdAtom};
    const bool set[3] = {firstSet, secondSet, thirdSet};
    Vector3 scene[3];
    int count = 0;
    for (int i = 0; i < 3 && set[i]; ++i) {
        Vector3 rotated;
        scene[i] = scenePosition(w, *atoms[i], rotated);
        count = i + 1;
    }
    for (int i = 1; i < count; ++i)
        drawCylinderGL(scene[i - 1], scene[i], kMeasurementCylinderRadius, kRedColor);
    if (count < 3)
        return;
    char text[256];
    std::snprintf(text, sizeof text, "%.2fdeg", angle);
    const DoublePoint at{scene[0].x / 2 + scene[1].x / 4 + scene[2].x / 4,
                         scene[0].y / 2 + scene[1].y / 4 + scene[2].y / 4};
    drawGLLabel(w, at, QString::fromLatin1(text));
}

void TPlaneMeasurement::drawGL()
{
    const GLCrystalWindow w = glCrystalWindow(window);
    if (!w || !firstSet || !secondSet)
        return;
    Vector3 r1, r2;
    const Vector3 p1 = scenePosition(w, firstAtom, r1);
    const Vector3 p2 = scenePosition(w, secondAtom, r2);
    drawCylinderGL(p1, p2, kMeasurementCylinderRadius, kRedColor);
    drawGLLabel(w, DoublePoint{(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5}, labelText());
}
