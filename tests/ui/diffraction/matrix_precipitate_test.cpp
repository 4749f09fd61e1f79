// The matrix/precipitate pattern, its dialog and its window: construction
// and settings, orientations, the dialog's OK and enabling rules, the
// window's geometry, zoom, wheel, menu and copy, turning by mouse, selection
// and label positions. Offscreen, on crystal windows of crystals made in code.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ui/frame/app_state.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "ui/crystalview/crystal_window.h"
#include "model/diffraction/matrix_precipitate_diffraction_pattern.h"
#include "ui/diffraction/matrix_precipitate_dialog.h"
#include "ui/diffraction/matrix_precipitate_window.h"
#include "diffraction_test_support.h"
#include "scripted_user_interaction.h"
#include "document_window_test.h"
#include "recording_paint_device.h"

namespace {

using Pattern = TMatrixPrecipitateDiffractionPattern;

// A matrix/precipitate pair: (hkl)m || (hkl)p, [uvw]m || [uvw]p, then the
// zone axis and the y-normal, in the order of the dialog's fields below.
using PairIndices = std::array<int, 18>;
// Entry i names the field that takes number i of a PairIndices, and openPairPattern joins the two
// by position alone. A changed order would still compile but put the numbers in the wrong fields.
// In the cube pair used below, entries 12 to 14 are the zone 0 0 1 and entries 15 to 17 the
// y-normal 0 1 0.
const char* const kPairFields[18] = {
    "matrixOneH", "matrixOneK", "matrixOneL", "precipitateOneH", "precipitateOneK", "precipitateOneL",
    "matrixOneU", "matrixOneV", "matrixOneW", "precipitateOneU", "precipitateOneV", "precipitateOneW",
    "matrixZoneAxisH", "matrixZoneAxisK", "matrixZoneAxisL", "matrixYdirectionU", "matrixYdirectionV",
    "matrixYdirectionW"};

// The committed reference of tools/double_diffraction_reference.py: crystals,
// and for each case the pair, the zone's rotation symmetry, the number of
// drawn spots of each crystal and every sum spot g1 + g2.
struct SumSpot {
    // The first three numbers are the matrix reflection and the last three the precipitate
    // reflection: 2 -2 0 -1 -1 0 is copper (2 -2 0) plus zinc oxide (-1 -1 0), labelled
    // "[2,-2,0]+[-1,-1,0]" in the pattern.
    int hkl[6];
    double x, y, radius; // pixels from the centre, y down; radius before rounding
};
struct DoubleDiffractionCase {
    std::string name, precipitate;
    PairIndices indices{};
    double kV = 0.0;
    // A fold of 6 means that the pattern repeats after 60 degrees. The two drawn counts are
    // compared with drawnCount, which leaves out the direct beam.
    int fold = 0, drawnMatrix = 0, drawnPrecipitate = 0;
    std::vector<SumSpot> sums;
};
struct DoubleDiffractionReference {
    // Each name leads to the six cell numbers, three edges and then three angles, and to the list
    // of atom sites.
    std::map<std::string, std::pair<std::array<double, 6>, std::vector<CrystalTestSite>>> crystals;
    std::vector<DoubleDiffractionCase> cases;

    TCrystal* crystal(const std::string& name) const
    {
        // An unknown name makes at() throw instead of giving an empty cell. Each call builds a new
        // crystal, so every window opened from the reference gets one of its own.
        const auto& [cell, sites] = crystals.at(name);
        return makeCrystal(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], sites);
    }
};

DoubleDiffractionReference readDoubleDiffractionReference()
{
    DoubleDiffractionReference out;
    std::ifstream in(std::string(QUARVEX_TEST_DATA_DIR) + "/double_diffraction_reference.txt");
    // EXPECT is used because ASSERT needs a function that returns void. When the file cannot be
    // opened the result is empty, and the callers stop at their own ASSERT on the number of cases.
    EXPECT_TRUE(in.good());
    std::string line, name;
    // Each line starts with a tag, and the order of lines carries meaning. A site belongs to the
    // last crystal line, whose name is kept from round to round, and a sum belongs to the last
    // case. A case line must therefore come before its sums, because back() needs a non-empty
    // list.
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "crystal") {
            f >> name;
            for (double& v : out.crystals[name].first)
                f >> v;
        } else if (tag == "site") {
            CrystalTestSite s{};
            f >> s.z >> s.x >> s.y >> s.zz >> s.B >> s.occupancy;
            out.crystals[name].second.push_back(s);
        } else if (tag == "case") {
            DoubleDiffractionCase c;
            f >> c.name >> c.precipitate;
            for (int& i : c.indices)
                f >> i;
            f >> c.kV >> c.fold >> c.drawnMatrix >> c.drawnPrecipitate;
            out.cases.push_back(c);
        } else if (tag == "sum") {
            SumSpot s{};
            for (int& i : s.hkl)
                f >> i;
            f >> s.x >> s.y >> s.radius;
            out.cases.back().sums.push_back(s);
        }
    }
    return out;
}

int drawnCount(const TRecipLattice& lattice)
{
    // Adds 1 for each reflection that is drawn, apart from (0 0 0), the direct beam, which is no
    // diffraction spot and is not in the reference's counts.
    int n = 0;
    for (const Reflection& r : lattice.reflections)
        n += r.drawn && (r.h != 0 || r.k != 0 || r.l != 0);
    return n;
}

// A spot drawn on the recording device: centre relative to the pattern
// centre (y down) and radius.
struct DrawnSpot {
    QPointF at;
    double radius;
};

// The double-diffraction spots between the two crystals: outlines in the
// pen of neither crystal's own spots.
std::vector<DrawnSpot> sumSpots(const RecordingPaintDevice& device, const TRecipLattice& matrix,
                                const TRecipLattice& precipitate)
{
    std::vector<DrawnSpot> out;
    const QPointF centre(matrix.centreX, matrix.centreY);
    // A square from X - r to X + r with both ends included is 2r + 1 wide. With X = 100 and r = 4
    // it starts at 96 and is 9 wide, so its centre reads 100.5; taking off the half pixel gives
    // 100, and (9 - 1) / 2 gives back the radius 4.
    for (const RecordedEllipse& e : device.engine.ellipses) {
        // The pen colour is the one thing that tells a sum spot from the crystals' own spots, so
        // the sums must be drawn in a colour that neither lattice uses.
        if (e.pen == matrix.spotColor.toQColor() || e.pen == precipitate.spotColor.toQColor())
            continue;
        // The outline of the square from X - r to X + r, both ends included.
        out.push_back({e.rect.center() - QPointF(0.5, 0.5) - centre, (e.rect.width() - 1.0) / 2.0});
    }
    return out;
}

class MatrixPrecipitateTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        // A new pattern reads this settings group. Without the removal, values left by one test
        // would replace the defaults that the next one expects.
        QSettings().remove(QStringLiteral("MatrixPrecipitate"));
    }

    // A crystal window titled as asked (copper unless another crystal is given).
    static TCrystalWindow* openWindow(const QString& title, TCrystal* crystal = nullptr)
    {
        TCrystalWindow* w = openCrystalWindow(crystal ? crystal : makeCopper());
        // The title matters beyond display: patterns store it as the crystal's name and use it to
        // find the crystal again, and the dialog's choosers list it.
        w->setWindowTitle(title);
        return w;
    }
    static QLineEdit* field(QWidget* dialog, const char* name)
    {
        auto* f = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        // Reports the missing name, but the null pointer is still returned, so the caller's next
        // step on it would fail too.
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    static void type(QWidget* dialog, std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        for (const auto& [name, text] : entries)
            field(dialog, name)->setText(QString::fromLatin1(text));
    }
    static QComboBox* chooser(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QComboBox*>(QString::fromLatin1(name));
    }
    static QCheckBox* box(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    // Gives every crystal of the pattern a lattice, as the dialog's OK does.
    static void giveLattices(Pattern& pattern)
    {
        // Roles without a crystal are passed over and a lattice that exists is kept, so this can
        // be called again after a single crystal was replaced, as SelectionOrderAndLabelPositions
        // does.
        for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
            if (TCrystal* c = pattern.crystalOfRole(role); c && !c->reciprocalLattice)
                c->reciprocalLattice = new TRecipLattice(c, kSADPattern);
    }
    static void paint(QWidget* window)
    {
        // The image is thrown away. What counts is the effect of painting: the selection test
        // reads the drawn flags and pixel positions of the reflections after it.
        QImage image(window->size(), QImage::Format_ARGB32);
        window->render(&image);
    }
    static void sendMouse(QWidget* target, QEvent::Type type, QPoint at,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A release reports no button as still held, while a press or move reports the left one,
        // which is what makes a move count as a drag.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, held, modifiers);
        QApplication::sendEvent(target, &e);
    }
    static bool finite(const Matrix4& m)
    {
        for (const auto& row : m.m)
            for (double v : row)
                if (!std::isfinite(v))
                    return false;
        return true;
    }
    static void expectMatrixNear(const Matrix4& a, const Matrix4& b, double tolerance = 1e-9)
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
    }
    static void expectVector(const Vector4& v, double x, double y, double z)
    {
        EXPECT_DOUBLE_EQ(v.x, x);
        EXPECT_DOUBLE_EQ(v.y, y);
        EXPECT_DOUBLE_EQ(v.z, z);
    }

    // Copper as matrix and the given precipitate as precipitate 1, related
    // and oriented as given, with double diffraction, through the crystal
    // window's command and its dialog.
    TMatrixPrecipitateWindow* openPairPattern(TCrystal* precipitate, const QString& title,
                                              const PairIndices& indices, double kV)
    {
        TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
        openWindow(title, precipitate);
        // Queued before the command below, because the command opens the dialog and needs its
        // answer by then. The function refers to the arguments by reference, which holds since it
        // runs before this method returns.
        scriptedUi().queueDialog([&](QDialog* d) {
            QComboBox* matrix = chooser(d, "chooseMatrix");
            // Chosen by title and not by index, since the windows of earlier loop rounds are still
            // open and shift the indices. findText takes the first "Cu", which is as good as the
            // newest, as they are all the same copper.
            matrix->setCurrentIndex(matrix->findText(QStringLiteral("Cu")));
            QComboBox* first = chooser(d, "choosePrecipitate1");
            first->setCurrentIndex(first->findText(title));
            for (size_t i = 0; i < indices.size(); ++i)
                field(d, kPairFields[i])->setText(QString::number(indices[i]));
            field(d, "voltage")->setText(QString::number(kV));
            box(d, "showDoubleDiffraction")->setChecked(true);
            d->accept();
        });
        return openMatrixPrecipitateDiffraction(cu->crystal, cu);
    }

    // Matrix "A", precipitates "B" (1) and "C" (2, shown) through the
    // crystal window's command and its dialog.
    TMatrixPrecipitateWindow* openThreeCrystalPattern()
    {
        TCrystalWindow* a = openWindow(QStringLiteral("A"));
        openWindow(QStringLiteral("B"));
        openWindow(QStringLiteral("C"));
        scriptedUi().queueDialog([](QDialog* d) {
            // The two choosers count differently. Precipitate 1 lists just the windows A, B, C, so
            // index 1 is B. Precipitate 2 has "None" at index 0, so C is index 3.
            chooser(d, "choosePrecipitate1")->setCurrentIndex(1);
            chooser(d, "choosePrecipitate2")->setCurrentIndex(3);
            box(d, "showPrecipitateTwo")->setChecked(true);
            d->accept();
        });
        return openMatrixPrecipitateDiffraction(a->crystal, a);
    }
};

// --- construction and settings ----------------------------------------------------------------------

TEST_F(MatrixPrecipitateTest, FirstUseCopiesTheCurrentCrystalWithDefaults)
{
    TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
    Pattern pattern(cu->crystal);
    for (int role : {kMatrixRole, kPrecipitate1Role}) {
        ASSERT_NE(pattern.crystalOfRole(role), nullptr);
        // The pattern works on copies. If it held the window's own crystal, turning the pattern
        // would turn the crystal window as well.
        EXPECT_NE(pattern.crystalOfRole(role), cu->crystal);
        EXPECT_STREQ(pattern.crystalOfRole(role)->name, "Cu");
        EXPECT_EQ(pattern.nameOfRole(role), "Cu");
    }
    // Matrix and precipitate 1 start from the same window but are two separate copies, so each can
    // have an orientation of its own.
    EXPECT_NE(pattern.matrixCrystal, pattern.precipitate1Crystal);
    EXPECT_EQ(pattern.precipitate2Crystal, nullptr);
    // The defaults form a usable relationship: the direction [0 0 1] lies in the plane (1 0 0), as
    // 1*0 + 0*0 + 0*1 = 0. In the same way the zone 0 0 1 is perpendicular to the y-normal 0 1 0.
    for (const Vector4* plane : {&pattern.matrixOrientation1a, &pattern.matrixOrientation1c,
                                 &pattern.precipitate1Orientation1, &pattern.precipitate3Orientation1})
        expectVector(*plane, 1, 0, 0);
    for (const Vector4* direction : {&pattern.matrixOrientation2a, &pattern.matrixOrientation2b,
                                     &pattern.precipitate1Orientation2, &pattern.precipitate2Orientation2})
        expectVector(*direction, 0, 0, 1);
    expectVector(pattern.matrixZone, 0, 0, 1);
    expectVector(pattern.matrixYNormal, 0, 1, 0);
    EXPECT_EQ(pattern.cameraLength, 150.0);
    EXPECT_EQ(pattern.voltage, 200.0);
    EXPECT_NEAR(pattern.wavelength, 0.025078, 1e-6);
    EXPECT_EQ(pattern.doubleDiffractionSensitivity, 5.0);
    EXPECT_EQ(pattern.maxExcitationError, 0.025);
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        EXPECT_EQ(pattern.rotationOfRole(role), 0.0);
    EXPECT_FALSE(pattern.mLockCameraLength);
    EXPECT_TRUE(pattern.mLockDiskRadius);
    EXPECT_FALSE(pattern.showDoubleDiffraction);
    EXPECT_TRUE(pattern.showMatrix && pattern.showPrecipitate1);
    EXPECT_FALSE(pattern.showPrecipitate2 || pattern.showPrecipitate3);
}

TEST_F(MatrixPrecipitateTest, SettingsRestoreAPatternButNotItsShowFlags)
{
    TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
    openWindow(QStringLiteral("Si"), makeSilicon());
    {
        Pattern first(cu->crystal);
        // The crystal put in is a copy of copper, though it is named "Si" below. The restored one
        // has the edge 5.431 of silicon, which shows that the settings keep the name and the
        // crystal itself is taken from the open window.
        first.replaceCrystal(kPrecipitate2Role, new TCrystal(*cu->crystal));
        first.precipitate2Name = QStringLiteral("Si");
        first.matrixOrientation1b = Vector4(1, 1, 1);
        first.precipitate2Orientation2 = Vector4(1, -1, 0);
        first.matrixZone = Vector4(1, 1, 0);
        first.matrixYNormal = Vector4(0, 0, 1);
        first.cameraLength = 222;
        first.voltage = 300;
        first.doubleDiffractionSensitivity = 7;
        first.maxExcitationError = 0.05;
        first.precipitate2Rotation = 12.5;
        first.mLockCameraLength = true;
        first.mLockDiskRadius = false;
        first.showDoubleDiffraction = true;
        first.showPrecipitate2 = true;
        // The test makes no call to writeSettings: the values must be in the settings by the time
        // this block ends and the first pattern is gone.
        first.computeOrientations();
    }
    Pattern second(cu->crystal);
    EXPECT_EQ(second.matrixName, "Cu");
    EXPECT_EQ(second.precipitate2Name, "Si");
    ASSERT_NE(second.precipitate2Crystal, nullptr);
    EXPECT_NEAR(second.precipitate2Crystal->a, 5.431, 1e-9);
    expectVector(second.matrixOrientation1b, 1, 1, 1);
    expectVector(second.precipitate2Orientation2, 1, -1, 0);
    expectVector(second.matrixZone, 1, 1, 0);
    expectVector(second.matrixYNormal, 0, 0, 1);
    EXPECT_EQ(second.cameraLength, 222.0);
    EXPECT_EQ(second.voltage, 300.0);
    // The wavelength has to follow the restored voltage: 0.019687 A belongs to 300 kV, while the
    // default of 200 kV gives 0.025078 A.
    EXPECT_NEAR(second.wavelength, 0.019687, 1e-6);
    EXPECT_EQ(second.doubleDiffractionSensitivity, 7.0);
    EXPECT_EQ(second.maxExcitationError, 0.05);
    EXPECT_EQ(second.precipitate2Rotation, 12.5);
    EXPECT_TRUE(second.mLockCameraLength);
    EXPECT_FALSE(second.mLockDiskRadius);
    EXPECT_TRUE(second.showDoubleDiffraction);
    // This flag was true in the first pattern. It comes back false although precipitate 2 itself
    // is restored, unlike showDoubleDiffraction just above.
    EXPECT_FALSE(second.showPrecipitate2);

    // The "maxExitationError" key keeps its spelling.
    EXPECT_EQ(QSettings().value(QStringLiteral("MatrixPrecipitate/maxExitationError")).toDouble(), 0.05);
}

TEST_F(MatrixPrecipitateTest, SettingsArraysOfOtherLengths)
{
    TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
    {
        QSettings s;
        s.beginGroup(QStringLiteral("MatrixPrecipitate"));
        // Both names must match an open window. Otherwise the pattern would fall back to its
        // defaults and the arrays written below would not show in the result.
        s.setValue(QStringLiteral("matrixName"), QStringLiteral("Cu"));
        s.setValue(QStringLiteral("precipitate1Name"), QStringLiteral("Cu"));
        // Two entries, each with just one of its keys: H in entry 0 and K in entry 1. The third
        // component has no entry and reads as 0, which makes the vector 2 3 0.
        s.beginWriteArray(QStringLiteral("matrixOrientation1b"), 2);
        s.setArrayIndex(0);
        s.setValue(QStringLiteral("H"), 2);
        s.setArrayIndex(1);
        s.setValue(QStringLiteral("K"), 3);
        s.endArray();
        // Five entries where three are expected, each with all three keys and different numbers. U
        // of entry 0 is 10, V of entry 1 is 20 + 1 = 21 and W of entry 2 is 30 + 2 = 32; every
        // other number must be ignored.
        s.beginWriteArray(QStringLiteral("matrixZone"), 5);
        for (int i = 0; i < 5; ++i) {
            s.setArrayIndex(i);
            s.setValue(QStringLiteral("U"), 10 + i);
            s.setValue(QStringLiteral("V"), 20 + i);
            s.setValue(QStringLiteral("W"), 30 + i);
        }
        s.endArray();
        s.setValue(QStringLiteral("matrixRotation"), QStringLiteral("nan"));
        s.setValue(QStringLiteral("voltage"), -3);
        s.endGroup();
    }
    Pattern pattern(cu->crystal);
    expectVector(pattern.matrixOrientation1b, 2, 3, 0);
    // Entry i holds component i only; more than three entries are not read.
    expectVector(pattern.matrixZone, 10, 21, 32);
    expectVector(pattern.matrixOrientation1a, 0, 0, 0); // absent: size 0
    // The stored "nan" and the voltage of -3 are values that the pattern cannot use. Each is
    // replaced by its default, 0 and 200, while the vectors above are still taken from the same
    // settings.
    EXPECT_EQ(pattern.matrixRotation, 0.0);
    EXPECT_EQ(pattern.voltage, 200.0);
}

TEST_F(MatrixPrecipitateTest, AClosedPrecipitateWindowFallsBackToTheDefaults)
{
    TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
    openWindow(QStringLiteral("Si"), makeSilicon());
    TCrystalWindow* gone = openWindow(QStringLiteral("Gone"));
    {
        Pattern first(cu->crystal);
        first.replaceCrystal(kPrecipitate1Role, new TCrystal(*gone->crystal));
        first.precipitate1Name = QStringLiteral("Gone");
        first.replaceCrystal(kPrecipitate2Role, new TCrystal(*cu->crystal));
        first.precipitate2Name = QStringLiteral("Si");
        first.matrixOrientation1a = Vector4(1, 1, 1);
        first.cameraLength = 99;
        first.computeOrientations();
    }
    // From here on the stored name "Gone" has no window. Copper and silicon are left in the window
    // list, so silicon is at index 1.
    delete gone;
    TCrystalWindow* si = gCrystalWindowList.at(1);
    Pattern pattern(si->crystal);
    // One unmatched name is enough to drop the stored pair: matrix and precipitate 1 both come
    // from the current crystal, silicon, although a window called "Cu" is still open. The stored
    // plane 1 1 1 and the camera length 99 go with them.
    EXPECT_EQ(pattern.matrixName, "Si");
    EXPECT_EQ(pattern.precipitate1Name, "Si");
    EXPECT_NEAR(pattern.matrixCrystal->a, 5.431, 1e-9);
    EXPECT_NEAR(pattern.precipitate1Crystal->a, 5.431, 1e-9);
    expectVector(pattern.matrixOrientation1a, 1, 0, 0);
    EXPECT_EQ(pattern.cameraLength, 150.0);
    EXPECT_EQ(pattern.precipitate2Name, "Si"); // still matched by its name
    ASSERT_NE(pattern.precipitate2Crystal, nullptr);
}

TEST_F(MatrixPrecipitateTest, ATitleOutsideAsciiIsMatchedAgain)
{
    // The title has one letter inside Latin-1 and one sign outside it, so a store that passed
    // through either ASCII or Latin-1 would lose part of the name and the match would fail.
    TCrystalWindow* w = openWindow(QStringLiteral("Fe é ✓"));
    {
        Pattern first(w->crystal);
        first.cameraLength = 222;
        first.computeOrientations();
    }
    Pattern pattern(w->crystal);
    EXPECT_EQ(pattern.matrixName, QStringLiteral("Fe é ✓"));
    EXPECT_EQ(pattern.cameraLength, 222.0); // matched: no fallback
    // OK keeps the matched copies (and their lattices).
    TCrystal* matrix = pattern.matrixCrystal;
    TMatrixPrecipitateDialog dialog(&pattern, nullptr);
    EXPECT_EQ(dialog.matrixSource, matrix);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The same pointer as before: accepting with the matched window still chosen makes no new
    // copy.
    EXPECT_EQ(pattern.matrixCrystal, matrix);
    EXPECT_FALSE(dialog.changed);
    pattern.writeSettings();
    EXPECT_EQ(QSettings().value(QStringLiteral("MatrixPrecipitate/matrixName")).toString(), QStringLiteral("Fe é ✓"));
}

// --- orientations -------------------------------------------------------------------------------------

TEST_F(MatrixPrecipitateTest, OrientationsOfMatrixAndPrecipitates)
{
    // The pattern copies this crystal, so the test keeps ownership and frees it at the end.
    std::unique_ptr<TCrystal> current(makeCopper());
    Pattern pattern(current.get());
    giveLattices(pattern);
    pattern.computeOrientations();
    TCrystal& m = *pattern.matrixCrystal;
    Matrix4 expected;
    // For a cubic crystal with zone [0 0 1] and y-normal (0 1 0) the expected view is the
    // transpose of the structure matrix. The unrotated view, the crystal's view and the lattice's
    // orientation have to agree on it while the rotation is 0.
    transposedMatrix(m.structureMatrix, expected);
    expectMatrixNear(pattern.matrixUnrotatedView, expected);
    expectMatrixNear(m.viewMatrix, expected);
    expectMatrixNear(m.reciprocalLattice->orientation, expected);
    EXPECT_FALSE(m.reciprocalLattice->drawZoneCaption);

    // A copy with equal relationship pairs lies on top of the matrix.
    Matrix4 identity;
    identityMatrix(identity);
    expectMatrixNear(pattern.precipitate1Relation, identity);
    expectMatrixNear(pattern.precipitate1Crystal->viewMatrix, expected);

    // A turn about the beam turns only its own crystal.
    pattern.matrixRotation = 90;
    pattern.computeOrientations();
    Matrix4 turn, turned;
    identityMatrix(turn);
    // asin(1) is half of pi, so this is the 90 degrees set above, in radians, about axis 2, the
    // beam. The turn is the left factor of the product below, so it acts after the crystal has
    // been brought into its view.
    TCrystal::rotateMatrixAboutCoordinateAxis(turn, 2, static_cast<float>(std::asin(1.0)));
    multiplyMatrices(turned, turn, expected);
    expectMatrixNear(m.viewMatrix, turned);
    // The unrotated view leaves the turn out. Precipitate 1 keeps its place for the same reason:
    // its orientation must not pick up the matrix's own rotation.
    expectMatrixNear(pattern.matrixUnrotatedView, expected);
    expectMatrixNear(pattern.precipitate1Crystal->viewMatrix, expected);
}

TEST_F(MatrixPrecipitateTest, VectorsOfLengthZeroKeepThePreviousOrientation)
{
    std::unique_ptr<TCrystal> current(makeCopper());
    Pattern pattern(current.get());
    pattern.computeOrientations();
    // Copies, not references, because each computeOrientations below writes to the originals.
    const Matrix4 view = pattern.matrixCrystal->viewMatrix;
    const Matrix4 relation = pattern.precipitate1Relation;
    // Each row takes away a direction that a frame needs: no zone, no y-normal, a zone parallel to
    // the y-normal together with a plane 0 0 0, and a direction [1 0 0] along the normal of (1 0
    // 0), which in a cubic crystal is the same direction.
    const struct {
        Vector4 zone, yNormal, plane, direction;
    } cases[] = {
        {Vector4(0, 0, 0), Vector4(0, 1, 0), Vector4(1, 0, 0), Vector4(0, 0, 1)},
        {Vector4(0, 0, 1), Vector4(0, 0, 0), Vector4(1, 0, 0), Vector4(0, 0, 1)},
        {Vector4(0, 0, 1), Vector4(0, 0, 1), Vector4(0, 0, 0), Vector4(0, 0, 1)},  // zone along y-normal
        {Vector4(0, 0, 1), Vector4(0, 1, 0), Vector4(1, 0, 0), Vector4(1, 0, 0)},  // direction along its normal
    };
    // The pattern is not reset between rows, so each row also shows that the one before it left
    // the first orientation in place.
    for (const auto& c : cases) {
        pattern.matrixZone = c.zone;
        pattern.matrixYNormal = c.yNormal;
        pattern.matrixOrientation1a = pattern.precipitate1Orientation1 = c.plane;
        pattern.matrixOrientation2a = pattern.precipitate1Orientation2 = c.direction;
        pattern.computeOrientations();
        expectMatrixNear(pattern.matrixCrystal->viewMatrix, view);
        expectMatrixNear(pattern.precipitate1Relation, relation);
        EXPECT_TRUE(finite(pattern.precipitate1Crystal->viewMatrix));
    }
}

// --- the dialog -----------------------------------------------------------------------------------------

TEST_F(MatrixPrecipitateTest, DialogChecksRelationshipsAndZone)
{
    TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
    openWindow(QStringLiteral("Cu2"));
    Pattern pattern(cu->crystal);
    TMatrixPrecipitateDialog dialog(&pattern, nullptr);
    // Precipitate 1 on the first window, precipitate 2 on the second.
    chooser(&dialog, "choosePrecipitate1")->setCurrentIndex(0);
    chooser(&dialog, "choosePrecipitate2")->setCurrentIndex(2);
    // More than one fault is typed at once. The matrix direction [1 0 0] lies along the normal of
    // its plane (1 0 0), and the y-direction 1 0 1 is not perpendicular to the zone 0 0 1, as
    // their product is 1. A single message must come, about the relationship.
    type(&dialog, {{"matrixOneH", "1"}, {"matrixOneK", "0"}, {"matrixOneL", "0"},
                   {"matrixOneU", "1"}, {"matrixOneV", "0"}, {"matrixOneW", "0"},
                   {"precipitateOneH", "1"}, {"precipitateOneK", "0"}, {"precipitateOneL", "0"},
                   {"precipitateOneU", "0"}, {"precipitateOneV", "1"}, {"precipitateOneW", "0"},
                   {"precipitateTwoH", "1"}, {"precipitateTwoK", "1"}, {"precipitateTwoL", "1"},
                   {"matrixYdirectionU", "1"}, {"matrixYdirectionV", "0"}, {"matrixYdirectionW", "1"}});
    // Kept to compare after the refused OK: the typed direction 0 1 0 must not have reached the
    // pattern, and the crystal pointer must be the same one.
    const Vector4 direction1 = pattern.precipitate1Orientation2;
    TCrystal* const precipitate1 = pattern.precipitate1Crystal;
    dialog.accept();
    // The first fault is named, with the fields it lies in, and nothing is
    // taken or written: no crystal copied, no vector read, no lattice made.
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    const char* const noFrame =
        "The orientation relationship between matrix and precipitate 1 is not possible: \"Matrix Planes of "
        "Precipitate 1\" and \"Matrix Directions of Precipitate 1\" give no orientation in the matrix: neither may "
        "be 0 0 0, and the direction may not lie along the plane's normal.";
    EXPECT_EQ(scriptedUi().messages().first(), noFrame);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    expectVector(pattern.precipitate1Orientation2, direction1.x, direction1.y, direction1.z);
    EXPECT_EQ(pattern.precipitate1Crystal, precipitate1);
    EXPECT_EQ(pattern.precipitate2Crystal, nullptr);
    EXPECT_TRUE(pattern.precipitate2Name.isEmpty());

    // Each text holds three digits, one character for each of three fields, so a number here is a
    // single digit without a sign.
    const struct {
        const char *plane1, *direction1, *yDirection, *zone;
        const char* message; // null: accepted
    } cases[] = {
        {"100", "001", "101", "001",
         "The Zone Axis and the Y-direction must be perpendicular: \"Matrix Zone Axis\" 0 0 1 and \"Matrix "
         "y-direction\" 1 0 1."},
        {"100", "100", "100", "001", noFrame},
        {"100", "001", "100", "000",
         "The Zone Axis and the Y-direction must not be zero: \"Matrix Zone Axis\" 0 0 0 and \"Matrix "
         "y-direction\" 1 0 0."},
        {"000", "001", "100", "001", noFrame},
        {"100", "001", "100", "001", nullptr},
    };
    // Index 0 is "None", which takes the relationship of precipitate 2 out of the checks. Each row
    // then fails for the fault it was written for.
    chooser(&dialog, "choosePrecipitate2")->setCurrentIndex(0);
    for (const auto& c : cases) {
        // The same dialog serves all the rows, and QDialog keeps its last result. The accepted row
        // therefore has to stay last: after it, the check that a row was refused could not hold.
        scriptedUi().clear();
        const char* names[][3] = {{"matrixOneH", "matrixOneK", "matrixOneL"},
                                  {"precipitateOneH", "precipitateOneK", "precipitateOneL"},
                                  {"matrixOneU", "matrixOneV", "matrixOneW"},
                                  {"precipitateOneU", "precipitateOneV", "precipitateOneW"},
                                  {"matrixYdirectionU", "matrixYdirectionV", "matrixYdirectionW"},
                                  {"matrixZoneAxisH", "matrixZoneAxisK", "matrixZoneAxisL"}};
        // Matrix and precipitate get the same plane and the same direction, so the two sides agree
        // with each other and a fault can lie just in the frame or in the zone. The order matches
        // the rows of names above.
        const char* values[] = {c.plane1, c.plane1, c.direction1, c.direction1, c.yDirection, c.zone};
        for (int row = 0; row < 6; ++row)
            for (int i = 0; i < 3; ++i)
                field(&dialog, names[row][i])->setText(QString(QChar::fromLatin1(values[row][i])));
        dialog.accept();
        if (c.message) {
            EXPECT_EQ(scriptedUi().messages(), QStringList(QString::fromLatin1(c.message))) << c.message;
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
    EXPECT_EQ(pattern.precipitate2Crystal, nullptr); // "None" removes it
    EXPECT_TRUE(pattern.precipitate2Name.isEmpty());
}

// A number the pattern cannot use is refused before anything is taken or
// written: the message names the field, the dialog stays open, and the
// pattern keeps its crystals, values and orientations. The ends of each
// range are taken.
TEST_F(MatrixPrecipitateTest, DialogRefusesNumbersItCannotUse)
{
    TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
    openWindow(QStringLiteral("Si"), makeSilicon());
    const QString excitation =
        QString::fromUtf8("\"Common Max Excitation Error [Å⁻¹]\" must be a number from 0.0001 to 10.");
    const QString zone = "\"Matrix Zone Axis\" must be a whole number from -1000 to 1000.";
    const QString camera = "\"Common Camera Length\" must be a number from 50 to 100000.";
    // Besides texts that are no numbers, the rows hold numbers that a check of sign or of
    // finiteness would let through: 1e-38 is positive but far below the lower end, and 3.5 is a
    // number but not a whole one. The rows that are taken stand last, because a new pattern reads
    // the saved settings and the refused rows expect the defaults.
    const struct {
        std::vector<std::pair<const char*, const char*>> typed;
        QString message; // empty: taken
    } cases[] = {
        {{{"maxExcitationError", "nan"}}, excitation},
        {{{"maxExcitationError", "-1"}}, excitation},
        {{{"maxExcitationError", "abc"}}, excitation},
        {{{"maxExcitationError", "1e-38"}}, excitation},
        {{{"matrixZoneAxisH", "3.5"}}, zone},
        {{{"matrixZoneAxisL", ""}}, zone},
        {{{"cameraLength", "1e-38"}}, camera},
        {{{"cameraLength", "inf"}}, camera},
        {{{"voltage", "0"}}, "\"Microscope Voltage [kV]\" must be a number from 1 to 3000."},
        {{{"doubleDiffractionLimit", "nan"}}, "\"Double Diffraction Limit 10** -\" must be a number from 0 to 30."},
        {{{"matrixYdirectionV", "0.5"}}, "\"Matrix y-direction\" must be a whole number from -1000 to 1000."},
        {{{"precipitateOneU", "1.5"}}, "\"Precipitate 1 Directions\" must be a whole number from -1000 to 1000."},
        {{{"matrixOneK", "1e38"}}, "\"Matrix Planes of Precipitate 1\" must be a whole number from -1000 to 1000."},
        {{{"precipitateOneRotation", "400"}}, "\"Precipitate 1 Rotation °CW\" must be a number from -360 to 360."},
        // Chosen as precipitate 1 with a typed precipitate 2 left at "None": those fields are not read.
        {{{"maxExcitationError", "0.0001"}, {"cameraLength", "50"}, {"precipitateTwoH", "abc"}}, {}},
        {{{"maxExcitationError", "10"}, {"cameraLength", "100000"}, {"matrixZoneAxisL", "-1"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.front().first + std::string(" = ") + c.typed.front().second);
        Pattern pattern(cu->crystal);
        // Set by hand, so that the check after a refused OK compares with a known value, whatever
        // the constructor read from the settings.
        pattern.maxExcitationError = 0.025;
        TCrystal* matrix = pattern.matrixCrystal;
        scriptedUi().clear();
        TMatrixPrecipitateDialog dialog(&pattern, nullptr);
        // A second change that would be valid by itself. When another field is refused, this
        // choice must not go through either, so the name has to stay "Cu".
        chooser(&dialog, "choosePrecipitate1")->setCurrentIndex(1); // Si: a new copy when taken
        for (const auto& [name, text] : c.typed)
            field(&dialog, name)->setText(QString::fromUtf8(text));
        dialog.accept();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(pattern.precipitate1Name, "Si");
            continue;
        }
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(pattern.matrixCrystal, matrix);
        // The pattern starts without lattices, and an accepted OK gives them to its crystals. A
        // lattice here would mean that the dialog had begun its work before it checked the
        // numbers.
        EXPECT_EQ(pattern.matrixCrystal->reciprocalLattice, nullptr); // no lattice made or changed
        EXPECT_EQ(pattern.precipitate1Name, "Cu");
        EXPECT_EQ(pattern.maxExcitationError, 0.025);
        EXPECT_EQ(pattern.cameraLength, 150.0);
        EXPECT_EQ(pattern.voltage, 200.0);
        expectVector(pattern.matrixZone, 0, 0, 1);
        expectVector(pattern.matrixYNormal, 0, 1, 0);
    }
}

TEST_F(MatrixPrecipitateTest, DialogEnablingChangeAndCopies)
{
    TCrystalWindow* cu = openWindow(QStringLiteral("Cu"));
    openWindow(QStringLiteral("Si"), makeSilicon());
    Pattern pattern(cu->crystal);
    // Kept to tell the same copy from an equal one later on.
    TCrystal* matrix = pattern.matrixCrystal;
    TMatrixPrecipitateDialog dialog(&pattern, nullptr);
    EXPECT_FALSE(dialog.changed);
    EXPECT_EQ(chooser(&dialog, "choosePrecipitate2")->currentText(), "None");
    EXPECT_EQ(chooser(&dialog, "choosePrecipitate1")->currentText(), "Cu"); // matched, not the second window
    EXPECT_EQ(field(&dialog, "matrixOneU")->text(), "0");
    EXPECT_EQ(field(&dialog, "matrixOneW")->text(), "1");
    const char* relationship2[] = {"matrixTwoH", "matrixTwoK", "matrixTwoL", "matrixTwoU", "matrixTwoV",
                                   "matrixTwoW", "precipitateTwoH", "precipitateTwoK", "precipitateTwoL",
                                   "precipitateTwoU", "precipitateTwoV", "precipitateTwoW",
                                   "precipitateTwoRotation"};
    // Checks the whole group that belongs to precipitate 2 in one go: its thirteen text fields,
    // the check box that shows it and its colour. The group must be disabled as long as "None" is
    // chosen.
    auto relationship2Enabled = [&](bool on) {
        for (const char* name : relationship2)
            EXPECT_EQ(field(&dialog, name)->isEnabled(), on) << name;
        EXPECT_EQ(box(&dialog, "showPrecipitateTwo")->isEnabled(), on);
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("colorPrecipitateTwo"))->isEnabled(), on);
    };
    relationship2Enabled(false);

    // Camera length and check boxes change nothing that needs new orientations.
    field(&dialog, "cameraLength")->setText(QStringLiteral("abc"));
    box(&dialog, "showDoubleDiffraction")->setChecked(true);
    EXPECT_FALSE(dialog.changed);
    chooser(&dialog, "choosePrecipitate2")->setCurrentIndex(2);
    relationship2Enabled(true);
    EXPECT_TRUE(dialog.changed);
    // Reset by hand to see what the next choice does by itself: going back to "None" disables the
    // fields but does not ask for new orientations.
    dialog.changed = false;
    chooser(&dialog, "choosePrecipitate2")->setCurrentIndex(0);
    relationship2Enabled(false);
    EXPECT_FALSE(dialog.changed);

    // Re-choosing the source window keeps the copy, edits of the window's crystal notwithstanding.
    cu->crystal->a = 4.2;
    // Brings the values derived from the cell in line with the new edge of 4.2. The pattern's copy
    // was made before this and must still have 3.615 after the OK.
    cu->crystal->updateLatticeMetric();
    // Replaces the "abc" typed above, with which the OK below would be refused.
    field(&dialog, "cameraLength")->setText(QStringLiteral("120"));
    type(&dialog, {{"matrixOneH", "0"}, {"matrixOneK", "1"}, {"matrixOneL", "0"},
                   {"matrixOneU", "0"}, {"matrixOneV", "0"}, {"matrixOneW", "1"},
                   {"precipitateOneH", "0"}, {"precipitateOneK", "1"}, {"precipitateOneL", "0"},
                   {"precipitateOneU", "0"}, {"precipitateOneV", "0"}, {"precipitateOneW", "1"}});
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(pattern.matrixCrystal, matrix);
    EXPECT_NEAR(pattern.matrixCrystal->a, 3.615, 1e-9);
    EXPECT_EQ(pattern.precipitate1Orientation1.x, 0.0);
    EXPECT_EQ(pattern.precipitate1Orientation1.y, 1.0);
    EXPECT_EQ(pattern.cameraLength, 120.0);
    EXPECT_TRUE(pattern.showDoubleDiffraction);

    // Choosing another window copies that window's crystal.
    chooser(&dialog, "chooseMatrix")->setCurrentIndex(1);
    // Unlike the camera length, another matrix needs new orientations, so the choice marks the
    // dialog as changed at once.
    EXPECT_TRUE(dialog.changed);
    // Makes the precipitate plane (1 1 0), to be set parallel to the matrix plane (0 1 0). The
    // direction [0 0 1] lies in both, so the relationship is still possible and OK goes through.
    type(&dialog, {{"precipitateOneH", "1"}});
    scriptedUi().clear();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(pattern.matrixName, "Si");
    EXPECT_NEAR(pattern.matrixCrystal->a, 5.431, 1e-9);
}

TEST_F(MatrixPrecipitateTest, DialogWithoutCrystalWindowsRefusesOK)
{
    // This crystal belongs to no window, so the dialog has nothing to offer in its choosers.
    std::unique_ptr<TCrystal> current(makeCopper());
    Pattern pattern(current.get());
    TMatrixPrecipitateDialog dialog(&pattern, nullptr);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
    TCrystal* matrix = pattern.matrixCrystal;
    // Called directly, which goes past the disabled button: accept itself has to refuse as well
    // and leave the matrix alone.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(pattern.matrixCrystal, matrix);
}

// --- the window -------------------------------------------------------------------------------------------

TEST_F(MatrixPrecipitateTest, WindowTitleCentreZoomWheelMenuAndCopy)
{
    TMatrixPrecipitateWindow* window = openThreeCrystalPattern();
    ASSERT_NE(window, nullptr);
    Pattern& pattern = *window->pattern;
    EXPECT_EQ(window->windowTitle(), "Matrix A - Precipitate B - Precipitate C");
    EXPECT_EQ(window->kind, kMatrixPrecipitateWindowKind);
    EXPECT_EQ(currentTool(), kPointerTool);
    ASSERT_NE(pattern.latticeOfRole(kPrecipitate2Role), nullptr);
    for (int role : {kMatrixRole, kPrecipitate1Role, kPrecipitate2Role}) {
        TRecipLattice* lattice = pattern.latticeOfRole(role);
        EXPECT_EQ(lattice->window, window);
        EXPECT_FALSE(lattice->drawKikuchiLines);
        EXPECT_EQ(QPoint(lattice->centreX, lattice->centreY), QPoint(375, 310)) << role;
    }
    EXPECT_EQ(pattern.latticeOfRole(kPrecipitate2Role)->spotColor, kBlueColor);
    window->resize(801, 600);
    // Lets the pending events of the resize run before the centres are read. The new centre is
    // half the size in whole pixels, so 801 gives 400.
    QApplication::processEvents();
    for (int role : {kMatrixRole, kPrecipitate1Role, kPrecipitate2Role})
        EXPECT_EQ(QPoint(pattern.latticeOfRole(role)->centreX, pattern.latticeOfRole(role)->centreY),
                  QPoint(400, 300));

    setCurrentTool(kZoomTool);
    // With the zoom tool a click with Shift doubles the camera length, from 150 to 300, and the
    // view scale goes from 1 to 2 with it. Adding Alt halves it again. The lattices have to
    // follow, as each holds its own camera length and scale.
    sendMouse(window, QEvent::MouseButtonPress, QPoint(100, 100), Qt::ShiftModifier);
    EXPECT_EQ(pattern.cameraLength, 300.0);
    EXPECT_EQ(pattern.viewScale(), 2.0);
    EXPECT_FLOAT_EQ(pattern.latticeOfRole(kPrecipitate2Role)->cameraLength, 300.0f);
    EXPECT_EQ(pattern.latticeOfRole(kPrecipitate1Role)->scale, 2.0);
    sendMouse(window, QEvent::MouseButtonPress, QPoint(100, 100), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(pattern.cameraLength, 150.0);
    EXPECT_EQ(pattern.viewScale(), 1.0);
    pattern.setLockCameraLength(true);
    sendMouse(window, QEvent::MouseButtonPress, QPoint(100, 100), Qt::ShiftModifier);
    EXPECT_EQ(pattern.cameraLength, 150.0);

    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 40), QPointF(10, 40), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // A new event counts as accepted. Clearing that first makes the returned value tell
        // whether the window took the event.
        e.setAccepted(false);
        QApplication::sendEvent(window, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(wheel(5)); // locked: taken, nothing changes
    EXPECT_EQ(pattern.cameraLength, 150.0);
    pattern.setLockCameraLength(false);
    // Without the lock a delta of 5 is too small for a step, so the event is left unaccepted and
    // the length stays. With the lock on, the same event was taken.
    EXPECT_FALSE(wheel(5));
    EXPECT_EQ(pattern.cameraLength, 150.0);
    EXPECT_TRUE(wheel(120));
    // One notch is a delta of 120 and multiplies the length by the square root of 1.2: 150 becomes
    // about 164.3.
    EXPECT_NEAR(pattern.cameraLength, 150.0 * 1.0954451, 1e-3);

    auto menuTexts = [&] {
        // The caller owns the menu it gets, so it is freed here after its texts have been read.
        std::unique_ptr<QMenu> menu(window->buildContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    };
    EXPECT_EQ(menuTexts(), QStringList({"Edit Common Diffraction Parameters...", "Edit Matrix Diffraction Parameters...",
                                        "Edit Precipitate 1 Diffraction Parameters...",
                                        "Edit Precipitate 2 Diffraction Parameters..."}));
    // The menu goes by the show flag: the crystal of precipitate 2 is still there, yet its entry
    // disappears.
    pattern.showPrecipitate2 = false;
    EXPECT_FALSE(menuTexts().contains("Edit Precipitate 2 Diffraction Parameters..."));

    // Something has to be on the clipboard first. Otherwise a count of 0 after the copy would not
    // show that copying clears the old objects.
    putObjectOnClipboard(new TCrystal);
    window->doCommandCopy();
    EXPECT_EQ(gObjectClipboard->objects->count, 0);

    // The View menu's item opens the parameters dialog.
    window->on_actionViewMenuAboutToShow();
    QAction* options = window->findChild<QAction*>(QStringLiteral("actionReciprocal_Lattice_Options"));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isEnabled());
    scriptedUi().clear();
    options->trigger();
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "dialog");
}

// --- turning, selecting, labels ----------------------------------------------------------------------------

TEST_F(MatrixPrecipitateTest, TurningByMouse)
{
    TMatrixPrecipitateWindow* window = openThreeCrystalPattern();
    ASSERT_NE(window, nullptr);
    Pattern& pattern = *window->pattern;
    paint(window);
    setCurrentTool(kRotateTool);
    const QPoint centre(375, 310);

    // A drag from the centre: the first step has no angle.
    sendMouse(window, QEvent::MouseButtonPress, centre);
    // The direct beams of all three crystals lie on this point, and the matrix is the one that
    // gets selected.
    ASSERT_EQ(pattern.selectedPattern, pattern.latticeOfRole(kMatrixRole));
    sendMouse(window, QEvent::MouseMove, centre + QPoint(25, 0));
    EXPECT_EQ(pattern.matrixRotation, 0.0);
    EXPECT_TRUE(finite(pattern.matrixCrystal->viewMatrix));
    // The pointer goes from (25, 0) to (25, 25) around the centre, and atan2(25, 25) is 45
    // degrees. As y runs down the screen, that is a clockwise turn and counts as positive.
    sendMouse(window, QEvent::MouseMove, centre + QPoint(25, 25));
    EXPECT_NEAR(pattern.matrixRotation, 45.0, 1e-4); // clockwise on the screen
    pattern.writeSettings();
    EXPECT_NEAR(QSettings().value(QStringLiteral("MatrixPrecipitate/matrixRotation")).toDouble(), 45.0, 1e-4);
    EXPECT_EQ(pattern.precipitate1Rotation, 0.0);

    // The sum keeps its sign when whole turns are taken away.
    const double a = 20.0 * std::asin(1.0) / 90.0;
    // For the positive sign the last vector lies 20 degrees before the pointer, so 350 + 20 = 370
    // becomes 10. For the negative sign all is mirrored: -350 - 20 = -370 becomes -10, not 350.
    for (double sign : {1.0, -1.0}) {
        pattern.matrixRotation = 350.0 * sign;
        pattern.lastDragVector = Vector4(100 * std::cos(a), -sign * 100 * std::sin(a), 0);
        QMouseEvent e(QEvent::MouseMove, QPointF(centre + QPoint(100, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        pattern.rotateByMouse(&e);
        EXPECT_NEAR(pattern.matrixRotation, 10.0 * sign, 1e-4);
    }

    // With Alt every crystal turns, without touching the stored angles.
    pattern.computeOrientations();
    // A copy, since the turn with Alt changes the view matrix in place.
    const Matrix4 unrotated = pattern.precipitate1Crystal->viewMatrix;
    // From (100, 0) to (0, 100) is a quarter turn, large enough to change the first matrix element
    // by more than 0.5.
    pattern.lastDragVector = Vector4(100, 0, 0);
    QMouseEvent alt(QEvent::MouseMove, QPointF(centre + QPoint(0, 100)), QPointF(), Qt::NoButton, Qt::LeftButton,
                    Qt::AltModifier);
    pattern.rotateByMouse(&alt);
    EXPECT_EQ(pattern.precipitate1Rotation, 0.0);
    EXPECT_GT(std::fabs(pattern.precipitate1Crystal->viewMatrix[0][0] - unrotated[0][0]), 0.5);
    // Builds the orientations again from the stored angles. As Alt did not change those, its turn
    // is gone afterwards.
    pattern.computeOrientations();
    expectMatrixNear(pattern.precipitate1Crystal->viewMatrix, unrotated);
}

TEST_F(MatrixPrecipitateTest, SelectionOrderAndLabelPositions)
{
    TMatrixPrecipitateWindow* window = openThreeCrystalPattern();
    ASSERT_NE(window, nullptr);
    Pattern& pattern = *window->pattern;
    // Precipitate 1 a copy of the matrix lying on top of it.
    pattern.replaceCrystal(kPrecipitate1Role, new TCrystal(*pattern.matrixCrystal));
    // A crystal put in by hand has to go through the steps that the window's command would take: a
    // lattice, the window, the centre and then the orientations. Only then can painting give its
    // spots their places.
    giveLattices(pattern);
    pattern.setWindow(window);
    pattern.setPatternCentre(QPoint(375, 310));
    pattern.computeOrientations();
    paint(window);
    TRecipLattice* matrix = pattern.latticeOfRole(kMatrixRole);
    const Reflection* r = matrix->findReflection(2, 0, 0);
    ASSERT_TRUE(r && r->drawn);
    const Reflection* q = pattern.latticeOfRole(kPrecipitate1Role)->findReflection(2, 0, 0);
    ASSERT_TRUE(q && q->drawn);
    // Both spots lie on the same pixel, so the click below could mean either crystal. The matrix
    // has to win.
    EXPECT_EQ(QPoint(q->x, q->y), QPoint(r->x, r->y));
    sendMouse(window, QEvent::MouseButtonPress, QPoint(r->x, r->y));
    EXPECT_EQ(pattern.selectedPattern, matrix);

    pattern.replaceCrystal(kPrecipitate3Role, new TCrystal(*pattern.matrixCrystal));
    giveLattices(pattern);
    // The rows go through all eight combinations of the three flags, with precipitate 3 shown in
    // each. The positions are no plain count: precipitate 3 gets 1 next to the matrix alone but 2
    // when it is by itself. Position 0 is used just where the matrix is hidden, and two crystals
    // in one row never share a position.
    const struct {
        bool matrix, p1, p2;
        int p1Position, p2Position, p3Position; // -1: not drawn
    } rows[] = {
        {true, true, true, 1, 3, 2},    {true, true, false, 1, -1, 3},   {true, false, true, -1, 1, 3},
        {true, false, false, -1, -1, 1}, {false, true, true, 0, 1, 3},   {false, true, false, 0, -1, 3},
        {false, false, true, -1, 0, 1},  {false, false, false, -1, -1, 2},
    };
    QImage image(200, 200, QImage::Format_ARGB32);
    for (const auto& row : rows) {
        pattern.showMatrix = row.matrix;
        pattern.showPrecipitate1 = row.p1;
        pattern.showPrecipitate2 = row.p2;
        pattern.showPrecipitate3 = true;
        // Sets a value that means "not drawn". Without it, a crystal hidden in this row would
        // still show the position it got in an earlier one.
        for (int role = 1; role <= 3; ++role)
            pattern.latticeOfRole(role)->labelPosition = -1;
        // Made anew in each round, so it ends with the round: an image can have one active painter
        // at a time.
        QPainter painter(&image);
        pattern.draw(&painter);
        EXPECT_EQ(pattern.latticeOfRole(1)->labelPosition, row.p1Position) << row.matrix << row.p1 << row.p2;
        EXPECT_EQ(pattern.latticeOfRole(2)->labelPosition, row.p2Position) << row.matrix << row.p1 << row.p2;
        EXPECT_EQ(pattern.latticeOfRole(3)->labelPosition, row.p3Position) << row.matrix << row.p1 << row.p2;
    }
}

TEST_F(MatrixPrecipitateTest, RemovingTheSelectedPrecipitateDropsTheSelection)
{
    TMatrixPrecipitateWindow* window = openThreeCrystalPattern();
    ASSERT_NE(window, nullptr);
    Pattern& pattern = *window->pattern;
    // Set directly, with no click, to put the selection on the very lattice that the dialog is
    // about to remove.
    pattern.selectedPattern = pattern.latticeOfRole(kPrecipitate2Role);
    scriptedUi().queueDialog([](QDialog* d) {
        chooser(d, "choosePrecipitate2")->setCurrentIndex(0);
        d->accept();
    });
    pattern.editProperties();
    EXPECT_EQ(pattern.precipitate2Crystal, nullptr);
    // The selection is a plain pointer into a lattice of the pattern. It must be null once that
    // lattice's crystal is gone, or the mouse move below would use it.
    EXPECT_EQ(pattern.selectedPattern, nullptr);
    setCurrentTool(kRotateTool);
    sendMouse(window, QEvent::MouseMove, QPoint(300, 300)); // nothing selected: nothing turns
}

// --- double diffraction between matrix and precipitate -------------------------------------------------

// Wurtzite ZnO on copper along [111], (0001) || (111), and a cube-on-cube
// ordered Cu3Au-like precipitate along [001] at 200 and 400 kV: the spots
// between the two crystals are the sums g1 + g2 of the reference, each where
// the vector puts it and as large as |V_g1| |V_g2| and |g1 + g2| make it, and
// the pattern keeps the zone's rotation symmetry.
TEST_F(MatrixPrecipitateTest, DoubleDiffractionBetweenTwoCrystalsFollowsTheVectors)
{
    const DoubleDiffractionReference reference = readDoubleDiffractionReference();
    ASSERT_EQ(reference.cases.size(), 3u);
    // Looks for one sum by its six indices. The checks below are on the reference itself, so that
    // a changed file or another order of its cases shows up before windows are compared with it.
    auto hasSum = [](const DoubleDiffractionCase& c, std::array<int, 6> hkl) {
        return std::any_of(c.sums.begin(), c.sums.end(),
                           [&](const SumSpot& s) { return std::equal(hkl.begin(), hkl.end(), s.hkl); });
    };
    // The nearest strong sums on copper, and sums of the cube pair that reach
    // beyond 2 / (lambda t) at 200 kV but not at 400 kV.
    EXPECT_TRUE(hasSum(reference.cases[0], {2, -2, 0, -1, -1, 0}));
    EXPECT_FALSE(hasSum(reference.cases[1], {2, 0, 0, 2, 0, 0}));
    EXPECT_TRUE(hasSum(reference.cases[2], {2, 0, 0, 2, 0, 0}));
    EXPECT_TRUE(hasSum(reference.cases[2], {4, 0, 0, -2, 0, 0}));

    for (const DoubleDiffractionCase& c : reference.cases) {
        SCOPED_TRACE(c.name);
        const QString title = QString::fromStdString(c.name);
        TMatrixPrecipitateWindow* window =
            openPairPattern(reference.crystal(c.precipitate), title, c.indices, c.kV);
        ASSERT_NE(window, nullptr);
        // The device has the window's size, so the pattern's centre is the same on both and the
        // recorded places can be compared with the lattice's centre.
        RecordingPaintDevice device(window->width(), window->height());
        window->render(&device);
        const TRecipLattice& matrix = *window->pattern->latticeOfRole(kMatrixRole);
        const TRecipLattice& precipitate = *window->pattern->latticeOfRole(kPrecipitate1Role);
        EXPECT_EQ(drawnCount(matrix), c.drawnMatrix);
        EXPECT_EQ(drawnCount(precipitate), c.drawnPrecipitate);

        const std::vector<DrawnSpot> drawn = sumSpots(device, matrix, precipitate);
        // A wrong number does not stop the test here, so the loop below can still name the sums
        // that are missing.
        EXPECT_EQ(drawn.size(), c.sums.size());
        // Marks spots already paired, so two sums of the reference cannot both be satisfied by one
        // drawn spot.
        std::vector<bool> matched(drawn.size(), false);
        for (const SumSpot& s : c.sums) {
            // The number of spots serves as "none found", as no spot has that index. The distance
            // shrinks with each hit: a spot 0.8 away is taken first and then gives way to one that
            // is 0.3 away.
            size_t best = drawn.size();
            double distance = 1.0; // a whole pixel for the rounding of the centre
            for (size_t i = 0; i < drawn.size(); ++i) {
                const double d = std::hypot(drawn[i].at.x() - s.x, drawn[i].at.y() - s.y);
                if (!matched[i] && d <= distance) {
                    best = i;
                    distance = d;
                }
            }
            const testing::Message sum = testing::Message() << "(" << s.hkl[0] << " " << s.hkl[1] << " " << s.hkl[2]
                                                            << ") + (" << s.hkl[3] << " " << s.hkl[4] << " "
                                                            << s.hkl[5] << ") at " << s.x << ", " << s.y;
            EXPECT_LT(best, drawn.size()) << sum;
            // EXPECT does not leave the loop, and the index would lie past the end of the list, so
            // the round has to end here.
            if (best == drawn.size())
                continue;
            matched[best] = true;
            // The reference has the radius before rounding, and rounding to a whole number moves
            // it by up to 0.5. The rest is a small margin.
            EXPECT_LE(std::fabs(drawn[best].radius - s.radius), 0.52) << sum;
        }

        // Every spot has a partner a turn of 360 / fold degrees on.
        const double turn = 4.0 * std::asin(1.0) / c.fold;
        for (const DrawnSpot& spot : drawn) {
            // Turns the spot about the pattern's centre, which is the origin here. With a fold of
            // 6 the turn is 60 degrees, and a spot at (10, 0) should have a partner near (5,
            // 8.66).
            const QPointF turned(spot.at.x() * std::cos(turn) - spot.at.y() * std::sin(turn),
                                 spot.at.x() * std::sin(turn) + spot.at.y() * std::cos(turn));
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const DrawnSpot& other) {
                // Rounding to whole pixels moves a spot by up to 0.71, and it can happen to both
                // the spot and its partner. Together that is 1.41, just inside this limit.
                return std::hypot(other.at.x() - turned.x(), other.at.y() - turned.y()) <= 1.5;
            })) << spot.at.x() << ", " << spot.at.y();
        }
    }
}

// A sum that lies on a drawn spot of either crystal adds nothing: a copy of
// the matrix on top of it, and a cube of copper atoms twice the matrix's
// edge, whose spots take in every sum. With labels, a sum is named by its
// two reflections, once.
TEST_F(MatrixPrecipitateTest, DoubleDiffractionSkipsSumsOnSpotsAndNamesItsTwoReflections)
{
    const PairIndices cube = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0};
    // Both crystals are related to copper cube on cube. In the copy a sum such as (2 0 0) + (0 2
    // 0) is itself the copper reflection (2 2 0). The doubled cube has the edge 2 * 3.615 = 7.23,
    // so a copper (h k l) falls on its (2h 2k 2l).
    const struct {
        const char* title;
        TCrystal* precipitate;
    } covered[] = {
        {"Copy", makeCopper()},
        {"Doubled", makeCrystal(7.23, 7.23, 7.23, 90, 90, 90, {{29, 0, 0, 0, 0.0}}, 221)},
    };
    for (const auto& c : covered) {
        SCOPED_TRACE(c.title);
        TMatrixPrecipitateWindow* window = openPairPattern(c.precipitate, QString::fromLatin1(c.title), cube, 200);
        ASSERT_NE(window, nullptr);
        RecordingPaintDevice device(window->width(), window->height());
        window->render(&device);
        const TRecipLattice& matrix = *window->pattern->latticeOfRole(kMatrixRole);
        const TRecipLattice& precipitate = *window->pattern->latticeOfRole(kPrecipitate1Role);
        // (2 0 0) of both takes part: there are sums to skip.
        for (TRecipLattice* lattice : {window->pattern->latticeOfRole(kMatrixRole),
                                       window->pattern->latticeOfRole(kPrecipitate1Role)}) {
            const Reflection* g = lattice->findReflection(2, 0, 0);
            ASSERT_TRUE(g && g->drawn);
        }
        EXPECT_TRUE(sumSpots(device, matrix, precipitate).empty());
    }

    const DoubleDiffractionReference reference = readDoubleDiffractionReference();
    ASSERT_FALSE(reference.cases.empty());
    const DoubleDiffractionCase& wurtzite = reference.cases[0];
    TMatrixPrecipitateWindow* window =
        openPairPattern(reference.crystal(wurtzite.precipitate), QStringLiteral("Labelled"), wurtzite.indices,
                        wurtzite.kV);
    ASSERT_NE(window, nullptr);
    TRecipLattice& matrix = *window->pattern->latticeOfRole(kMatrixRole);
    // Set on the matrix lattice alone, after the dialog and before the drawing below. That is
    // enough to have the sums labelled.
    matrix.indexDiffractionSpots = true;
    RecordingPaintDevice device(window->width(), window->height());
    window->render(&device);
    const std::vector<DrawnSpot> spots = sumSpots(device, matrix, *window->pattern->latticeOfRole(kPrecipitate1Role));
    int sumLabels = 0;
    // The text between the two index groups marks the label of a sum; a label with a single group
    // cannot contain it.
    for (const RecordedText& t : device.engine.texts)
        sumLabels += t.text.find("]+[") != std::string::npos;
    EXPECT_EQ(sumLabels, static_cast<int>(spots.size()));
    // Centred above its spot, 25 pixels up from the centre.
    const RecordedText* label = device.find("[2,-2,0]+[-1,-1,0]");
    ASSERT_NE(label, nullptr);
    // Finds the spot by its place, within a pixel of 25.04 above the centre. The offset is added
    // because y runs down, so the spot's own y is negative.
    const auto spot = std::find_if(spots.begin(), spots.end(), [](const DrawnSpot& s) {
        return std::hypot(s.at.x(), s.at.y() + 25.04) < 1.0;
    });
    ASSERT_NE(spot, spots.end());
    const QPointF at = label->position - QPointF(matrix.centreX, matrix.centreY);
    // The text sits 4 pixels above the top of the circle. For a spot at y = -25 with radius 3 that
    // would be -25 - 3 - 4 = -32.
    EXPECT_EQ(at.y(), spot->at.y() - spot->radius - 4);
    // The position is the left end of the text. For a label centred on the spot it has to lie well
    // to the left of the spot, by more than 10 pixels.
    EXPECT_LT(at.x(), spot->at.x() - 10);
}

} // namespace
