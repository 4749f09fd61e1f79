// The crystal window's display and analysis commands, with their dialogs
// driven through the scripted user interaction.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/system_memory.h"
#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/edit_plane_dialog.h"
#include "ui/dialogs/edit_polyhedra_style_dialog.h"
#include "model/diffraction/recip_lattice.h"
#include "model/crystal/structure_file_record.h"
#include "crystal_window_test.h"
#include "movie_decoding.h"
#include "recorded_progress.h"
#include "scripted_user_interaction.h"
#include "../../model/crystal/test_crystal_builder.h"

namespace {

class CrystalWindowCommands : public CrystalWindowTest
{
protected:
    // A cubic crystal of the group with the sites, shown in a window.
    void open(double a, const std::vector<CrystalTestSite>& sites, int group)
    {
        crystal = new TCrystal;
        const double right = std::asin(1.0);
        setTestCell(*crystal, a, a, a, right, right, right);
        setTestBasis(*crystal, sites, true);
        crystal->sortBasisByAtomicNumber();
        crystal->buildAtomTypes();
        crystal->setSpaceGroup(static_cast<int16_t>(group), false);
        crystal->setName("test");
        window = new TCrystalWindow(crystal, QString());
        window->resize(700, 600);
        window->show();
        QApplication::processEvents();
    }
    void openCopper() { open(3.615, {{29, 0, 0, 0}}, 225); }
    void openSodiumChloride() { open(5.64, {{11, 0, 0, 0}, {17, 0.5, 0.5, 0.5}}, 225); }

    // Queues a dialog that fills the named fields and presses OK.
    static void queueFields(std::vector<std::pair<const char*, QString>> fields)
    {
        scriptedUi().queueDialog([fields](QDialog* d) {
            for (const auto& [name, text] : fields) {
                auto* field = d->findChild<QLineEdit*>(name);
                ASSERT_NE(field, nullptr) << name;
                field->setText(text);
            }
            d->accept();
        });
    }
    static void queueCells(const QString& a, const QString& b, const QString& c)
    {
        queueFields({{"numCellsA", a}, {"numCellsB", b}, {"numCellsC", c}});
    }
    void expectCells(int na, int nb, int nc)
    {
        EXPECT_EQ(crystal->numCellsA, na);
        EXPECT_EQ(crystal->numCellsB, nb);
        EXPECT_EQ(crystal->numCellsC, nc);
    }

    TCrystal* crystal = nullptr;
    TCrystalWindow* window = nullptr;
};

} // namespace

TEST_F(CrystalWindowCommands, DisplayStylesSetTheRadiusScale)
{
    openCopper();
    window->doCommandDrawSpaceFilling();
    EXPECT_EQ(crystal->displayStyle, 2);
    EXPECT_EQ(crystal->radiusScale, 2.0f);
    window->doCommandDrawWireFrame();
    EXPECT_EQ(crystal->displayStyle, 1);
    EXPECT_EQ(crystal->radiusScale, 2.0f);
    window->doCommandDrawSpaceFilling();
    window->doCommandDrawBallAndSticks();
    EXPECT_EQ(crystal->displayStyle, 0);
    EXPECT_EQ(crystal->radiusScale, 0.5f);
}

TEST_F(CrystalWindowCommands, NumberOfUnitCells)
{
    openCopper();
    // No count of cells: refused, and the block stays.
    queueCells("0", "2", "3");
    window->doCommandDrawNumberOfUnitCells();
    expectCells(1, 1, 1);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"\"Number of unit cells in A direction\" must be a whole number from 1 to 999."});
    scriptedUi().calls.clear();
    queueCells("1", "2", "3");
    window->doCommandDrawNumberOfUnitCells();
    expectCells(1, 2, 3);

    // The same counts again: nothing is fitted or rebuilt.
    crystal->zoom = 123.0f;
    queueCells("1", "2", "3");
    window->doCommandDrawNumberOfUnitCells();
    EXPECT_EQ(crystal->zoom, 123.0f);

    // A block over the display limit is refused and the old one stays.
    queueCells("999", "999", "999");
    window->doCommandDrawNumberOfUnitCells();
    expectCells(1, 2, 3);
    EXPECT_EQ(crystal->zoom, 123.0f);
    EXPECT_EQ(scriptedUi().messages().size(), 1);

    // Draw Crystal keeps its record in step with the block that stays.
    queueFields({{"viewNumCellsA", "999"}, {"viewNumCellsB", "999"}, {"viewNumCellsC", "999"}});
    window->doCommandDrawCrystal();
    expectCells(1, 2, 3);
    EXPECT_EQ(window->viewSettings.cellsA, 1);
    EXPECT_EQ(window->viewSettings.cellsB, 2);
    EXPECT_EQ(window->viewSettings.cellsC, 3);
    EXPECT_EQ(scriptedUi().messages().size(), 2);
}

TEST_F(CrystalWindowCommands, ExtendCrystal)
{
    openCopper();
    const int atoms = crystal->unitCellAtomCount;
    crystal->setNumberOfUnitCells(2, 2, 2);
    window->doCommandExtendCrystal(); // cancelled
    expectCells(1, 1, 1);
    EXPECT_EQ(crystal->unitCellAtomCount, atoms);

    // An emptied field is no count: refused, the crystal unchanged.
    queueCells("", "2", "1");
    window->doCommandExtendCrystal();
    EXPECT_DOUBLE_EQ(crystal->b, 3.615);
    EXPECT_EQ(crystal->unitCellAtomCount, atoms);
    queueCells("1", "2", "1");
    window->doCommandExtendCrystal();
    expectCells(1, 1, 1);
    EXPECT_DOUBLE_EQ(crystal->a, 3.615);
    EXPECT_DOUBLE_EQ(crystal->b, 2 * 3.615);
    EXPECT_EQ(crystal->unitCellAtomCount, 2 * atoms);
}

// A supercell the machine cannot hold (999 x 999 x 100 cells of four
// atoms: 400 million atoms, under what an int counts) is refused with the
// memory message before anything is allocated: the dialog stays open for
// other counts, the crystal keeps its cell and atoms, the program goes on.
TEST_F(CrystalWindowCommands, ExtendCrystalBeyondMemoryStaysInTheDialog)
{
    openCopper();
    const int atoms = crystal->unitCellAtomCount;
    ASSERT_EQ(atoms, 4);
    bool stayedOpen = false;
    QStringList refusal;
    scriptedUi().queueDialog([&](QDialog* d) {
        d->findChild<QLineEdit*>("numCellsA")->setText("999");
        d->findChild<QLineEdit*>("numCellsB")->setText("999");
        d->findChild<QLineEdit*>("numCellsC")->setText("100");
        d->accept();
        stayedOpen = d->isVisible() && d->result() == 0;
        refusal = scriptedUi().messages();
        EXPECT_EQ(crystal->unitCellAtomCount, atoms);
        d->findChild<QLineEdit*>("numCellsA")->setText("2");
        d->findChild<QLineEdit*>("numCellsB")->setText("1");
        d->findChild<QLineEdit*>("numCellsC")->setText("1");
        d->accept();
    });
    {
        const ScopedMemoryFigures scarce(qint64(1) << 20);
        window->doCommandExtendCrystal();
    }
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refusal, QStringList{"There is not enough memory for 399200400 atoms of a crystal (511.6 GB); "
                                   "1.0 MB can still be given."})
        << refusal.join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(crystal->a, 2 * 3.615);
    EXPECT_EQ(crystal->unitCellAtomCount, 2 * atoms);

    // The crystal itself refuses such a supercell with nothing changed.
    EXPECT_FALSE(crystal->extendCrystal(999, 999, 100));
    EXPECT_DOUBLE_EQ(crystal->a, 2 * 3.615);
    EXPECT_EQ(crystal->basisAtomCount, 2 * atoms);
    EXPECT_EQ(crystal->unitCellAtomCount, 2 * atoms);
}

// A factor the cell cannot be scaled by is refused in the dialog, naming the
// field, and so are factors that leave no atom in the cell: the cell and its
// atoms stay as they were.
TEST_F(CrystalWindowCommands, ScaleUnitCellVolume)
{
    openCopper();
    const QImage shown = window->grab().toImage();
    const QString factor = "\"Scaling of B\" must be a number from 0.01 to 100.";
    const struct {
        std::vector<std::pair<const char*, QString>> fields;
        QString message;
    } cases[] = {
        {{{"scalingB", ""}}, factor},
        {{{"scalingB", "abc"}}, factor},
        {{{"scalingB", "0"}}, factor},
        {{{"scalingB", "1e-38"}}, factor},
        {{{"scalingB", "0.005"}}, factor},
        {{{"scalingB", "-2"}}, factor},
        {{{"scalingB", "1e38"}}, factor},
        {{{"scalingB", "nan"}}, factor},
        {{{"scalingB", "inf"}}, factor},
        {{{"scalingB", "101"}}, factor},
        // Every atom of the face-centred cell lies on a face, outside the
        // middle half that would be kept.
        {{{"scalingA", "0.5"}, {"scalingB", "0.5"}, {"scalingC", "0.5"}},
         "The unit cell scaled by 0.5 x 0.5 x 0.5 would hold no atom."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.back().second.toStdString());
        scriptedUi().clear();
        queueFields(c.fields);
        window->doCommandScaleUnitCellVolume();
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message}) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_DOUBLE_EQ(crystal->a, 3.615);
        EXPECT_DOUBLE_EQ(crystal->b, 3.615);
        EXPECT_EQ(crystal->unitCellAtomCount, 4);
        EXPECT_TRUE(window->grab().toImage() == shown);
    }
    scriptedUi().clear();

    queueFields({{"scalingA", "2"}, {"scalingB", "1"}, {"scalingC", "1"}});
    window->doCommandScaleUnitCellVolume();
    EXPECT_NEAR(crystal->a, 7.23, 1e-4);
    EXPECT_NEAR(crystal->b, 3.615, 1e-4);

    // Halved along A only, the atoms in the middle of the cell stay.
    queueFields({{"scalingA", "0.5"}, {"scalingB", "1"}, {"scalingC", "1"}});
    window->doCommandScaleUnitCellVolume();
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_NEAR(crystal->a, 3.615, 1e-4);
    EXPECT_GT(crystal->unitCellAtomCount, 0);
}

TEST_F(CrystalWindowCommands, BackgroundKindsKeepTheCustomColour)
{
    openCopper();
    scriptedUi().queueAnswer(QColor(10, 20, 30));
    window->doCommandCustomBackground();
    EXPECT_EQ(window->colorKind, 6);
    const ColorRGB custom = window->windowColor;
    EXPECT_EQ(custom.toQColor(), QColor(10, 20, 30));

    window->doCommandRedBackground();
    EXPECT_EQ(window->colorKind, 3);
    EXPECT_EQ(window->windowColor, custom);

    // Choose... starts on it; cancelled it still switches to it.
    window->doCommandCustomBackground();
    EXPECT_EQ(scriptedUi().calls.back().path, QColor(10, 20, 30).name());
    EXPECT_EQ(window->colorKind, 6);
    EXPECT_EQ(window->windowColor, custom);
}

TEST_F(CrystalWindowCommands, ReciprocalLatticeTakesTheContrastOfABlackBackground)
{
    openCopper();
    window->doCommandBlackBackground();
    window->doCommandViewReciprocalLattice();
    EXPECT_EQ(crystal->latticeView, 1);
    TRecipLattice* lattice = crystal->reciprocalLattice;
    ASSERT_NE(lattice, nullptr);
    EXPECT_EQ(lattice->spotColor, kWhiteColor);
    EXPECT_TRUE(lattice->spotColorSet);
    window->doCommandWhiteBackground();
    window->doCommandViewRealAndReciprocalLattice();
    EXPECT_EQ(crystal->latticeView, 2);
    EXPECT_EQ(crystal->reciprocalLattice, lattice);
    EXPECT_EQ(lattice->textColor, kWhiteColor);
    window->doCommandViewRealLattice();
    EXPECT_EQ(crystal->latticeView, 0);
}

TEST_F(CrystalWindowCommands, PolyhedraAndPlaneEditors)
{
    openSodiumChloride();
    window->doCommandViewPolyhedraProperties(); // no polyhedra yet: nothing
    EXPECT_EQ(window->polyhedraDialog, nullptr);

    window->doCommandShowPolyhedra();
    EXPECT_TRUE(crystal->showPolyhedra);
    ASSERT_FALSE(crystal->polyhedronStyles.isEmpty());
    window->doCommandEditPolyhedra();
    window->doCommandEditPolyhedra();
    EXPECT_EQ(window->findChildren<TEditPolyhedraStyleDialog*>().size(), 1);
    ASSERT_TRUE(window->polyhedraDialog->isVisible());
    window->doCommandViewPolyhedraProperties();
    EXPECT_FALSE(window->polyhedraDialog->isVisible());

    window->doCommandEditPlane();
    TEditPlaneDialog* plane = window->planeDialog;
    ASSERT_NE(plane, nullptr);
    crystal->planeIndices = Vector4(2, 1, 1, 0);
    window->doCommandEditPlane();
    EXPECT_EQ(window->planeDialog, plane);
    EXPECT_EQ(plane->findChild<QLineEdit*>("planeH")->text(), "2");
}

// Plane Control repaints the crystal at every key typed into an index
// without taking the keyboard away: -12 can be typed, and what is left in a
// field when the user leaves it is judged there and then.
TEST_F(CrystalWindowCommands, PlaneIndicesAreTypedKeyByKey)
{
    openCopper();
    window->doCommandEditPlane();
    TEditPlaneDialog* plane = window->planeDialog;
    ASSERT_NE(plane, nullptr);
    plane->findChild<QCheckBox*>("showPlane")->click();
    ASSERT_TRUE(crystal->plane);
    auto* h = plane->findChild<QLineEdit*>("planeH");
    plane->activateWindow();
    QApplication::setActiveWindow(plane);
    h->setFocus();
    h->selectAll();
    QApplication::processEvents();
    ASSERT_TRUE(h->hasFocus());
    auto typeKey = [](QChar key) {
        QTest::keyClicks(QApplication::focusWidget(), QString(key));
        QApplication::processEvents();
    };
    for (QChar key : QStringLiteral("-12"))
        typeKey(key);
    EXPECT_EQ(h->text(), "-12");
    EXPECT_EQ(crystal->planeIndices, Vector4(-12, 0, 0, 0));
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    // A lone minus sign left behind is refused when the focus moves on.
    h->selectAll();
    typeKey(QLatin1Char('-'));
    plane->findChild<QLineEdit*>("planeK")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(scriptedUi().messages(), QStringList{"\"h\" must be a whole number from -999 to 999."});
    EXPECT_EQ(h->text(), "-12");
    EXPECT_EQ(crystal->planeIndices, Vector4(-12, 0, 0, 0));
}

// Return in an index field that gives no plane leaves Plane Control open,
// with the message and the field selected to be typed again.
TEST_F(CrystalWindowCommands, PlaneControlStaysOpenWhenReturnGivesNoPlane)
{
    openCopper();
    crystal->planeIndices = Vector4(1, 0, 0, 0);
    window->doCommandEditPlane();
    TEditPlaneDialog* plane = window->planeDialog;
    ASSERT_NE(plane, nullptr);
    auto* h = plane->findChild<QLineEdit*>("planeH");
    const struct {
        const char* typed;
        QString message;
    } cases[] = {{"0", "\"h\", \"k\" and \"l\" must not all be 0."},
                 {"-", "\"h\" must be a whole number from -999 to 999."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        scriptedUi().clear();
        plane->activateWindow();
        QApplication::setActiveWindow(plane);
        h->setFocus();
        h->selectAll();
        QTest::keyClicks(h, c.typed);
        QTest::keyClick(h, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(plane->isVisible());
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message}) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_TRUE(h->hasFocus());
        EXPECT_EQ(h->selectedText(), "1");
        EXPECT_EQ(crystal->planeIndices, Vector4(1, 0, 0, 0));
    }
}

TEST_F(CrystalWindowCommands, DrawCrystalAlongAPlaneNormal)
{
    openCopper();
    scriptedUi().queueDialog([](QDialog* d) {
        d->findChild<QRadioButton*>("viewDirectionHKL")->setChecked(true);
        for (const char* name : {"viewUH", "viewVK", "viewTI"})
            d->findChild<QLineEdit*>(name)->setText("1");
        d->findChild<QLineEdit*>("viewNumCellsA")->setText("2");
        d->accept();
    });
    window->doCommandDrawCrystal();
    EXPECT_EQ(crystal->zoneAxis, Vector4(1, 1, 1, 0));
    Vector4 seen;
    crystal->currentZoneAxis(seen);
    EXPECT_EQ(seen, Vector4(1, 1, 1, 0));
    expectCells(2, 1, 1);
    EXPECT_TRUE(window->viewSettings.directionIsPlaneNormal);

    // Cancelled: nothing of the crystal changes.
    window->doCommandDrawCrystal();
    expectCells(2, 1, 1);
    EXPECT_EQ(crystal->zoneAxis, Vector4(1, 1, 1, 0));
}

// Wurtzite ZnO on hexagonal axes, viewed along the normals of planes typed
// in four indices. The normal of (hkl) has the direct-lattice components
// G* (h, k, l), G* the reciprocal metric; for hexagonal axes
// G* = [[4, 2, 0], [2, 4, 0], [0, 0, 3a^2/c^2]] / 3a^2.
TEST_F(CrystalWindowCommands, DrawCrystalAlongFourIndexPlaneNormals)
{
    // The folder of this area's data need not exist: clean the path first.
    QFile file(QDir::cleanPath(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crosssection/zno_wurtzite.at")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    crystal = new TCrystal(new StructureFileRecord(file.readAll().constData(), kStructureFileNative));
    ASSERT_TRUE(crystal->hexagonalAxes);
    window = new TCrystalWindow(crystal, QStringLiteral("ZnO"));
    window->show();
    QApplication::processEvents();
    const double a = 3.253, c = 5.213;
    ASSERT_NEAR(crystal->a, a, 1e-4);
    ASSERT_NEAR(crystal->c, c, 1e-4);

    const struct {
        const char *h, *k, *l; // i is derived
        const char* label;     // the zone label of the view
    } planes[] = {
        {"1", "0", "0", "[2,1,0]"}, // (10-10)
        {"1", "1", "0", "[1,1,0]"}, // (11-20)
        {"0", "0", "1", "[0,0,1]"}, // (0001)
        {"1", "0", "1", nullptr},   // (10-11): no low-index zone
    };
    for (const auto& p : planes) {
        SCOPED_TRACE(std::string(p.h) + p.k + p.l);
        scriptedUi().queueDialog([&p](QDialog* d) {
            d->findChild<QRadioButton*>("viewDirectionHKL")->setChecked(true);
            d->findChild<QRadioButton*>("fourIndexNotation")->setChecked(true);
            d->findChild<QLineEdit*>("viewUH")->setText(p.h);
            d->findChild<QLineEdit*>("viewVK")->setText(p.k);
            d->findChild<QLineEdit*>("viewWL")->setText(p.l);
            d->accept();
        });
        window->doCommandDrawCrystal();

        const double h = std::atof(p.h), k = std::atof(p.k), l = std::atof(p.l);
        const Vector4 normal((4 * h + 2 * k) / (3 * a * a), (2 * h + 4 * k) / (3 * a * a), l / (c * c), 0.0);
        Vector4 seen;
        transformVector(seen, crystal->viewMatrix, normal);
        const double off = std::atan2(std::hypot(seen.x, seen.y), seen.z) * 180.0 / M_PI;
        EXPECT_LT(off, 0.01) << "degrees between the view and the plane normal";
        if (p.label) {
            Vector4 zone;
            crystal->currentZoneAxis(zone);
            const QString text = QString::asprintf("[%d,%d,%d]", roundToInt(zone.x), roundToInt(zone.y), roundToInt(zone.z));
            EXPECT_EQ(text.toStdString(), p.label);
        }
        // The record keeps the plane as typed, so the next opening shows it.
        EXPECT_EQ(window->viewSettings.fourIndexDirection, Vector4(h, k, l, -(h + k)));
        EXPECT_EQ(window->viewSettings.fourIndexDirection.w, -(h + k));
    }
}

TEST_F(CrystalWindowCommands, MovieAxisChoices)
{
    openCopper();
    QSettings().remove("structurefile/opendirectory");
    QTemporaryDir folder;
    const struct {
        const char* button;
        int axis;
        int frames;
    } cases[] = {{"rotateX", 0, 120}, {"rotateY", 1, 120}, {"rotateZ", 2, 120}, {"rotateXYZ", 4, 360},
                 {"rotate111", 3, 120}};
    for (const auto& c : cases) {
        scriptedUi().queueAnswer(folder.filePath(QString("%1.mpg").arg(c.button)));
        scriptedUi().queueDialog([&c](QDialog* d) {
            d->findChild<QRadioButton*>(c.button)->setChecked(true);
            d->accept();
        });
        window->doCommandCreateMovie();
        EXPECT_TRUE(window->recording) << c.button;
        EXPECT_EQ(window->rotationAxis, c.axis) << c.button;
        EXPECT_EQ(window->movieFrameCount, c.frames) << c.button;
        window->stopMovie();
    }
    EXPECT_EQ(scriptedUi().calls.front().title, "Save Movie File");
    EXPECT_EQ(scriptedUi().calls.front().path, QDir::homePath() + "/test");

    // A cancelled movie dialog starts nothing.
    scriptedUi().queueAnswer(folder.filePath("none.mpg"));
    window->doCommandCreateMovie();
    EXPECT_FALSE(window->recording);
    EXPECT_FALSE(QFile::exists(folder.filePath("none.mpg")));
}

// Closing the window is the only way to stop a movie. Recording onto an
// existing movie and closing half-way, past the question about the crystal's
// changes, leaves the older movie byte for byte and says the new one was
// not written.
TEST_F(CrystalWindowCommands, ClosingHalfWayThroughAMovieKeepsTheOlderOne)
{
    openCopper();
    QTemporaryDir folder;
    const QString path = folder.filePath("turn.mpg");
    const QByteArray older = writeTestMovie(path, 12);
    ASSERT_FALSE(older.isEmpty());
    scriptedUi().queueAnswer(path);
    scriptedUi().queueAnswer(0); // Replace
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    window->doCommandCreateMovie();
    ASSERT_TRUE(window->recording);
    QElapsedTimer clock;
    clock.start();
    while (window->movieFrame < 60 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(window->recording);

    crystal->modified = true;
    scriptedUi().queueAnswer(1); // Discard
    QPointer<TCrystalWindow> closing(window);
    EXPECT_TRUE(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
    window = nullptr;
    expectMovieNotWritten(path, older);
    EXPECT_TRUE(scriptedUi().messages().last().contains(" of 121 frames.")) << scriptedUi().messages().last().toStdString();
}

// New Cross Section refuses in the dialog a width, height, depth or count
// it cannot build, naming the field, and a slab beyond memory with the
// memory message: the dialog stays open and no window opens.
TEST_F(CrystalWindowCommands, NewCrossSectionRefusesSizesItCannotBuild)
{
    openCopper();
    const QString side = " must be a number from 1 to 10000.";
    const struct {
        std::vector<std::pair<const char*, QString>> fields;
        const char* depth; // the fixed depth chosen: "specified", "times" or none
        QString message;
    } cases[] = {
        {{{"width", "1e38"}}, nullptr, QString::fromUtf8("\"Width [Å]\"") + side},
        {{{"width", "1000000"}}, nullptr, QString::fromUtf8("\"Width [Å]\"") + side},
        {{{"width", "abc"}}, nullptr, QString::fromUtf8("\"Width [Å]\"") + side},
        {{{"height", "0"}}, nullptr, QString::fromUtf8("\"Height [Å]\"") + side},
        {{{"height", "nan"}}, nullptr, QString::fromUtf8("\"Height [Å]\"") + side},
        {{{"specifiedDepth", "1e38"}}, "specified", QString::fromUtf8("\"Specified depth [Å]\"") + side},
        {{{"timesRepeatDistance", "3.5"}}, "times",
         "\"Use n times repeat along the zone axis\" must be a whole number from 1 to 1000."},
        {{{"width", "10000"}, {"height", "10000"}, {"specifiedDepth", "10000"}}, "specified",
         "There is not enough memory for 93416059479 atoms of a cross-section (54288.3 GB); 1.0 MB can still be "
         "given."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        scriptedUi().clear();
        scriptedUi().queueAnswer(0); // Build, when told a count of millions of atoms
        bool stayedOpen = false;
        scriptedUi().queueDialog([&](QDialog* d) {
            if (c.depth) {
                d->findChild<QGroupBox*>("useFixedDepth")->setChecked(true);
                d->findChild<QRadioButton*>(strcmp(c.depth, "times") == 0 ? "integralDepthButton"
                                                                          : "specifiedDepthButton")
                    ->setChecked(true);
            }
            for (const auto& [name, text] : c.fields)
                d->findChild<QLineEdit*>(name)->setText(text);
            d->accept();
            stayedOpen = d->isVisible() && d->result() == 0;
            d->reject();
        });
        {
            const ScopedMemoryFigures scarce(qint64(1) << 20);
            window->doCommandNewCrossSection();
        }
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message}) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_EQ(gWindowList.count, 1);
    }
}

TEST_F(CrystalWindowCommands, NewCrossSectionOpensItsWindowOnOk)
{
    openCopper();
    scriptedUi().queueDialog([](QDialog* d) { d->reject(); });
    window->doCommandNewCrossSection();
    EXPECT_EQ(gWindowList.count, 1);

    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    window->doCommandNewCrossSection();
    ASSERT_EQ(gWindowList.count, 2);
    auto* section = dynamic_cast<TCrossSectionWindow*>(gWindowList.at(1));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->windowTitle(), "Cross Section of test");
}

// A build cancelled in its progress window opens no window and comes back
// to the dialog with what was typed.
TEST_F(CrystalWindowCommands, NewCrossSectionCancelledInItsBuildReturnsToTheDialog)
{
    openCopper();
    RecordedProgress progress;
    progress.cancelDuring = QStringLiteral("Building the cross-section");
    QStringList widths;
    scriptedUi().queueDialog([&](QDialog* d) {
        d->findChild<QLineEdit*>("width")->setText("120");
        d->accept();
    });
    scriptedUi().queueDialog([&](QDialog* d) {
        widths << d->findChild<QLineEdit*>("width")->text();
        d->reject();
    });
    window->doCommandNewCrossSection();
    EXPECT_EQ(widths, QStringList{"120"});
    EXPECT_EQ(progress.labels.value(0), "Building the cross-section");
    EXPECT_EQ(gWindowList.count, 1);
}
