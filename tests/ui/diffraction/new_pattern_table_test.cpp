// A new SAD, ring or CBED pattern of a crystal window: its options dialog comes
// before any structure factor is computed, the table built after it is the
// one its largest g needs, and Cancel of a long table's progress opens no
// pattern window.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <memory>
#include <vector>

#include "../../model/diffraction/silicon_supercell.h"
#include "core/task_progress.h"
#include "crystal_window_test.h"
#include "model/diffraction/recip_lattice.h"
#include "scripted_user_interaction.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "ui/diffraction/kcbed_pattern_options_dialog.h"
#include "ui/diffraction/ring_pattern_options_dialog.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"
#include "ui/frame/window_list.h"

namespace {

class NewPatternTable : public CrystalWindowTest
{
protected:
    // Silicon in a window of its own, as a supercell of n x n x n cells.
    TCrystalWindow* openSilicon(int n)
    {
        TCrystal* crystal = siliconSupercell(n);
        crystal->setName("Si");
        return new TCrystalWindow(crystal, QString());
    }

    static TRecipLattice* patternOf(QDialog* d)
    {
        if (auto* sad = dynamic_cast<TSADPatternOptionsDialog*>(d))
            return sad->pattern;
        if (auto* ring = dynamic_cast<TRingPatternOptionsDialog*>(d))
            return ring->pattern;
        if (auto* cbed = dynamic_cast<TKCBEDPatternOptionsDialog*>(d))
            return cbed->pattern;
        return nullptr;
    }
};

} // namespace

TEST_F(NewPatternTable, TheOptionsComeFirstAndTheirLargestGSizesTheTable)
{
    struct Case {
        const char* name;
        void (TCrystalWindow::*command)();
    } cases[] = {
        {"SAD", &TCrystalWindow::doCommandCreateKinematicalSADPattern},
        {"ring", &TCrystalWindow::doCommandCreatePowderDiffractionPattern},
        {"CBED", &TCrystalWindow::doCommandCreateKinematicalCBEDPattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCrystalWindow* window = openSilicon(1);
        int64_t entriesInDialog = -1;
        QString shownXAxis;
        scriptedUi().clear();
        scriptedUi().queueDialog([&](QDialog* d) {
            TRecipLattice* p = patternOf(d);
            ASSERT_NE(p, nullptr);
            entriesInDialog = p->entryCount();
            if (auto* h = d->findChild<QLineEdit*>("xaxisH"))
                shownXAxis = h->text() + " " + d->findChild<QLineEdit*>("xaxisK")->text() + " "
                             + d->findChild<QLineEdit*>("xaxisL")->text();
            d->findChild<QLineEdit*>("maxGVector")->setText("1.2");
            d->accept();
        });
        (window->*c.command)();
        EXPECT_EQ(entriesInDialog, 0);
        auto* shown = dynamic_cast<TDiffractionWindow*>(gCurrentWindow);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->pattern->hasTable());
        // |h| <= 1.2 x 5.431 + 1 on each axis, and no more.
        EXPECT_EQ(shown->pattern->hMax, 7);
        EXPECT_EQ(shown->pattern->entryCount(), 15 * 15 * 15);
        if (std::string(c.name) != "ring") {
            // The x axis the program chose: a shortest strong reflection of the zone.
            const Vector4& x = shown->pattern->xAxis;
            EXPECT_EQ(x.z, 0.0);
            EXPECT_EQ(x.x * x.x + x.y * x.y, 8.0) << x.x << " " << x.y; // {2 2 0}
            // The dialog showed the axis the pattern took, not 0 0 0.
            EXPECT_EQ(shownXAxis, QString("%1 %2 %3").arg(x.x).arg(x.y).arg(x.z));
        }
    }
}

namespace {

class CancellingView : public ProgressView
{
public:
    bool update(qint64) override { return false; }
};

} // namespace

TEST_F(NewPatternTable, CancellingALongTableOpensNoWindow)
{
    int shown = 0;
    const ProgressViewFactory before = setProgressViewFactory([&shown](const QString&, qint64) {
        ++shown;
        return std::make_unique<CancellingView>();
    });
    void (TCrystalWindow::*commands[])() = {&TCrystalWindow::doCommandCreateKinematicalSADPattern,
                                           &TCrystalWindow::doCommandCreateKinematicalCBEDPattern};
    for (auto command : commands) {
        shown = 0;
        TCrystalWindow* window = openSilicon(8);
        scriptedUi().clear();
        bool dialogFirst = false;
        scriptedUi().queueDialog([&](QDialog* d) {
            dialogFirst = shown == 0;
            d->findChild<QLineEdit*>("maxGVector")->setText("1");
            d->accept();
        });
        (window->*command)();
        EXPECT_TRUE(dialogFirst);
        EXPECT_EQ(shown, 1);
        // The crystal window stays as it was, and no pattern window opens.
        EXPECT_EQ(gCurrentWindow, window);
        EXPECT_EQ(dynamic_cast<TDiffractionWindow*>(gCurrentWindow), nullptr);
        ASSERT_NE(window->crystal, nullptr);
        EXPECT_EQ(window->crystal->unitCellAtomCount, 8 * 8 * 8 * 8);
    }
    setProgressViewFactory(before);
}
