// The first Brillouin zone of a crystal and what it logs.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStringList>
#include <cmath>

#include "ui/frame/log_window.h"
#include "diffraction_test_support.h"
#include "model/nano/plane.h"
#include "model/nano/shape.h"

namespace {

QString logged()
{
    return gLogWindow ? gLogWindow->textEdit->toPlainText() : QString();
}

// The lines of the block after the header, up to the next blank line.
QStringList block(const QString& log, const QString& header)
{
    const int at = log.indexOf(header);
    if (at < 0)
        return {};
    QStringList lines = log.mid(at + header.size()).split('\n');
    QStringList out;
    for (const QString& line : lines) {
        if (line.isEmpty())
            break;
        out << line;
    }
    return out;
}

// The strong reflections (above 0.1 V) within the index bounds of the construction.
int strongReflections(TCrystal& crystal, int bound)
{
    int n = 0;
    for (int l = -bound; l <= bound; ++l)
        for (int k = -bound; k <= bound; ++k)
            for (int h = -bound; h <= bound; ++h)
                if ((h || k || l) && crystal.reciprocalLattice->findReflection(h, k, l)->potential > 0.1f)
                    ++n;
    return n;
}

TEST(BrillouinZone, CubicCellGivesACube)
{
    showLogWindow();
    gLogWindow->textEdit->clear();
    TCrystal crystal;
    std::unique_ptr<TShape> zone(crystal.createBrillouinZone());
    ASSERT_TRUE(zone);
    ASSERT_TRUE(crystal.reciprocalLattice);
    ASSERT_EQ(zone->faces.count, 6);
    // +a*, +b*, +c*, -a*, -b*, -c*: outward normals in that order.
    const Vector3 normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        TPlane* face = zone->faces.at(i);
        EXPECT_NEAR(dot(Vector3(face->normal.x, face->normal.y, face->normal.z), normals[i]), 1.0, 1e-9) << i;
        ASSERT_EQ(face->cornerCount(), 4);
        for (int j = 0; j < 4; ++j) {
            const Vector3& c = *face->cornerAt(j);
            for (double v : {c.x, c.y, c.z})
                EXPECT_NEAR(std::fabs(v), 8.0, 1e-9);
            EXPECT_NEAR(dot(c, normals[i]), 8.0, 1e-9); // on its own face
        }
    }

    const QString log = logged();
    EXPECT_TRUE(log.startsWith("\n\nInitial Plane List ( up to 20 planes) \n"));
    const QStringList initial = block(log, "Initial Plane List ( up to 20 planes) \n");
    ASSERT_EQ(initial.size(), 20);
    for (int j = 0; j < 6; ++j)
        EXPECT_TRUE(initial[j].startsWith(QString("Plane [ %1]; g-vector (").arg(j))
                    && initial[j].endsWith("Length = 0.125000"))
            << initial[j].toStdString();
    // H = K = L = 3; the six face planes leave the list.
    EXPECT_EQ(block(log, "Second Plane List \n").size(), strongReflections(crystal, 3) - 6);
}

TEST(BrillouinZone, FaceCentredCellKeepsItsListWhole)
{
    showLogWindow();
    gLogWindow->textEdit->clear();
    std::unique_ptr<TCrystal> copper(makeCopper());
    std::unique_ptr<TShape> zone(copper->createBrillouinZone());
    ASSERT_TRUE(zone);
    EXPECT_LT(copper->reciprocalLattice->reflectionAt(1, 0, 0)->potential, 0.1f);
    // (1 0 0) is absent: no plane leaves the list, and the face still bounds the shape.
    EXPECT_EQ(block(logged(), "Second Plane List \n").size(), strongReflections(*copper, 3));
    const double half = 0.5 * copper->volume / 3.615;
    EXPECT_NEAR(zone->faces.at(0)->cornerAt(0)->x, half, 1e-6);
}

TEST(BrillouinZone, DegenerateCellGivesNothing)
{
    TCrystal crystal;
    crystal.c = 0.0;
    crystal.updateLatticeMetric();
    EXPECT_EQ(crystal.createBrillouinZone(), nullptr);
}

} // namespace
