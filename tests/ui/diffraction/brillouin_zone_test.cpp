// The first Brillouin zone of a crystal and what it logs, against the
// committed reference of tools/brillouin_zone_reference.py (scipy's Voronoi
// cell of the centred reciprocal lattice).

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
        // Counterclockwise seen from outside.
        const Vector3 turn = cross(*face->cornerAt(1) - *face->cornerAt(0), *face->cornerAt(2) - *face->cornerAt(1));
        EXPECT_GT(dot(turn, normals[i]), 0.0) << i;
    }

    const QString log = logged();
    EXPECT_TRUE(log.startsWith("\n\nInitial Plane List ( up to 20 planes) \n"));
    const QStringList initial = block(log, "Initial Plane List ( up to 20 planes) \n");
    ASSERT_EQ(initial.size(), 20);
    // Each line says what its numbers are, with their unit: the plane's
    // point g/2 and its distance, half of |g|.
    const QString perAngstrom = QString::fromUtf8(" Å⁻¹");
    for (int j = 0; j < 6; ++j)
        EXPECT_TRUE(initial[j].startsWith(QString("Plane [ %1]; g/2 = (").arg(j))
                    && initial[j].endsWith("; |g|/2 = 0.125000" + perAngstrom + " (|g| = 0.250000" + perAngstrom + ")"))
            << initial[j].toStdString();
    EXPECT_GT(strongReflections(crystal, 3), 20);
    const QString tail = perAngstrom + "; |g|/2 = 0.125000" + perAngstrom + " (|g| = 0.250000" + perAngstrom + ")";
    EXPECT_EQ(block(log, "Brillouin Zone Faces (6) \n"),
              QStringList({"Face [ 0]; (1 0 0); g/2 = (0.1250, 0.0000, 0.0000)" + tail,
                           "Face [ 1]; (0 1 0); g/2 = (0.0000, 0.1250, 0.0000)" + tail,
                           "Face [ 2]; (0 0 1); g/2 = (0.0000, 0.0000, 0.1250)" + tail,
                           "Face [ 3]; (-1 0 0); g/2 = (-0.1250, 0.0000, 0.0000)" + tail,
                           "Face [ 4]; (0 -1 0); g/2 = (0.0000, -0.1250, 0.0000)" + tail,
                           "Face [ 5]; (0 0 -1); g/2 = (0.0000, 0.0000, -0.1250)" + tail}));
}

// A face-centred cubic lattice: the absent (1 0 0) bounds nothing; the zone
// is the truncated octahedron of the eight {111} and six {200} planes.
TEST(BrillouinZone, FaceCentredCellListsItsFourteenFaces)
{
    showLogWindow();
    gLogWindow->textEdit->clear();
    std::unique_ptr<TCrystal> copper(makeCopper());
    std::unique_ptr<TShape> zone(copper->createBrillouinZone());
    ASSERT_TRUE(zone);
    EXPECT_LT(copper->reciprocalLattice->reflectionAt(1, 0, 0)->potential, 0.1f);
    const QStringList faces = block(logged(), "Brillouin Zone Faces (14) \n");
    ASSERT_EQ(faces.size(), 14);
    const char* indices[] = {"(1 1 1)",   "(1 1 -1)", "(1 -1 1)",  "(1 -1 -1)", "(-1 -1 -1)", "(-1 -1 1)", "(-1 1 -1)",
                             "(-1 1 1)",  "(2 0 0)",  "(0 2 0)",   "(0 0 2)",   "(-2 0 0)",   "(0 -2 0)",  "(0 0 -2)"};
    for (int j = 0; j < 14; ++j) {
        EXPECT_TRUE(faces[j].startsWith(QString("Face [ %1]; %2; g/2 = (").arg(j).arg(indices[j])))
            << faces[j].toStdString();
        // Cu (111): |g| = 0.479 Å⁻¹, its face half way.
        EXPECT_TRUE(faces[j].endsWith(QString::fromUtf8(j < 8 ? "|g|/2 = 0.239564 Å⁻¹ (|g| = 0.479129 Å⁻¹)"
                                                              : "|g|/2 = 0.276625 Å⁻¹ (|g| = 0.553250 Å⁻¹)")))
            << faces[j].toStdString();
    }
    for (int i = 0; i < zone->faces.count; ++i)
        EXPECT_EQ(zone->faces.at(i)->cornerCount(), i < 8 ? 6 : 4) << i;
    // The strong reflections still lead the log, nearest first.
    EXPECT_TRUE(block(logged(), "Initial Plane List ( up to 20 planes) \n").value(0).endsWith(
        QString::fromUtf8("|g|/2 = 0.239564 Å⁻¹ (|g| = 0.479129 Å⁻¹)")));
}

struct ReferenceZone {
    std::string name;
    int group = 1;
    bool secondSetting = false;
    double cell[6] = {};
    int faces = 0;
    double volume = 0.0;
    std::vector<std::pair<double, int>> shells;
};

std::vector<ReferenceZone> readReference()
{
    std::vector<ReferenceZone> out;
    std::ifstream in(std::string(QUARVEX_TEST_DATA_DIR) + "/brillouin_zone_reference.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "cell") {
            out.emplace_back();
            int second = 0;
            f >> out.back().name >> out.back().group >> second;
            out.back().secondSetting = second != 0;
            for (double& v : out.back().cell)
                f >> v;
        } else if (tag == "zone") {
            f >> out.back().faces >> out.back().volume;
        } else if (tag == "shell") {
            double distance = 0.0;
            int count = 0;
            f >> distance >> count;
            out.back().shells.emplace_back(distance, count);
        }
    }
    return out;
}

// Every cell of the reference: hexagonal, F-, I- and C-centred, primitive
// cubic, body-centred tetragonal, rhombohedral on hexagonal and on its own
// axes, and a primitive orthorhombic lattice given by a very oblique cell.
TEST(BrillouinZone, ZonesMatchTheVoronoiCells)
{
    const std::vector<ReferenceZone> reference = readReference();
    ASSERT_EQ(reference.size(), 11u);
    for (const ReferenceZone& r : reference) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<TCrystal> crystal(
            makeCrystal(r.cell[0], r.cell[1], r.cell[2], r.cell[3], r.cell[4], r.cell[5], {{29, 0, 0, 0, 0.5}}));
        crystal->setSpaceGroup(static_cast<int16_t>(r.group), r.secondSetting);
        std::unique_ptr<TShape> zone(crystal->createBrillouinZone());
        ASSERT_TRUE(zone);
        ASSERT_EQ(zone->faces.count, r.faces);

        std::vector<double> distances;
        double volume = 0.0;
        for (int i = 0; i < zone->faces.count; ++i) {
            TPlane* face = zone->faces.at(i);
            const Vector3 normal(face->normal.x, face->normal.y, face->normal.z);
            const double distance = -face->d;
            distances.push_back(distance);
            ASSERT_GE(face->cornerCount(), 3);
            // Corners on the face's plane (scaled by the cell volume); the
            // area vector along the outward normal.
            Vector3 area;
            const Vector3 first = *face->cornerAt(0) * (1.0 / crystal->volume);
            for (int j = 0; j < face->cornerCount(); ++j) {
                const Vector3 corner = *face->cornerAt(j) * (1.0 / crystal->volume);
                EXPECT_NEAR(dot(corner, normal), distance, 1e-9);
                if (j >= 2) {
                    const Vector3 previous = *face->cornerAt(j - 1) * (1.0 / crystal->volume);
                    area += cross(previous - first, corner - first) * 0.5;
                }
            }
            EXPECT_GT(dot(area, normal), 0.0);
            volume += vectorLength(area) * distance / 3.0;
        }
        for (size_t i = 1; i < distances.size(); ++i)
            EXPECT_GE(distances[i], distances[i - 1] - 1e-7) << i;
        EXPECT_NEAR(volume, r.volume, 1e-5 * r.volume);
        size_t at = 0;
        for (const auto& [distance, count] : r.shells)
            for (int k = 0; k < count; ++k, ++at) {
                ASSERT_LT(at, distances.size());
                EXPECT_NEAR(distances[at], distance, 2e-7) << at;
            }
    }
}

// Rounding leaves tiny negative remainders in the components of g/2; the log
// shows them as zero, without a minus sign, for every cell of the reference
// and for triclinic cells.
TEST(BrillouinZone, TheLogShowsNoNegativeZero)
{
    std::vector<std::array<double, 6>> cells;
    for (const ReferenceZone& r : readReference())
        cells.push_back({r.cell[0], r.cell[1], r.cell[2], r.cell[3], r.cell[4], r.cell[5]});
    cells.push_back({5.1, 6.2, 7.3, 81.0, 97.0, 103.0});
    cells.push_back({4.0, 5.0, 6.0, 70.0, 80.0, 95.0});
    cells.push_back({7.2, 7.9, 8.4, 95.5, 101.3, 88.2});
    const QRegularExpression negativeZero(QStringLiteral("-0\\.0*(?![0-9])"));
    for (const auto& c : cells) {
        SCOPED_TRACE(QString("%1 %2 %3 %4 %5 %6").arg(c[0]).arg(c[1]).arg(c[2]).arg(c[3]).arg(c[4]).arg(c[5]).toStdString());
        showLogWindow();
        gLogWindow->textEdit->clear();
        std::unique_ptr<TCrystal> crystal(makeCrystal(c[0], c[1], c[2], c[3], c[4], c[5], {{29, 0, 0, 0, 0.5}}));
        std::unique_ptr<TShape> zone(crystal->createBrillouinZone());
        ASSERT_TRUE(zone);
        const QString log = logged();
        ASSERT_TRUE(log.contains("Brillouin Zone Faces"));
        const QRegularExpressionMatch match = negativeZero.match(log);
        EXPECT_FALSE(match.hasMatch()) << log.mid(std::max(qsizetype(0), match.capturedStart() - 60), 120).toStdString();
    }
}

TEST(BrillouinZone, DegenerateCellGivesNothing)
{
    TCrystal crystal;
    crystal.c = 0.0;
    crystal.updateLatticeMetric();
    EXPECT_EQ(crystal.createBrillouinZone(), nullptr);
}

} // namespace
