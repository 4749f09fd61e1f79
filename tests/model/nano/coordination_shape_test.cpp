/*
 * Checks how a polyhedron gets its triangular faces from its vertices, and how it is copied,
 * painted and lit. Vertices go in first, then four or six of them are turned into triangles whose
 * corners are compared in stored order. The painting tests render into a small image and read
 * single pixels, since the colour at a known point shows which faces were filled and how brightly.
 * Lighting comes from a callback that answers for one window, picked through a pointer the test
 * changes between paintings.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "core/object_owner.h"
#include "model/crystal/crystal_object.h"
#include "model/nano/coordination_shape.h"
#include "shape_paint_support.h"

namespace {

// Keeps the plane's own corner order, so a comparison also catches a face that starts at another
// corner or runs the other way round.
std::vector<Vector3> faceCorners(TCoordinationShape& shape, int face)
{
    std::vector<Vector3> out;
    TPlane* plane = shape.faces.at(face);
    for (int i = 0; i < plane->cornerCount(); ++i)
        out.push_back(*plane->cornerAt(i));
    return out;
}

void expectCorners(const std::vector<Vector3>& actual, const std::vector<Vector3>& expected)
{
    // A size mismatch leaves this helper at once, which keeps expected[i] in range; the calling
    // test still goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(actual[i] == expected[i])
            << i << ": " << actual[i].x << " " << actual[i].y << " " << actual[i].z;
}

class Host : public TObjectOwner
{
public:
    QWidget* ownerWidget() override { return nullptr; }
    double viewScale() const override { return 1.0; }
    void repaintView() override {}
};

Host* gLitWindow = nullptr;

bool lightFromAbove(TObjectOwner* window, Vector3& light)
{
    if (window != gLitWindow)
        return false;
    light = Vector3(0, 0, 5);
    return true;
}

} // namespace

TEST(CoordinationShape, TetrahedralSiteFaces)
{
    const Vector3 a(0.1, 0.1, 0.1), b(0.1, -0.1, -0.1), c(-0.1, 0.1, -0.1), d(-0.1, -0.1, 0.1);
    TCoordinationShape shape;
    for (const Vector3& v : {a, b, c, d})
        shape.addVertex(v);
    shape.buildFaces();
    ASSERT_EQ(shape.faces.count, 4);
    expectCorners(faceCorners(shape, 0), {a, b, c});
    expectCorners(faceCorners(shape, 1), {a, c, d});
    expectCorners(faceCorners(shape, 2), {a, d, b});
    expectCorners(faceCorners(shape, 3), {b, c, d});

    // Building again replaces the faces.
    shape.buildFaces();
    EXPECT_EQ(shape.faces.count, 4);

    // Five vertices count as built yet give no faces, so facesBuilt alone does not mean there is
    // something to draw.
    TCoordinationShape five;
    for (const Vector3& v : {a, b, c, d, Vector3(0, 0, 0.2)})
        five.addVertex(v);
    five.buildFaces();
    EXPECT_TRUE(five.facesBuilt);
    EXPECT_EQ(five.faces.count, 0);
}

TEST(CoordinationShape, OctahedralSiteFaces)
{
    const Vector3 px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    TCoordinationShape shape;
    for (const Vector3& v : {px, nx, py, ny, pz, nz})
        shape.addVertex(v);
    shape.buildFaces();
    ASSERT_EQ(shape.faces.count, 8);
    // Apex (1,0,0), ring (0,0,-1), (0,1,0), (0,0,1), (0,-1,0), base apex (-1,0,0).
    const Vector3 ring[4] = {nz, py, pz, ny};
    // Each pair of neighbouring ring corners makes one face with the apex and, four places later,
    // one with the opposite vertex. At r = 3 the index wraps to ring[0], so faces 3 and 7 both end
    // in ny, nz.
    for (int r = 0; r < 4; ++r) {
        expectCorners(faceCorners(shape, r), {px, ring[r], ring[(r + 1) % 4]});
        expectCorners(faceCorners(shape, 4 + r), {nx, ring[r], ring[(r + 1) % 4]});
    }

    // The apex: the first of exactly two short bonds, else the longest bond.
    struct Case {
        double lengths[6];
        // Index of the expected apex. In the last row three bonds are short, so the longest-bond
        // rule applies, and of the three at 2.1 the first, index 1, wins.
        int apex;
    } cases[] = {
        {{2.0, 2.0, 2.1, 2.1, 2.1, 2.1}, 0},
        {{2.1, 2.1, 2.1, 2.1, 2.0, 2.2}, 5},
        {{2.1, 2.1, 2.0, 2.1, 2.1, 2.0}, 2},
        {{2.0, 2.1, 2.0, 2.1, 2.0, 2.1}, 1},
    };
    const Vector3 directions[6] = {px, nx, py, ny, pz, nz};
    for (const Case& c : cases) {
        TCoordinationShape site;
        for (int i = 0; i < 6; ++i)
            site.addVertex(directions[i] * c.lengths[i]);
        site.buildFaces();
        ASSERT_EQ(site.faces.count, 8);
        EXPECT_TRUE(*site.faces.at(0)->cornerAt(0) == directions[c.apex] * c.lengths[c.apex]);
    }
}

TEST(CoordinationShape, CopiesAndStyle)
{
    TCoordinationShape source;
    for (const Vector3& v : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0),
                             Vector3(0, 0, 1), Vector3(0, 0, -1)})
        source.addVertex(v);
    source.buildFaces();
    source.color = kBlueColor;
    source.opacity = 0.6f;
    source.shown = false;
    source.ligandAtomicNumber = 8;
    source.setCentralAtom(14, "Si1");
    // A null label changes only the number: 26 replaces 14 while "Si1" stays.
    source.setCentralAtom(26, nullptr);
    EXPECT_STREQ(source.centralLabel, "Si1");
    source.setCenter(0.5f, 0.25f, 0.125f);

    TCoordinationShape copy(source);
    EXPECT_EQ(copy.vertices.count, 6);
    ASSERT_EQ(copy.faces.count, 8);
    for (int f = 0; f < 8; ++f)
        expectCorners(faceCorners(copy, f), faceCorners(source, f));
    EXPECT_TRUE(copy.facesBuilt);
    // The centre is not copied: the source sits at (0.5, 0.25, 0.125), the copy at the default.
    EXPECT_EQ(copy.center, Vector4());
    EXPECT_EQ(copy.color, kBlueColor);
    EXPECT_EQ(copy.opacity, 0.6f);
    EXPECT_FALSE(copy.shown);
    EXPECT_EQ(copy.centralAtomicNumber, 26);
    EXPECT_EQ(copy.ligandAtomicNumber, 8);
    EXPECT_STREQ(copy.centralLabel, "Si1");

    // A polyhedron given only faces rebuilds its six distinct vertices.
    TCoordinationShape facesOnly;
    // Eight triangles hold 24 corners and each vertex is shared by four of them, so merging equal
    // corners leaves 24 / 4 = 6.
    for (int f = 0; f < 8; ++f)
        facesOnly.faces.append(new TPlane(*source.faces.at(f)));
    EXPECT_EQ(facesOnly.vertexList().count, 6);

    TCoordinationShape styled;
    styled.copyStyle(source);
    EXPECT_EQ(styled.color, kBlueColor);
    EXPECT_EQ(styled.opacity, 0.6f);
    EXPECT_FALSE(styled.shown);
}

TEST(CoordinationShape, DrawsOnlyFacesTurnedTowardsTheViewer)
{
    // Without an owner the points are taken as screen pixels.
    TCoordinationShape shape;
    for (const Vector3& v : {Vector3(0, 0, 40), Vector3(0, 0, -40), Vector3(40, 0, 0),
                             Vector3(0, 40, 0), Vector3(-40, 0, 0), Vector3(0, -40, 0)})
        shape.addVertex(v);
    shape.setCenter(50, 50, 0);
    shape.color = kRedColor;
    // Painting has to come before the loop: the test does not call buildFaces itself, and the loop
    // reads the faces, normals and visible flags that are ready after this call.
    const QImage image = paintedWithoutPen(shape, 100, 100, Qt::black);

    int visible = 0;
    for (int f = 0; f < shape.faces.count; ++f) {
        TPlane* face = shape.faces.at(f);
        visible += face->visible;
        EXPECT_TRUE(face->equationValid);
        EXPECT_EQ(face->visible, face->normal.z >= 0);
    }
    EXPECT_EQ(visible, 4);
    // This pixel is (10, -5) from the centre, and 10 + 5 < 40 puts it inside the outline; (5, 5)
    // gives 45 + 45 and lies outside.
    EXPECT_EQ(image.pixelColor(60, 45), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 0));
}

TEST(CoordinationShape, PreviewIcons)
{
    auto render = [](int vertexCount) {
        TCoordinationShape shape;
        // These points all lie in the plane z = 0 and enclose no solid, so the icon depends on
        // their number, not on their positions.
        for (int i = 0; i < vertexCount; ++i)
            shape.addVertex(Vector3(i + 1, i % 2, 0));
        shape.color = kBlueColor;
        shape.setCentralAtom(0);
        QImage image(200, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        shape.drawPreview(&painter, QRect(0, 0, 200, 200));
        painter.end();
        return image;
    };
    // The tetrahedron's top corner is at (100, 34), the octahedron's at (100, 22).
    const QImage tetrahedron = render(4), octahedron = render(6), none = render(5);
    EXPECT_EQ(tetrahedron.pixelColor(94, 60), QColor(0, 0, 255));
    EXPECT_EQ(tetrahedron.pixelColor(100, 28), QColor(255, 255, 255));
    EXPECT_EQ(octahedron.pixelColor(93, 40), QColor(0, 0, 255));
    EXPECT_EQ(octahedron.pixelColor(100, 18), QColor(255, 255, 255));
    for (int y = 0; y < 200; y += 10)
        for (int x = 0; x < 200; x += 10)
            ASSERT_EQ(none.pixelColor(x, y), QColor(255, 255, 255));
}

TEST(CoordinationShape, ShadedInTheWindowThatLightsIt)
{
    // A crystal seen along z at 100 pixels per unit; an octahedral site at the
    // centre of the view.
    TCrystalObject crystal;
    crystal.zoom = 100.0f;
    crystal.viewHeight = 100;
    Host window, other;
    crystal.window = &window;
    TCoordinationShape shape(&crystal);
    for (const Vector3& v : {Vector3(0.4, 0, 0), Vector3(-0.4, 0, 0), Vector3(0, 0.4, 0),
                             Vector3(0, -0.4, 0), Vector3(0, 0, 0.4), Vector3(0, 0, -0.4)})
        shape.addVertex(v);
    // At 100 pixels per unit the centre lands on pixel (50, 50) and 0.4 reaches 40 pixels, the
    // same outline as in the test without an owner.
    shape.setCenter(0.5f, 0.5f, 0.0f);

    auto redAt = [&](int x, int y) { return paintedWithoutPen(shape, 100, 100, Qt::black).pixelColor(x, y).red(); };
    // Every front face has the normal (+-1, +-1, 1) / sqrt(3): factor 0.4 / sqrt(3) + 0.6.
    setPolyhedronLightSource(lightFromAbove);
    gLitWindow = &window;
    // 0.4 / 1.732 + 0.6 is about 0.831, so red comes to about 212. The light vector is 5 long, but
    // only its direction counts.
    EXPECT_NEAR(redAt(60, 45), 255 * (0.4 / std::sqrt(3.0) + 0.6), 1.5);
    gLitWindow = &other;
    EXPECT_EQ(redAt(60, 45), 255);
    // Without a source the colour is full again, and the callback does not stay installed for
    // later tests.
    setPolyhedronLightSource(nullptr);
    EXPECT_EQ(redAt(60, 45), 255);
    EXPECT_EQ(redAt(5, 5), 0);
}
