#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <QMouseEvent>

#include "core/object_owner.h"
#include "model/nano/shape.h"
#include "shape_paint_support.h"

namespace {

const double kPhi = (1.0 + std::sqrt(5.0)) / 2.0;

std::vector<Vector3> cyclic(const std::vector<Vector3>& seeds)
{
    std::vector<Vector3> out;
    for (const Vector3& s : seeds) {
        out.push_back(s);
        out.push_back(Vector3(s.z, s.x, s.y));
        out.push_back(Vector3(s.y, s.z, s.x));
    }
    return out;
}

std::vector<Vector3> signs(double a, double b, double c)
{
    std::vector<Vector3> out;
    for (double sa : {1.0, -1.0})
        for (double sb : {1.0, -1.0})
            for (double sc : {1.0, -1.0}) {
                const Vector3 v(sa * a, sb * b, sc * c);
                bool known = false;
                for (const Vector3& o : out)
                    known = known || o == v;
                if (!known)
                    out.push_back(v);
            }
    return out;
}

std::vector<Vector3> cube() { return signs(1, 1, 1); }
std::vector<Vector3> octahedron() { return cyclic({{1, 0, 0}, {-1, 0, 0}}); }
std::vector<Vector3> tetrahedron() { return {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}; }
std::vector<Vector3> icosahedron() { return cyclic(signs(0, 1, kPhi)); }
std::vector<Vector3> dodecahedron()
{
    std::vector<Vector3> v = cube();
    for (const Vector3& p : cyclic(signs(0, 1 / kPhi, kPhi)))
        v.push_back(p);
    return v;
}
std::vector<Vector3> cuboctahedron() { return cyclic(signs(1, 1, 0)); }
std::vector<Vector3> heptagonalPrism()
{
    std::vector<Vector3> v;
    for (int k = 0; k < 7; ++k)
        for (double z : {1.0, -1.0})
            v.push_back(Vector3(2 * std::cos(2 * M_PI * k / 7), 2 * std::sin(2 * M_PI * k / 7), z));
    return v;
}

void fill(TShape& shape, const std::vector<Vector3>& vertices)
{
    for (const Vector3& v : vertices)
        shape.addVertex(v);
}

// Number of faces by corner count, checking every face on the way: corners
// counterclockwise seen from outside, on the face's plane, the normal pointing
// away from the origin and the point the foot of the perpendicular.
std::map<int, int> checkedFaces(TShape& shape)
{
    std::map<int, int> counts;
    for (int i = 0; i < shape.faces.count; ++i) {
        TPlane* face = shape.faces.at(i);
        const int n = face->cornerCount();
        ++counts[n];
        const Vector3 normal = toVector3(face->normal);
        EXPECT_NEAR(vectorLength(normal), 1.0, 1e-9);
        const double distance = vectorLength(face->pointOnPlane);
        EXPECT_GT(distance, 0.0);
        EXPECT_NEAR(dot(face->pointOnPlane, normal), distance, 1e-6);
        EXPECT_NEAR(face->d, -distance, 1e-6);
        for (int c = 0; c < n; ++c) {
            const Vector3 a = *face->cornerAt(c), b = *face->cornerAt((c + 1) % n),
                          e = *face->cornerAt((c + 2) % n);
            EXPECT_NEAR(dot(a, normal), distance, 1e-5);
            EXPECT_GT(dot(cross(b - a, e - b), normal), 0.0) << "face " << i << " corner " << c;
        }
        const std::map<int, ColorRGB> colors{{3, kRedColor}, {4, kGreenColor}, {5, kBlueColor}};
        EXPECT_EQ(face->color, colors.at(n));
        EXPECT_FALSE(face->equationValid);
    }
    return counts;
}

class Host : public TObjectOwner
{
public:
    Host() { widget.resize(200, 100); }
    QWidget* ownerWidget() override { return &widget; }
    double viewScale() const override { return 1.0; }
    void repaintView() override {}
    QWidget widget;
};

} // namespace

TEST(ShapeFaceFinder, ClassicSolids)
{
    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        std::map<int, int> faces; // corner count -> number of faces
    } cases[] = {
        {"cube", cube(), {{4, 6}}},
        {"icosahedron", icosahedron(), {{3, 20}}},
        {"dodecahedron", dodecahedron(), {{5, 12}}},
        {"cuboctahedron", cuboctahedron(), {{3, 8}, {4, 6}}},
        // The heptagons have 7 corners, which no face keeps.
        {"heptagonal prism", heptagonalPrism(), {{4, 7}}},
        // Neighbouring vertices 90 degrees or more apart: no faces.
        {"octahedron", octahedron(), {}},
        {"tetrahedron", tetrahedron(), {}},
        {"no vertices", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShape shape;
        fill(shape, c.vertices);
        shape.buildFaces();
        EXPECT_EQ(checkedFaces(shape), c.faces);
    }
}

TEST(Shape, DualsOfCubeAndIcosahedron)
{
    TShape cubeShape;
    fill(cubeShape, cube());
    cubeShape.opacity = 0.5f;
    std::unique_ptr<TShape> octa(cubeShape.createDual());
    ASSERT_EQ(octa->vertices.count, 6);
    EXPECT_EQ(octa->opacity, 0.5f);
    EXPECT_EQ(octa->faces.count, 0); // a regular octahedron gets no faces
    for (int i = 0; i < 6; ++i) {
        const Vector3 p = toVector3(octa->vertices.at(i)->position);
        EXPECT_NEAR(vectorLength(p), std::sqrt(3.0), 1e-6);
        EXPECT_EQ((std::fabs(p.x) > 1) + (std::fabs(p.y) > 1) + (std::fabs(p.z) > 1), 1); // on an axis
        EXPECT_EQ(octa->vertices.at(i)->index, i);
    }

    TShape ico;
    fill(ico, icosahedron());
    std::unique_ptr<TShape> dodeca(ico.createDual());
    ASSERT_EQ(dodeca->vertices.count, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(vectorLength(toVector3(dodeca->vertices.at(i)->position)), std::sqrt(1 + kPhi * kPhi), 1e-5);
        EXPECT_EQ(dodeca->vertices.at(i)->flag, 1);
    }
    EXPECT_EQ(checkedFaces(*dodeca), (std::map<int, int>{{5, 12}}));
    EXPECT_EQ(ico.dual, nullptr);
}

TEST(Shape, PointInsideAtTheSurfaceMargin)
{
    // A cube with its faces at distance 1.
    TShape shape;
    for (const Vector3& v : cube())
        shape.addVertex(v);
    struct Case {
        Vector3 point;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, true},       {{1.0005, 0, 0}, true}, {{1.002, 0, 0}, false},
        {{0, -1.0009, 0.5}, true}, {{0.3, 0.2, -1.0011}, false}, {{0.99, 0.99, 0.99}, true},
        {{1.0005, 1.0005, 0}, true}, {{1.0, 1.0, 1.01}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape.contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(Shape, VerticesFromFacesAndCopies)
{
    TShape source;
    fill(source, cube());
    source.buildFaces();

    // A shape given only the faces makes its eight corners once each.
    TShape facesOnly;
    for (int i = 0; i < source.faces.count; ++i)
        facesOnly.faces.append(new TPlane(*source.faces.at(i)));
    facesOnly.setVertexFlags(3);
    ASSERT_EQ(facesOnly.vertices.count, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(facesOnly.vertices.at(i)->index, i);
        EXPECT_EQ(facesOnly.vertices.at(i)->flag, 3);
    }

    // Copies renumber the vertices and keep positions and flags.
    TShape sparse;
    for (int i = 0; i < 3; ++i) {
        auto* v = new ShapeVertex{Vector4(i, 2 * i, 1, 0), 5 + 2 * i, 7};
        sparse.vertices.append(v);
    }
    sparse.setCenter(4, 5, 6);
    sparse.dual = &source;
    TShape copy(sparse);
    ASSERT_EQ(copy.vertices.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.vertices.at(i)->index, i);
        EXPECT_EQ(copy.vertices.at(i)->flag, 7);
        EXPECT_EQ(copy.vertices.at(i)->position, Vector4(i, 2 * i, 1, 0));
    }
    EXPECT_EQ(copy.displayMatrix[0][3], 0.0);
    EXPECT_EQ(copy.dual, nullptr);
    EXPECT_EQ(copy.owner, nullptr);
}

TEST(Shape, MovingAndTurning)
{
    TShape shape;
    shape.setCenter(100, 50, 0);
    shape.moveBy(10, 10);
    EXPECT_EQ(shape.displayMatrix[0][3], 110);
    EXPECT_EQ(shape.displayMatrix[1][3], 40);

    Matrix4 before;
    copyMatrix4(before, shape.displayMatrix);
    shape.rotateByDrag(0, 0, false);
    shape.rotateByDrag(5, 5, true);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(shape.displayMatrix[i][j], before[i][j]);

    // 10 pixels across: one degree about y; the display matrix holds the
    // transpose of the turn and keeps the translation.
    shape.rotateByDrag(10, 0, false);
    const double s = std::sin(M_PI / 180), c = std::cos(M_PI / 180);
    EXPECT_NEAR(shape.rotationMatrix[0][2], -s, 1e-7);
    EXPECT_NEAR(shape.displayMatrix[0][2], s, 1e-7);
    EXPECT_NEAR(shape.displayMatrix[2][0], -s, 1e-7);
    EXPECT_NEAR(shape.displayMatrix[0][0], c, 1e-7);
    EXPECT_EQ(shape.displayMatrix[0][3], 110);
    EXPECT_EQ(shape.displayMatrix[1][3], 40);

    // Drags with the pointer or hand tool move it; other tools are not its business.
    shape.setCenter(0, 0, 0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(27, 24), QPointF(27, 24), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(shape.mouseMove(&move, 1));
    shape.mousePress(&press, 0);
    EXPECT_TRUE(shape.mouseMove(&move, 18));
    EXPECT_EQ(shape.displayMatrix[0][3], 7);
    EXPECT_EQ(shape.displayMatrix[1][3], -4);
}

TEST(Shape, DrawsFacesTurnedTowardsTheViewer)
{
    Host host;
    TShape shape;
    fill(shape, cube());
    shape.setWindow(&host);
    shape.setScale(20);
    shape.setCenter(100, 50, 0);

    const QImage image = paintedWithoutPen(shape, 200, 100, Qt::black);

    // The reference depth is the translation's z (0): the four side faces
    // (centroid z 0) and the front face are drawn, the back face is not.
    int visible = 0;
    for (int i = 0; i < shape.faces.count; ++i) {
        TPlane* face = shape.faces.at(i);
        visible += face->visible;
        EXPECT_EQ(face->visible, face->centroid().z > -0.5);
    }
    EXPECT_EQ(visible, 5);
    EXPECT_EQ(image.pixelColor(90, 40), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(0, 0, 0));
}

// Each face's label stands out from what lies under it: white on a dark
// face, black where a face seen edge on puts its label on a light backdrop.
TEST(Shape, FaceLabelsContrastWithWhatLiesUnderThem)
{
    Host host;
    TShape shape;
    fill(shape, cube());
    shape.setWindow(&host);
    shape.setScale(40);
    shape.setCenter(100, 100, 0);
    TLinkedList<TPlane>& faces = shape.faceList();
    ASSERT_EQ(faces.count, 6);
    for (int i = 0; i < faces.count; ++i)
        faces.at(i)->color = ColorRGB{0.55f, 0.0f, 0.0f};

    const QColor grey(0xd3, 0xd3, 0xd3);
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(grey);
    QPainter painter(&image);
    painter.setBackground(grey);
    painter.setPen(Qt::black);
    shape.draw(&painter);
    painter.end();

    // The darkest and the lightest pixel of a region.
    auto range = [&](QRect region) {
        int dark = 255, light = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x) {
                const int g = qGray(image.pixel(x, y));
                dark = std::min(dark, g);
                light = std::max(light, g);
            }
        return std::pair{dark, light};
    };
    // The face seen edge on at the right: its label, from (140, 100) on,
    // lies on the grey beyond the cube's front face (60 to 140).
    const auto [edgeDark, edgeLight] = range(QRect(143, 84, 30, 16));
    EXPECT_LT(edgeDark, 100) << "no dark text on the grey";
    EXPECT_LE(edgeLight, qGray(grey.rgb()) + 2) << "light text on the grey";
    // The front face's label, from its centre on, lies on the dark red face.
    const auto [faceDark, faceLight] = range(QRect(102, 84, 20, 14));
    EXPECT_GT(faceLight, 200) << "no light text on the face";
}
