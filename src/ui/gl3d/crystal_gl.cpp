// OpenGL drawing of a crystal (fixed-function pipeline, GLU quadrics; the
// atoms of a widget whose context can instance as one draw, atom_spheres_gl.h):
// lit spheres with labels, bonds in the colours of their two
// atoms, the wire frame, coordination polyhedra, the (hkl) plane, the cell
// outline, the origin axes and the zone-axis label. Everything is drawn in
// angstroms of the view frame, relative to the centre of the shown block.

#include "ui/gl3d/crystal_gl.h"

#include <QFont>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/drawing_gl.h"
#include "core/numeric.h"
#include "model/diffraction/recip_lattice.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_window_appearance.h"
#include "model/gl3d/bond_pairs.h"
#include "ui/gl3d/atom_spheres_gl.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/nano/coordination_shape.h"
#include "model/nano/geometry3d.h"
#include "model/nano/plane.h"

// Joins the symbol and the suffix. A null symbol counts as empty, and strnlen stops at the field
// length because the suffix array may be full and have no terminating zero.
QString atomLabelText(const AtomSite& atom)
{
    QString text = QString::fromLatin1(atom.symbol ? atom.symbol : "");
    const size_t n = strnlen(atom.labelSuffix, kLabelSuffixLength);
    if (n > 0)
        text += QString::fromLatin1(atom.labelSuffix, static_cast<int>(n));
    return text;
}

// Untilted views give whole indices such as [1,0,0]; a tilt on either axis switches to two
// decimals and adds the angles and the start, as in "[1.00,0.04,0.00] rotX = 2.50, rotY = 0.00;
// starting at [1,0,0]".
QString zoneAxisLabelText(const Vector4& z, float rotX, float rotY, const Vector4& start)
{
    char text[256];
    if (rotX == 0.0f && rotY == 0.0f)
        std::snprintf(text, sizeof text, "[%d,%d,%d]", roundToInt(z.x), roundToInt(z.y), roundToInt(z.z));
    else
        std::snprintf(text, sizeof text, "[%.2f,%.2f,%.2f] rotX = %.2f, rotY = %.2f; starting at [%d,%d,%d]", z.x,
                      z.y, z.z, rotX, rotY, roundToInt(start.x), roundToInt(start.y), roundToInt(start.z));
    return QString::fromLatin1(text);
}

namespace {

// Cylinders shorter than this have no direction to turn along.
constexpr double kShortestCylinder = 1e-6;

// One GLU quadric for the length of one drawing routine, with the unit
// sphere and the unit cylinder compiled once into display lists, so that
// thousands of atoms and bonds do not each recompute the tessellation.
class QuadricScope
{
public:
    // Needs a current OpenGL context from here to the destructor, since the display lists are made
    // on first use and deleted at the end.
    explicit QuadricScope(SphereDetail sphereDetail = {}) : detail(sphereDetail)
    {
        quadric = newSmoothQuadric();
    }
    ~QuadricScope()
    {
        if (sphereList)
            glDeleteLists(sphereList, 1);
        if (cylinderList)
            glDeleteLists(cylinderList, 1);
        if (quadric)
            gluDeleteQuadric(quadric);
    }
    QuadricScope(const QuadricScope&) = delete;
    QuadricScope& operator=(const QuadricScope&) = delete;

    // Draws at the current origin and leaves its scale on the matrix, so the caller has to wrap it
    // in glPushMatrix and glPopMatrix.
    void sphere(double radius)
    {
        if (!quadric || !(radius > 0.0))
            return;
        if (!sphereList) {
            // glGenLists returns 0 on failure; the sphere is then tessellated directly at its real
            // radius, and the next call tries again.
            sphereList = glGenLists(1);
            if (sphereList) {
                glNewList(sphereList, GL_COMPILE);
                gluSphere(quadric, 1.0, detail.slices, detail.stacks);
                glEndList();
            }
        }
        if (sphereList) {
            glScaled(radius, radius, radius);
            glCallList(sphereList);
        } else {
            gluSphere(quadric, radius, detail.slices, detail.stacks);
        }
    }

    // A cylinder of radius rho from p to q in the current colour.
    void cylinder(const Vector3& p, const Vector3& q, double rho)
    {
        const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!quadric || !(length >= kShortestCylinder) || !std::isfinite(length) || !(rho > 0.0))
            return;
        if (!cylinderList) {
            cylinderList = glGenLists(1);
            if (cylinderList) {
                // The unit cylinder runs along z from 0 to 1, which is why the steps below turn z
                // onto the bond and scale z by the length.
                glNewList(cylinderList, GL_COMPILE);
                gluCylinder(quadric, 1.0, 1.0, 1.0, 10, 10);
                glEndList();
            }
        }
        glPushMatrix();
        glTranslated(p.x, p.y, p.z);
        constexpr double kDegrees = 180.0 / M_PI;
        // Calls apply to the points in reverse: z is first tilted about y by the polar angle, then
        // swung about z by the azimuth. From (0,0,0) to (0,2,0) both are 90 degrees, so z goes to
        // x and then to y.
        glRotated(std::atan2(dy, dx) * kDegrees, 0.0, 0.0, 1.0);
        // Rounding can push the ratio just past 1, where acos gives NaN; the clamp prevents that.
        glRotated(std::acos(std::clamp(dz / length, -1.0, 1.0)) * kDegrees, 0.0, 1.0, 0.0);
        if (cylinderList) {
            glScaled(rho, rho, length);
            glCallList(cylinderList);
        } else {
            gluCylinder(quadric, rho, rho, length, 10, 10);
        }
        glPopMatrix();
    }

private:
    SphereDetail detail;
    GLUquadric* quadric = nullptr;
    GLuint sphereList = 0;
    GLuint cylinderList = 0;
};

void setColor(const ColorRGB& c, double factor = 1.0)
{
    glColor3d(c.red * factor / 65535.0, c.green * factor / 65535.0, c.blue * factor / 65535.0);
}

// The material setting stays in force after the call: atoms set it to 0.6 and bonds to 0, and what
// is drawn later inherits it.
void setFrontSpecular(float r, float g, float b)
{
    const GLfloat specular[4] = {r, g, b, 1.0f};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
}

// Widget pixels (y down) of model points of the current frame. The
// matrices are read once per frame, as the crystal window's mapping would
// read them for each point.
class GLProjector
{
public:
    // Takes a snapshot of the matrices, so it has to be made after the frame's view is set and
    // while the context is current.
    explicit GLProjector(QWidget* widget) : widget(widget)
    {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The widget's size replaces the OpenGL one so that results are in widget pixels. A 400 by
        // 300 widget at pixel ratio 2 has an 800 by 600 viewport, yet labels are placed within 400
        // by 300.
        if (widget) {
            viewport[2] = widget->width();
            viewport[3] = widget->height();
        }
    }
    QPointF map(double x, double y, double z = 0.0) const
    {
        const double h = widget ? widget->height() : viewport[3];
        double wx = 0.0, wy = 0.0, wz = 0.0;
        // OpenGL counts y upward, so wy = 50 in a height of 300 becomes 250. A point that cannot
        // be projected lands in the bottom left corner.
        if (!projectPoint(x, y, z, modelView, projection, viewport, &wx, &wy, &wz))
            return QPointF(0.0, h);
        return QPointF(wx, h - wy);
    }
    double modelView[16] = {};
    double projection[16] = {};
    int viewport[4] = {};

private:
    QWidget* widget;
};

// A null list gives an empty result and null entries are left out, so callers can dereference what
// they get. The pointers still belong to the rule list.
std::vector<const BondRule*> listRules(TLinkedList<BondRule>* rules)
{
    std::vector<const BondRule*> list;
    if (rules)
        for (int r = 0; r < rules->count; ++r)
            if (const BondRule* rule = rules->at(r))
                list.push_back(rule);
    return list;
}

bool isShownState(int state)
{
    return state != kAtomHidden && state != kAtomRemoved;
}

} // namespace

// --- the whole view -----------------------------------------------------------------------------------

void TCrystal::drawGL(QWidget* glWidget)
{
    if (latticeView == 0 || latticeView == 2)
        drawAtomsGL(glWidget);
    drawAnnotationsGL(glWidget);
    if (latticeView == 1 || latticeView == 2) {
        // The pattern has no OpenGL drawing; it is made here so that it is
        // there when the view returns to 2-D or a command reads it.
        if (!reciprocalLattice) {
            reciprocalLattice = new TRecipLattice(this, kSADPattern);
            reciprocalLattice->setWindow(window);
        }
        reciprocalLattice->drawGL();
    }
    if (drawZoneAxis)
        drawZoneAxisLabelGL(glWidget);
    glFlush();
}

// Draws the shown block and sets two members on the way, pixelsPerAngstrom and glViewCenter, that
// the axis and bond routines read; they have to be filled before those routines are called further
// down.
void TCrystal::drawAtomsGL(QWidget* glWidget)
{
    glDisable(GL_BLEND);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setFrontSpecular(0.6f, 0.6f, 0.6f);

    GLdouble projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    const int width = glWidget ? glWidget->width() : viewWidth;
    // Clip space is 2 units wide, hence the half: a projection term of 0.1, a scale of 1 and a
    // width of 400 give 20 pixels per angstrom. Only the first diagonal terms are read, so this
    // holds for a matrix without rotation.
    pixelsPerAngstrom = static_cast<float>(projection[0] * modelView[0] * width / 2.0);

    QFont labelFont;
    // At 20 pixels per angstrom and a radius scale of 0.5 this is 7.5, cut to 7. Below 1 the
    // default font size stays, as Qt accepts no pixel size of 0.
    const int labelPixels = static_cast<int>(radiusScale * 0.75f * pixelsPerAngstrom);
    if (labelPixels >= 1)
        labelFont.setPixelSize(labelPixels);

    // The view centre: a fractional zero goes to -C.
    Vector4 origin(0.0, 0.0, 0.0, 0.0);
    fractionalToViewInPlace(origin);
    glViewCenter = Vector3(-origin.x, -origin.y, -origin.z);
    const Vector3 C = glViewCenter;

    // Labels are placed through the crystal window's view of this widget.
    const bool labels = drawLabels && glWidget && crystalWindowOf(window);
    const GLProjector projector(glWidget);

    // Deciding this once spares the per-atom distance when no hiding is asked for, and keeps a
    // null plane from being dereferenced.
    const bool planeTest = showPlane && (hideAtomsInside || hideAtomsOutside) && plane;
    auto hiddenByPlane = [&](const DisplayAtom& d) {
        if (!planeTest)
            return false;
        // The tolerance of 1e-4 keeps atoms lying on the plane in view. A distance of -0.5 is
        // hidden by hideAtomsInside and 0.5 by hideAtomsOutside; with both set, just the atoms on
        // the plane remain.
        const float s = static_cast<float>(signedDistanceToPlane(Vector3(d.atom.x, d.atom.y, d.atom.z), *plane));
        return (hideAtomsInside && s < -1e-4f) || (hideAtomsOutside && s > 1e-4f);
    };
    auto drawPolyhedra = [&](bool withPlaneTest) {
        for (int i = 0; i < displayCount && displayAtoms; ++i) {
            DisplayAtom& d = displayAtoms[i];
            TCoordinationShape* polyhedron = d.atom.shape;
            if (!polyhedron || !polyhedron->shown)
                continue;
            if (withPlaneTest && hiddenByPlane(d))
                continue;
            polyhedron->setCenter(static_cast<float>(d.atom.x), static_cast<float>(d.atom.y),
                                  static_cast<float>(d.atom.z));
            polyhedron->drawGL();
        }
    };

    if (displayStyle == 0 || displayStyle == 2) {
        // Indexed by the selection test, so false gives 0.8 and true the darker 0.4.
        const double shade[2] = {0.8, 0.4}; // drawn, selected
        auto* view = dynamic_cast<TOpenGLWidget*>(glWidget);
        AtomSpheresGL* instanced = view && view->atomSpheres().available() ? &view->atomSpheres() : nullptr;
        int shown = 0;
        // Counted before the plane test, so it is an upper bound for the reserve and also sets one
        // sphere detail for the whole frame.
        for (int i = 0; i < displayCount && displayAtoms; ++i)
            shown += isShownState(displayAtoms[i].state);
        const SphereDetail detail = sphereDetailForAtomCount(shown);
        if (instanced) {
            std::vector<SphereInstance>& frame = instanced->frame;
            frame.clear();
            frame.reserve(size_t(shown));
            for (int i = 0; i < displayCount && displayAtoms; ++i) {
                const DisplayAtom& d = displayAtoms[i];
                if (!isShownState(d.state) || hiddenByPlane(d))
                    continue;
                // Maps 16-bit channels to bytes: 65535 becomes 204 when drawn normally and 102
                // when selected.
                const double factor = shade[d.state == kAtomSelected] / 65535.0 * 255.0;
                const ColorRGB& c = d.atom.color;
                auto channel = [factor](float v) {
                    return static_cast<quint8>(std::clamp(roundToInt(v * factor), 0, 255));
                };
                frame.push_back({static_cast<float>(d.viewX - C.x), static_cast<float>(d.viewY - C.y),
                                 static_cast<float>(d.viewZ - C.z), static_cast<float>(radiusScale * d.atom.radius),
                                 {channel(c.red), channel(c.green), channel(c.blue), 255}});
            }
            instanced->draw(frame, detail);
        } else {
            QuadricScope quadric(detail);
            for (int i = 0; i < displayCount && displayAtoms; ++i) {
                const DisplayAtom& d = displayAtoms[i];
                if (!isShownState(d.state) || hiddenByPlane(d))
                    continue;
                // sphere leaves its scale on the matrix, so each atom gets its own push and pop.
                glPushMatrix();
                glTranslatef(static_cast<float>(d.viewX - C.x), static_cast<float>(d.viewY - C.y),
                             static_cast<float>(d.viewZ - C.z));
                setColor(d.atom.color, shade[d.state == kAtomSelected]);
                quadric.sphere(radiusScale * d.atom.radius);
                glPopMatrix();
            }
        }
        for (int i = 0; labels && i < displayCount && displayAtoms; ++i) {
            const DisplayAtom& d = displayAtoms[i];
            if (!isShownState(d.state) || hiddenByPlane(d))
                continue;
            const QString text = atomLabelText(d.atom);
            const QPointF p = projector.map(d.viewX - C.x, d.viewY - C.y, 0.0);
            glColor3f(0.0f, 0.0f, 0.0f);
            TOpenGLWidget::renderTextWithFont(glWidget, static_cast<int>(p.x() + 2), static_cast<int>(p.y() + 2),
                                              text, labelFont);
            glColor3f(1.0f, 1.0f, 1.0f);
            TOpenGLWidget::renderTextWithFont(glWidget, static_cast<int>(p.x()), static_cast<int>(p.y()), text,
                                              labelFont);
        }
        if (showBonds)
            drawBondsGL();
        if (showPolyhedra)
            drawPolyhedra(displayStyle == 2);
    } else if (displayStyle == 1) {
        drawWireframeGL();
        if (showPolyhedra)
            drawPolyhedra(false);
    }

    // The translucent plane is blended over what is already in the frame, so it has to come after
    // the atoms, bonds and polyhedra.
    if (showPlane)
        drawPlaneGL();
    if (drawUnitCellOutline)
        drawCellOutlineGL();
    if (drawOrigin)
        drawOriginAxesGL(glWidget);
}

// --- bonds ---------------------------------------------------------------------------------------------

void TCrystal::drawBallAndStickBondsGL()
{
    drawBondCylindersGL(false);
}

void TCrystal::drawWireframeGL()
{
    drawBondCylindersGL(true);
}

void TCrystal::drawBondCylindersGL(bool wireframe)
{
    // Runs before listRules so that rules it creates are in the list collected next.
    createDefaultBondRules();
    const std::vector<const BondRule*> rules = listRules(bondRules);
    if (rules.empty() || !displayAtoms)
        return;
    setFrontSpecular(0.0f, 0.0f, 0.0f);
    QuadricScope quadric;
    // Cylinders are worked out relative to glViewCenter, which drawAtomsGL sets; a stale centre
    // would shift bonds against the atoms.
    for (const BondCylinder& c : bondCylinders(displayAtoms, displayCount, rules, radiusScale, glViewCenter, wireframe)) {
        setColor(c.color);
        quadric.cylinder(c.from, c.to, c.radius);
    }
}

// --- plane, outline, axes, zone label -------------------------------------------------------------------

void TCrystal::drawPlaneGL()
{
    const int count = std::clamp<int>(planeVertexCount, 0, 12);
    if (count < 3)
        return;
    float p[12][3];
    for (int i = 0; i < count; ++i) {
        Vector4 v(planeVertices[i].x, planeVertices[i].y, planeVertices[i].z, 0.0);
        fractionalToViewInPlace(v);
        p[i][0] = static_cast<float>(v.x);
        p[i][1] = static_cast<float>(v.y);
        p[i][2] = static_cast<float>(v.z);
    }

    // p x + q y + r z = 1 through the first three points (Cramer's rule).
    const float(&a)[3] = p[0];
    const float(&b)[3] = p[1];
    const float(&c)[3] = p[2];
    auto det3 = [](const float r0[3], const float r1[3], const float r2[3]) {
        return r0[0] * (r1[1] * r2[2] - r1[2] * r2[1]) - r0[1] * (r1[0] * r2[2] - r1[2] * r2[0])
               + r0[2] * (r1[0] * r2[1] - r1[1] * r2[0]);
    };
    // The determinant is zero if the plane passes through the view origin or the three points are
    // in line; the equation then has no single solution and a zero vector is stored instead.
    const float det = det3(a, b, c);
    if (det == 0.0f) {
        screenPlane = Vector3(0.0, 0.0, 0.0);
    } else {
        float m0[3][3], m1[3][3], m2[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                m0[r][k] = m1[r][k] = m2[r][k] = p[r][k];
            }
        // Each matrix gets ones in one column. For (2,0,0), (0,4,0) and (0,0,5) the determinant is
        // 40 and the three others 20, 10 and 8, giving (0.5, 0.25, 0.2), the inverse intercepts.
        for (int r = 0; r < 3; ++r) {
            m0[r][0] = 1.0f;
            m1[r][1] = 1.0f;
            m2[r][2] = 1.0f;
        }
        screenPlane = Vector3(det3(m0[0], m0[1], m0[2]) / det, det3(m1[0], m1[1], m1[2]) / det,
                              det3(m2[0], m2[1], m2[2]) / det);
    }

    // The cross product of two successive edges gives a normal whose sign follows the vertex
    // order; vertices in line give zero length, and the division is skipped.
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0f)
        for (float& x : n)
            x /= length;

    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(planeColor.red / 65535.0f, planeColor.green / 65535.0f, planeColor.blue / 65535.0f, planeOpacity);
    // Wound to face the viewer (+z), so back-face culling keeps it.
    glBegin(GL_POLYGON);
    // A normal pointing away from the viewer is negated and the vertices are sent backwards; the
    // two have to change together, or lighting and facing would disagree.
    if (n[2] < 0.0f) {
        glNormal3f(-n[0], -n[1], -n[2]);
        for (int i = count - 1; i >= 0; --i)
            glVertex3fv(p[i]);
    } else {
        glNormal3fv(n);
        for (int i = 0; i < count; ++i)
            glVertex3fv(p[i]);
    }
    glEnd();
    glDisable(GL_BLEND);
}

void TCrystal::drawCellOutlineGL()
{
    const double na = numCellsA, nb = numCellsB, nc = numCellsC;
    // Fractions count in cells, so a block of 2 by 1 by 1 has its far corner at K(2, 1, 1).
    auto K = [this](double u, double v, double w) {
        Vector4 f(u, v, w, 0.0);
        fractionalToViewInPlace(f);
        return Vector3(f.x, f.y, f.z);
    };
    const Vector3 corners[12][2] = {
        {K(0, 0, 0), K(na, 0, 0)},   {K(na, 0, 0), K(na, 0, nc)},   {K(na, 0, nc), K(0, 0, nc)},
        {K(0, 0, nc), K(0, 0, 0)},   {K(0, nb, 0), K(na, nb, 0)},   {K(na, nb, 0), K(na, nb, nc)},
        {K(na, nb, nc), K(0, nb, nc)}, {K(0, nb, nc), K(0, nb, 0)}, {K(0, 0, 0), K(0, nb, 0)},
        {K(na, 0, 0), K(na, nb, 0)}, {K(0, 0, nc), K(0, nb, nc)},   {K(na, 0, nc), K(na, nb, nc)},
    };
    glColor3f(0.0f, 1.0f, 1.0f);
    QuadricScope quadric;
    for (const auto& edge : corners)
        quadric.cylinder(edge[0], edge[1], 0.025);
}

void TCrystal::drawOriginAxesGL(QWidget* glWidget)
{
    QFont font;
    // Letters are half an angstrom high, so 10 pixels at 20 pixels per angstrom.
    const int pixels = static_cast<int>(pixelsPerAngstrom * 0.5f);
    if (pixels >= 1)
        font.setPixelSize(pixels);
    auto K = [this](double u, double v, double w) {
        Vector4 f(u, v, w, 0.0);
        fractionalToViewInPlace(f);
        return Vector3(f.x, f.y, f.z);
    };
    const Vector3 O = K(0, 0, 0);
    {
        glColor3f(1.0f, 1.0f, 0.0f);
        QuadricScope quadric;
        // The bars follow the cell vectors, which need not be at right angles, and cover 0.3 of
        // one cell: 3 angstroms for a 10 angstrom edge.
        quadric.cylinder(O, K(0.3, 0, 0), 0.1);
        quadric.cylinder(O, K(0, 0.3, 0), 0.1);
        quadric.cylinder(O, K(0, 0, 0.3), 0.1);
    }
    glColor3f(1.0f, 0.0f, 0.0f);
    if (!glWidget || !crystalWindowOf(window))
        return;
    const GLProjector projector(glWidget);
    const struct {
        const char* letter;
        Vector3 at;
    } labels[3] = {{"A", K(0.31, 0, 0)}, {"B", K(0, 0.31, 0)}, {"C", K(0, 0, 0.31)}};
    for (const auto& label : labels) {
        const QPointF p = projector.map(label.at.x, label.at.y, 0.0);
        TOpenGLWidget::renderTextWithFont(glWidget, static_cast<int>(p.x()), static_cast<int>(p.y()),
                                          QString::fromLatin1(label.letter), font);
    }
}

void TCrystal::drawZoneAxisLabelGL(QWidget* glWidget)
{
    // The label colour is read from the crystal window, so without one there is nothing to draw
    // with.
    if (!glWidget || !crystalWindowOf(window))
        return;
    Vector4 z;
    currentZoneAxis(z);
    setColor(crystalWindowLabelColor(window));
    TOpenGLWidget::renderText(glWidget, 10, 20,
                              zoneAxisLabelText(z, rotationAngleX, rotationAngleY, startZoneAxis));
}
