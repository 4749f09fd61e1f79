// The crystal's OpenGL view in a real OpenGL widget, and the crystal
// window's switch between its 2-D area and the OpenGL view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>

#include "core/object_list.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/crystal_window.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/gl3d/atom_spheres_gl.h"
#include "ui/gl3d/opengl_widget.h"
#include "scripted_user_interaction.h"

namespace {

// A 6 angstrom cubic P1 cell holding oxygen and copper 2 angstrom apart
// along a, drawn red and blue, bonded by one O-Cu rule.
TCrystal* oxygenCopperCrystal()
{
    auto* crystal = new TCrystal;
    crystal->a = crystal->b = crystal->c = 6.0;
    // The angles are in radians; asin(1) is a right angle.
    crystal->alpha = crystal->beta = crystal->gamma = std::asin(1.0);
    // The edges and angles are plain fields, so the metric has to be brought up to date by hand
    // once they are set.
    crystal->updateLatticeMetric();
    // The array is replaced whole, so the old one is freed first and the count is set to match the
    // new length.
    delete[] crystal->basisAtoms;
    crystal->basisAtoms = new AtomSite[2];
    crystal->basisAtomCount = 2;
    const int z[2] = {8, 29};
    // Coordinates are fractions of the 6 angstrom edge, so 2/6 more along a is 2 angstroms.
    const double x[2] = {0.3, 0.3 + 2.0 / 6.0};
    // The spheres are drawn at half these values, 0.39 and 0.81. The gap between them is 2 - 0.39
    // - 0.81 = 0.8, and its middle lies 0.39 + 0.4 = 0.79 from the oxygen centre, which is where
    // the bond changes colour.
    const double radius[2] = {0.78, 1.62};
    const ColorRGB color[2] = {kRedColor, kBlueColor};
    for (int i = 0; i < 2; ++i) {
        AtomSite& atom = crystal->basisAtoms[i];
        atom.atomicNumber = static_cast<int16_t>(z[i]);
        // The symbol table starts at 0 with atomic number 1, hence the - 1.
        atom.symbol = gElementSymbols[z[i] - 1];
        atom.radius = radius[i];
        atom.color = color[i];
        atom.x = x[i];
        atom.y = atom.z = 0.5;
    }
    // From here on the calls work from the finished cell and basis, so a change to the atoms above
    // must stay ahead of them.
    crystal->sortBasisByAtomicNumber();
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(1, false);
    crystal->updateViewMatrix();
    crystal->centerInView();
    crystal->projectDisplayList();

    delete crystal->bondRules;
    crystal->bondRules = new TLinkedList<BondRule>;
    auto* rule = new BondRule;
    rule->firstAtomicNumber = 8;
    rule->secondAtomicNumber = 29;
    // The range holds the 2 angstrom distance but not the 4 angstroms from the copper to the next
    // cell's oxygen, so only one bond per cell results.
    rule->minimumDistance = 1.5f;
    rule->maximumDistance = 2.5f;
    crystal->bondRules->append(rule);
    crystal->defaultBondRulesMade = true;
    crystal->showBonds = true;
    return crystal;
}

// The pointer goes into the crystal's own array and is valid only as long as that array; nullptr
// means that no shown atom has this number.
const DisplayAtom* displayAtomOf(TCrystal& crystal, int atomicNumber)
{
    for (int i = 0; i < crystal.displayCount; ++i)
        if (crystal.displayAtoms[i].atom.atomicNumber == atomicNumber)
            return &crystal.displayAtoms[i];
    return nullptr;
}

// The channel (0 red, 1 green, 2 blue) that clearly outweighs both others, else -1.
int dominantChannel(QRgb c)
{
    // A channel must lead both others by more than 60, so shading does not matter: (200, 100, 100)
    // gives 0, while (200, 150, 0) and any grey give -1.
    const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
    for (int k = 0; k < 3; ++k)
        if (v[k] > v[(k + 1) % 3] + 60 && v[k] > v[(k + 2) % 3] + 60)
            return k;
    return -1;
}

// Objects released with deleteLater go when an event loop gets to them, and processEvents alone
// does not deliver those deletions. Sending them explicitly makes the old view disappear before
// the checks.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace

TEST(CrystalGLView, AtomsAndBondHalvesShowTheirColoursWhereTheyProject)
{
    // Declared before the widget and so destroyed after it, because the widget holds only a plain
    // pointer to the crystal.
    std::unique_ptr<TCrystal> crystal(oxygenCopperCrystal());
    TOpenGLWidget widget;
    widget.crystal = crystal.get();
    widget.backgroundKind = 1;
    widget.resize(240, 240);
    widget.show();
    // Draws a frame at once and returns it, so the centre and the projection read below belong to
    // a view that has been drawn.
    const QImage frame = widget.grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    // Equal sizes mean one image pixel per widget pixel, so projected window coordinates can index
    // the image directly.
    ASSERT_EQ(frame.size(), QSize(240, 240));
    if (qEnvironmentVariableIsSet("QUARVEX_SAVE_GL_FRAME"))
        frame.save(qEnvironmentVariable("QUARVEX_SAVE_GL_FRAME"));

    const DisplayAtom* oxygen = displayAtomOf(*crystal, 8);
    const DisplayAtom* copper = displayAtomOf(*crystal, 29);
    ASSERT_TRUE(oxygen && copper);
    const Vector3 C = crystal->glViewCenter;
    auto pixelAt = [&](double t) {
        // t runs from the oxygen centre (0) to the copper centre (1).
        const Vector3 p(oxygen->viewX + t * (copper->viewX - oxygen->viewX) - C.x,
                        oxygen->viewY + t * (copper->viewY - oxygen->viewY) - C.y,
                        oxygen->viewZ + t * (copper->viewZ - oxygen->viewZ) - C.z);
        // The view draws relative to its centre, hence the subtraction of C. The returned y counts
        // from the top, like the rows of the image.
        const Vector3 w = widget.projectToWindow(p);
        return frame.pixel(static_cast<int>(w.x), static_cast<int>(w.y));
    };
    EXPECT_EQ(dominantChannel(pixelAt(0.0)), 0) << "oxygen is red";
    EXPECT_EQ(dominantChannel(pixelAt(1.0)), 2) << "copper is blue";
    // Sphere radii 0.39 and 0.81 angstrom: the bond splits at 0.79 of 2.
    EXPECT_EQ(dominantChannel(pixelAt(0.5 / 2.0)), 0) << "oxygen's half of the bond";
    // One angstrom from the oxygen is past the split at 0.79 and still short of the copper sphere,
    // which begins at 2 - 0.81 = 1.19. The sample above, at 0.5, lies between the oxygen sphere
    // and the split.
    EXPECT_EQ(dominantChannel(pixelAt(1.0 / 2.0)), 2) << "copper's half of the bond";
    // Away from the crystal only the black background.
    EXPECT_EQ(frame.pixel(3, 3) & 0xffffff, 0u);

    // Pixels per angstrom follow the box: 240 pixels over 2 x 7 angstroms.
    EXPECT_NEAR(crystal->pixelsPerAngstrom, 240.0 / 14.0, 1e-3);

    // A selected atom is drawn darker; a removed one goes with its bond.
    const int redBefore = qRed(pixelAt(0.0));
    auto* o = const_cast<DisplayAtom*>(oxygen);
    auto* cu = const_cast<DisplayAtom*>(copper);
    // The state is held twice, in the display atom and in the atom inside it, and both are kept
    // equal.
    o->state = o->atom.state = kAtomSelected;
    cu->state = cu->atom.state = kAtomRemoved;
    const QImage after = widget.grabFramebuffer();
    auto pixelAfter = [&](double t) {
        const Vector3 p(oxygen->viewX + t * (copper->viewX - oxygen->viewX) - C.x,
                        oxygen->viewY + t * (copper->viewY - oxygen->viewY) - C.y, 0.0);
        const Vector3 w = widget.projectToWindow(p);
        return after.pixel(static_cast<int>(w.x), static_cast<int>(w.y));
    };
    EXPECT_LT(qRed(pixelAfter(0.0)), redBefore - 40);
    // Black at the copper centre and at the middle of the bond shows that neither the sphere nor
    // any part of the bond is left.
    EXPECT_EQ(pixelAfter(1.0) & 0xffffff, 0u);
    EXPECT_EQ(pixelAfter(0.5) & 0xffffff, 0u);
}

TEST(CrystalGLView, ZeroSizedWidgetNeitherCrashesNorBreaksTheProjection)
{
    std::unique_ptr<TCrystal> crystal(oxygenCopperCrystal());
    TOpenGLWidget widget;
    widget.crystal = crystal.get();
    widget.resize(120, 120);
    widget.show();
    ASSERT_FALSE(widget.grabFramebuffer().isNull());
    // Covers zero height, zero for both, and zero width, since a ratio of the sides can fail
    // through either one.
    for (QSize size : {QSize(120, 0), QSize(0, 0), QSize(0, 80)}) {
        widget.resize(size);
        QApplication::processEvents();
        widget.grabFramebuffer();
        EXPECT_TRUE(std::isfinite(widget.aspect)) << size.width() << "x" << size.height();
        const Vector3 w = widget.projectToWindow(Vector3(1.0, 1.0, 0.0));
        EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
    }
    // A normal size afterwards must give a full picture again, so the empty sizes may leave
    // nothing behind.
    widget.resize(100, 100);
    QApplication::processEvents();
    EXPECT_EQ(widget.grabFramebuffer().size(), QSize(100, 100));
}

TEST(CrystalGLView, ReciprocalLatticeViewsMakeTheCrystalsOwnLattice)
{
    for (int view : {0, 1, 2}) {
        std::unique_ptr<TCrystal> crystal(oxygenCopperCrystal());
        crystal->latticeView = view;
        TOpenGLWidget widget;
        widget.crystal = crystal.get();
        widget.resize(120, 120);
        widget.show();
        ASSERT_FALSE(widget.grabFramebuffer().isNull());
        // The lattice must exist after the first frame for views 1 and 2, and must be absent for
        // view 0.
        EXPECT_EQ(crystal->reciprocalLattice != nullptr, view != 0) << view;
        if (crystal->reciprocalLattice) {
            EXPECT_EQ(crystal->reciprocalLattice->kind, kSADPattern);
            // The crystal belongs to the unique_ptr here; a lattice that owned it as well would
            // lead to a second delete.
            EXPECT_FALSE(crystal->reciprocalLattice->ownsCrystal);
        }
    }
}

TEST(CrystalWindowGL, SwitchingKeepsTheCrystalItsAnnotationsAndTheLighting)
{
    TCrystal* crystal = oxygenCopperCrystal();
    TCrystalWindow window(crystal, QString());
    window.show();
    auto* note = new TObject;
    crystal->addAnnotation(note);
    ASSERT_EQ(window.openGLMode, 0);

    window.doCommandToggleUseOpenGL();
    // The replaced 2-D area has to be gone before the window's pointers are checked.
    flushDeletes();
    ASSERT_EQ(window.openGLMode, 1);
    ASSERT_NE(window.glWidget, nullptr);
    EXPECT_EQ(window.centralWidget(), window.glWidget);
    EXPECT_EQ(window.crystalArea, nullptr);
    EXPECT_EQ(window.glWidget->crystal, crystal);
    EXPECT_TRUE(crystal->useOpenGL);
    ASSERT_EQ(crystal->annotations->count, 1);
    EXPECT_EQ(crystal->annotations->objectAtIndex(0), note);
    // The note keeps its window in both modes, but its drawing area is null under OpenGL and is
    // the new 2-D area after switching back.
    EXPECT_EQ(note->window, &window);
    EXPECT_EQ(note->drawingArea, nullptr);

    // Labels, axis letters and the zone label go over the OpenGL picture.
    crystal->drawLabels = true;
    crystal->drawOrigin = true;
    QImage picture;
    window.renderToImage(&picture);
    ASSERT_FALSE(picture.isNull());
    if (qEnvironmentVariableIsSet("QUARVEX_SAVE_GL_WINDOW"))
        picture.save(qEnvironmentVariable("QUARVEX_SAVE_GL_WINDOW"));
    EXPECT_EQ(picture.width() % 2, 0);
    EXPECT_EQ(picture.height() % 2, 0);

    // Light moved in the OpenGL view survives the way back and forth.
    window.glWidget->moveLightUp();
    window.glWidget->setBrightMaterial();
    // Switching destroys the OpenGL widget, so the light and material have to be carried by the
    // window until the next widget is made.
    window.setUseOpenGL(0);
    flushDeletes();
    EXPECT_EQ(window.openGLMode, 0);
    EXPECT_EQ(window.glWidget, nullptr);
    ASSERT_NE(window.crystalArea, nullptr);
    EXPECT_EQ(window.centralWidget(), window.crystalArea);
    EXPECT_FALSE(crystal->useOpenGL);
    EXPECT_NEAR(window.lightPosition[1], 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(window.material[0], 0.8f);
    ASSERT_EQ(crystal->annotations->count, 1);
    EXPECT_EQ(note->drawingArea, window.crystalArea);

    window.setUseOpenGL(1);
    flushDeletes();
    ASSERT_NE(window.glWidget, nullptr);
    window.glWidget->grabFramebuffer(); // the first frame must not reset the light
    EXPECT_NEAR(window.glWidget->lightPosition[1], 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(window.glWidget->specular[1], 0.8f);
}

TEST(CrystalWindowGL, WithoutOpenGLTheWindowSaysSoAndStaysIn2D)
{
    TCrystalWindow window(oxygenCopperCrystal(), QString());
    // Makes OpenGL look unavailable whatever the machine offers, with a reason that must turn up
    // in the message.
    setOpenGLAvailabilityCheck([](QString* why) {
        *why = "no context";
        return false;
    });
    window.setUseOpenGL(1);
    // Put back before the first check, so that a failing check cannot leave later tests without
    // OpenGL.
    setOpenGLAvailabilityCheck(nullptr);
    EXPECT_EQ(window.openGLMode, 0);
    EXPECT_EQ(window.glWidget, nullptr);
    EXPECT_EQ(window.centralWidget(), window.crystalArea);
    EXPECT_FALSE(window.crystal->useOpenGL);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].contains("no context"));
}

// The atoms drawn as one instanced draw look as those drawn one by one: the
// same pixels covered, in nearly the same shades (the shader lights as the
// fixed-function pipeline does), selected atoms darker in both.
TEST(CrystalGLView, InstancedAtomsMatchTheAtomsDrawnOneByOne)
{
    std::unique_ptr<TCrystal> crystal(oxygenCopperCrystal());
    // Bonds would cover pixels in both frames and blur the comparison of the atoms.
    crystal->showBonds = false;
    crystal->setNumberOfUnitCells(2, 2, 2);
    crystal->setZoneAxis(Vector4(1.0, 2.0, 3.0, 0.0));
    // Rebuilt after the cells and the zone change and before atoms are selected, because the
    // selection is stored in the list's entries.
    crystal->buildDisplayList();
    for (int i = 0; i < crystal->displayCount; i += 5)
        crystal->displayAtoms[i].state = crystal->displayAtoms[i].atom.state = kAtomSelected;
    // The switch is global, so it is set before the widget exists and returned to true before the
    // frame is handed back. A fresh widget for each frame keeps one drawing path from reusing what
    // the other set up.
    auto frameOf = [&](bool instanced) {
        allowInstancedAtomSpheres(instanced);
        TOpenGLWidget widget;
        widget.crystal = crystal.get();
        widget.backgroundKind = 1;
        widget.resize(300, 300);
        widget.show();
        const QImage frame = widget.grabFramebuffer();
        allowInstancedAtomSpheres(true);
        return frame;
    };
    const QImage perAtom = frameOf(false);
    const QImage instanced = frameOf(true);
    ASSERT_EQ(perAtom.size(), instanced.size());
    int covered = 0, coverageDiffers = 0, shadeDiffers = 0;
    for (int y = 0; y < perAtom.height(); ++y)
        for (int x = 0; x < perAtom.width(); ++x) {
            const QRgb a = perAtom.pixel(x, y), b = instanced.pixel(x, y);
            // The background is black, so any colour other than 0 counts as covered; the mask
            // drops the alpha byte.
            const bool inA = (a & 0xffffff) != 0, inB = (b & 0xffffff) != 0;
            covered += inA;
            coverageDiffers += inA != inB;
            if (inA && inB
                && (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24
                    || std::abs(qBlue(a) - qBlue(b)) > 24))
                ++shadeDiffers;
        }
    // Two empty frames would agree perfectly, so a minimum of covered pixels is required first.
    ASSERT_GT(covered, 1500) << "the atoms were drawn";
    // With 5,000 covered pixels, fewer than 100 may differ in coverage and fewer than 250 in
    // shade, which leaves room for sphere edges.
    EXPECT_LT(coverageDiffers, covered / 50);
    EXPECT_LT(shadeDiffers, covered / 20);
}
