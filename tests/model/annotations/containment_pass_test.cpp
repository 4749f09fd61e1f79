// The inside tests prepared for a pass over many atoms give the answers of
// each selection's own contains3D, also for points within rounding of the
// surface (found by bisection along rays from inside).

#include <gtest/gtest.h>

#include <QPoint>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/3d_ellipsoid_selection.h"
#include "model/annotations/3d_oval_selection.h"
#include "model/annotations/3d_polygon_selection.h"

namespace {

// Random points in the box around the shape, and points at and beside the
// surface along rays from the given inside point.
std::vector<Vector3> probePoints(T3DSelection& selection, const Vector3& inside, double reach)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(-reach, reach);
    std::vector<Vector3> points;
    for (int i = 0; i < 4000; ++i)
        points.emplace_back(inside.x + spread(random), inside.y + spread(random), inside.z + spread(random));
    for (int i = 0; i < 300; ++i) {
        Vector3 d(spread(random), spread(random), spread(random));
        d.normalize();
        double in = 0.0, out = 2.0 * reach;
        if (selection.contains3D(inside + out * d, false))
            continue;
        for (int step = 0; step < 80; ++step) {
            const double mid = 0.5 * (in + out);
            (selection.contains3D(inside + mid * d, false) ? in : out) = mid;
        }
        for (double k : {-1e-5, -1e-7, -1e-9, -1e-12, 0.0, 1e-12, 1e-9, 1e-7, 1e-5})
            points.push_back(inside + (in * (1.0 + k)) * d);
    }
    return points;
}

void expectSameAnswers(T3DSelection& selection, const Vector3& inside, double reach, const char* name)
{
    const std::vector<Vector3> points = probePoints(selection, inside, reach);
    const std::unique_ptr<T3DContainmentTest> test = selection.containmentTest();
    int in = 0, disagreements = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const bool rule = selection.contains3D(points[i], false);
        in += rule;
        disagreements += test->inside(points[i]) != rule;
    }
    EXPECT_EQ(disagreements, 0) << name;
    EXPECT_GT(in, int(points.size()) / 20) << name; // the shape is really probed
}

} // namespace

TEST(ContainmentPass, PreparedTestsAnswerAsEachSelection)
{
    // A box sheared out of true.
    T3DCuboidSelection box(QPoint(0, 0), nullptr);
    const Vector3 corners[8] = {{0, 0, 0},  {10, 1, 0},  {11, 9, 1}, {1, 8, 0},
                                {1, 0, 12}, {10, 2, 11}, {12, 9, 13}, {0, 9, 12}};
    for (int i = 0; i < 8; ++i)
        box.modelVolume->setPoint(i, corners[i]);
    expectSameAnswers(box, Vector3(5, 4, 6), 12.0, "box");

    // An ellipsoid with unequal, tilted semi-axes.
    T3DEllipsoidSelection ellipsoid(QPoint(0, 0), nullptr);
    const Vector3 c(3, -2, 5);
    ellipsoid.centre = c;
    const Vector3 A(6, 2, 0), B(-1, 3, 0.5), D(0, -0.2, 9);
    const Vector3 ends[6] = {c - A, c - B, c + A, c + B, c + D, c - D};
    for (int i = 0; i < 6; ++i)
        ellipsoid.modelVolume->setPoint(i, ends[i]);
    expectSameAnswers(ellipsoid, c, 12.0, "ellipsoid");

    // An elliptic cylinder along a slanted axis.
    T3DOvalSelection cylinder(QPoint(0, 0), nullptr);
    const Vector3 F(0, 0, 0), L(1, 2, 14), a(5, 0, 0), b(0, 3, -0.4);
    const Vector3 ring[4] = {F - a, F - b, F + a, F + b};
    for (int i = 0; i < 8; ++i)
        cylinder.modelVolume->setPoint(i, ring[i % 4] + (i < 4 ? Vector3() : L));
    expectSameAnswers(cylinder, F + 0.5 * L, 16.0, "cylinder");

    // Prisms: a regular twelve-gon, and a C shape whose centroid lies outside it.
    auto prismOf = [](const std::vector<DoublePoint>& outline) {
        auto prism = std::make_unique<T3DPolygonSelection>(QPoint(0, 0), nullptr);
        for (size_t k = 1; k < outline.size(); ++k)
            prism->addVertex(QPoint(1000 * int(k), 0));
        prism->setCompleted(true);
        const int n = int(outline.size());
        for (int k = 0; k < n; ++k) {
            prism->modelVolume->setPoint(k, Vector3(outline[size_t(k)].x, outline[size_t(k)].y, -3.0));
            prism->modelVolume->setPoint(n + k, Vector3(outline[size_t(k)].x, outline[size_t(k)].y, 7.0));
        }
        return prism;
    };
    std::vector<DoublePoint> twelve;
    for (int k = 0; k < 12; ++k)
        twelve.push_back(DoublePoint{8.0 * std::cos(k * M_PI / 6), 8.0 * std::sin(k * M_PI / 6)});
    auto regular = prismOf(twelve);
    ASSERT_EQ(regular->modelVolume->count(), 24);
    expectSameAnswers(*regular, Vector3(0, 0, 2), 10.0, "twelve-sided prism");
    auto hook = prismOf({{-6, -6}, {6, -6}, {6, -4}, {-4, -4}, {-4, 4}, {6, 4}, {6, 6}, {-6, 6}});
    expectSameAnswers(*hook, Vector3(-5, 0, 2), 10.0, "C-shaped prism");
}
