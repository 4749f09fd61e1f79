// The crystal's own pattern in the 2-D views of a crystal window: lattice
// view 1 shows the pattern alone, view 2 the crystal with it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QResizeEvent>
#include <cmath>

#include "ui/crystalview/crystal_drawing_area.h"
#include "ui/crystalview/crystal_window.h"
#include "diffraction_test_support.h"

namespace {

class CrystalLatticeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new TCrystalWindow;
        crystal = makeCopper();
        window->crystal = crystal;
        area = new TCrystalDrawingArea(crystal, window);
        crystal->setWindow(window);
        crystal->setDrawingArea(area);
        window->setWindowColor(2); // white
        crystal->reciprocalLattice = new TRecipLattice(crystal, kSADPattern);
        lattice()->drawKikuchiLines = false; // they would cross spots and atoms
        resize(400, 300);
    }
    void TearDown() override { delete window; }

    void resize(int w, int h)
    {
        area->resize(w, h);
        QResizeEvent event(QSize(w, h), QSize());
        QCoreApplication::sendEvent(area, &event);
    }

    QImage render()
    {
        QImage image(area->size(), QImage::Format_RGB32);
        image.fill(Qt::gray);
        area->render(&image);
        return image;
    }

    // Whether some display atom's centre shows something other than white.
    bool atomsShow(const QImage& image)
    {
        for (int i = 0; i < crystal->displayCount; ++i) {
            const DisplayAtom& atom = crystal->displayAtoms[i];
            const int x = int(std::lround(atom.screenX)), y = int(std::lround(atom.screenY));
            if (image.rect().contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
        }
        return false;
    }

    TRecipLattice* lattice() { return crystal->reciprocalLattice; }

    TCrystalWindow* window = nullptr;
    TCrystal* crystal = nullptr;
    TCrystalDrawingArea* area = nullptr;
};

TEST_F(CrystalLatticeView, ViewsOneAndTwoDrawTheOwnPattern)
{
    EXPECT_EQ(lattice()->centreX, 200);
    EXPECT_EQ(lattice()->centreY, 150);
    for (int view : {0, 1, 2}) {
        SCOPED_TRACE(view);
        crystal->latticeView = view;
        const QImage image = render();
        const Reflection* r = lattice()->reflectionAt(2, 0, 0);
        if (view == 0) {
            EXPECT_TRUE(atomsShow(image));
            continue;
        }
        EXPECT_FALSE(lattice()->drawZoneCaption);
        EXPECT_EQ(lattice()->drawingArea, area);
        ASSERT_TRUE(r->drawn);
        // a along screen x: (2 0 0) lies right of the centre, on a white view in black.
        EXPECT_EQ(r->x, 200 + static_cast<int>(150 * 2 / 3.615));
        EXPECT_EQ(r->y, 150);
        EXPECT_EQ(image.pixel(r->x, r->y), qRgb(0, 0, 0));
        // Atoms, with the spots out of the way (the central beam is drawn
        // whatever the minimum: no largest g keeps it away too).
        const float largestG = lattice()->maxGVector;
        lattice()->minStructureFactor = 1e9f;
        lattice()->maxGVector = 0.0f;
        EXPECT_EQ(atomsShow(render()), view == 2);
        lattice()->minStructureFactor = 0.01f;
        lattice()->maxGVector = largestG;
    }
    // A resize puts the pattern centre in the middle of the view.
    resize(500, 360);
    EXPECT_EQ(lattice()->centreX, 250);
    EXPECT_EQ(lattice()->centreY, 180);
}

} // namespace
