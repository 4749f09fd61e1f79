// The spherical-symmetry shape dialog: its list and button logic, the
// preview's wheel, mouse and keys, the separate window, the octahedral test
// particle and the command that opens the dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <cmath>

#include "ui/frame/command_codes.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/four_char_code.h"
#include "core/object_list.h"
#include "model/nano/shape.h"
#include "ui/nano/single_object_display_widget.h"
#include "ui/nano/spherical_symmetry_shape_dialog.h"
#include "scripted_user_interaction.h"

namespace {

class SymmetryShapeDialog : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A dialog owns top-level pop-ups (its combo box list): collect
        // first, then delete.
        QList<QPointer<QWidget>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TSphericalSymmetryShapeDialog*>(w))
                dialogs << w;
        for (const QPointer<QWidget>& w : dialogs)
            delete w.data();
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Chooses the kind and cardinality, then presses Create.
    static void create(TSphericalSymmetryShapeDialog& d, int kind, const QString& n)
    {
        d.shape->setCurrentIndex(kind);
        d.cardinality->setText(n);
        QTest::mouseClick(d.findChild<QPushButton*>("create"), Qt::LeftButton);
    }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    static void wheel(QWidget* w, int delta)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    static QString label(const TSphericalSymmetryShapeDialog& d)
    {
        return QString::asprintf("%.3f", d.objectWidget->vertexLength);
    }

    static int vertexCount(TShape* s) { return s ? s->vertexList().count : -1; }
};

TEST_F(SymmetryShapeDialog, FormAtConstruction)
{
    TSphericalSymmetryShapeDialog d;
    EXPECT_EQ(d.windowTitle(), "Create Icosahedral Spherical Shapes");
    EXPECT_EQ(d.minimumSize(), QSize(884, 644));
    EXPECT_EQ(d.maximumSize(), QSize(884, 644));
    EXPECT_EQ(d.objectWidget->geometry(), QRect(190, 10, 681, 621));
    EXPECT_EQ(d.shape->itemText(0), "Icosahedral");
    EXPECT_EQ(d.shape->itemText(1), "IcosaDodecahedral");
    EXPECT_EQ(d.cardinality->text(), "1");
    EXPECT_EQ(d.findChild<QPushButton*>("createSeparateWindow")->font().pointSize(), 8);
    for (QPushButton* b : {d.next, d.previous, d.createDualButton, d.showDualButton, d.createSeparateWindowButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(d.findChild<QPushButton*>("createOctahedralparticle")->isEnabled());
    EXPECT_EQ(d.index, -1);
    EXPECT_EQ(d.shapeList, nullptr);
    EXPECT_EQ(d.objectWidget->backgroundKind, 1);
}

TEST_F(SymmetryShapeDialog, CreateListsShapesAndSetsTheButtons)
{
    TSphericalSymmetryShapeDialog d;
    // The icosahedron ignores the cardinality: one shape, vertex sphere of 250 px.
    create(d, 0, "7");
    ASSERT_EQ(d.shapeCount(), 1);
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(d.currentShape, d.shapeAt(0));
    EXPECT_EQ(d.objectWidget->shape, d.currentShape);
    EXPECT_EQ(vertexCount(d.currentShape), 12);
    EXPECT_EQ(label(d), "0.951");
    EXPECT_NEAR(d.currentShape->scale * d.objectWidget->vertexLength, 250.0, 1e-3);
    EXPECT_EQ(d.currentShape->window, d.objectWidget);
    EXPECT_EQ(d.currentShape->displayMatrix[0][3], 681 / 2);
    EXPECT_EQ(d.currentShape->displayMatrix[1][3], 621 / 2);
    EXPECT_FALSE(d.next->isEnabled());
    EXPECT_FALSE(d.previous->isEnabled());
    EXPECT_TRUE(d.createDualButton->isEnabled());
    EXPECT_TRUE(d.createSeparateWindowButton->isEnabled());
    EXPECT_FALSE(d.showDualButton->isEnabled());

    // The N = 2 shells: eight, the smallest (30 vertices at 0.618) shown first.
    create(d, 1, "2");
    ASSERT_EQ(d.shapeCount(), 9);
    EXPECT_EQ(d.index, 1);
    EXPECT_EQ(vertexCount(d.currentShape), 30);
    EXPECT_EQ(label(d), "0.618");
    EXPECT_TRUE(d.next->isEnabled());
    EXPECT_TRUE(d.previous->isEnabled());
    for (int i = 2; i < 9; ++i)
        EXPECT_GT(d.shapeAt(i)->scale, 0.0);

    // A cardinality that is no whole number from 1 to 20 is refused by
    // name, and no shape is added.
    for (const char* typed : {"abc", "0", "-1", "1000000", "2.5"}) {
        scriptedUi().calls.clear();
        create(d, 1, typed);
        EXPECT_EQ(d.shapeCount(), 9) << typed;
        EXPECT_EQ(d.index, 1) << typed;
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{"\"Cardinality N\" must be a whole number from 1 to 20."}) << typed;
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SymmetryShapeDialog, StepsAndDuals)
{
    TSphericalSymmetryShapeDialog d;
    create(d, 1, "2"); // indices 0 .. 7
    click(d.previous); // nothing before the first
    EXPECT_EQ(d.index, 0);

    for (int i = 0; i < 7; ++i)
        click(d.next);
    EXPECT_EQ(d.index, 7);
    EXPECT_FALSE(d.next->isEnabled());
    d.nextShape(); // on the last: stays, Next stays off
    EXPECT_EQ(d.index, 7);
    EXPECT_FALSE(d.next->isEnabled());
    EXPECT_TRUE(d.previous->isEnabled());

    // Next and Prev give the shown shape an unlisted dual; Show Dual Shape
    // finds it nowhere in the list and changes nothing.
    click(d.previous);
    EXPECT_EQ(d.index, 6);
    ASSERT_TRUE(d.currentShape->dual);
    EXPECT_EQ(d.shapeList->indexOf(d.currentShape->dual), -1);
    EXPECT_TRUE(d.showDualButton->isEnabled());
    TShape* before = d.currentShape;
    click(d.showDualButton);
    EXPECT_EQ(d.index, 6);
    EXPECT_EQ(d.currentShape, before);
    EXPECT_EQ(d.shapeCount(), 8);

    // Create Dual lists the dual (replacing the unlisted one), shows it at
    // the end and links both ways; Show Dual Shape switches back and forth.
    click(d.createDualButton);
    ASSERT_EQ(d.shapeCount(), 9);
    EXPECT_EQ(d.index, 8);
    TShape* dual = d.shapeAt(8);
    EXPECT_EQ(d.currentShape, dual);
    EXPECT_EQ(before->dual, dual);
    EXPECT_EQ(dual->dual, before);
    EXPECT_FALSE(d.next->isEnabled());
    EXPECT_TRUE(d.previous->isEnabled());
    EXPECT_TRUE(d.showDualButton->isEnabled());
    EXPECT_NEAR(dual->scale * d.objectWidget->vertexLength, 250.0, 1e-3);

    click(d.showDualButton);
    EXPECT_EQ(d.index, 6);
    EXPECT_EQ(d.currentShape, before);
    EXPECT_TRUE(d.next->isEnabled());
    click(d.showDualButton);
    EXPECT_EQ(d.index, 8);
    EXPECT_FALSE(d.next->isEnabled());
}

TEST_F(SymmetryShapeDialog, PreviewWheelMouseAndKeys)
{
    TSphericalSymmetryShapeDialog d;
    TSingleObjectDisplayWidget* view = d.objectWidget;
    wheel(view, 120); // no shape yet
    EXPECT_EQ(view->zoom, 1.0);

    create(d, 0, "1");
    TShape* s = d.currentShape;
    const double scale = s->scale;
    for (int delta : {5, -5, 6}) { // too small a step, or too small a change
        wheel(view, delta);
        EXPECT_EQ(s->scale, scale) << delta;
    }
    wheel(view, 120);
    EXPECT_DOUBLE_EQ(s->scale, scale * std::pow(1.2, 0.5));
    wheel(view, -120);
    EXPECT_NEAR(s->scale, scale, 1e-9);
    EXPECT_NEAR(view->zoom, 1.0, 1e-12);

    // A press exactly on the right or bottom edge is inside; beyond is not.
    const QPoint corner(view->width(), view->height());
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, corner);
    EXPECT_EQ(view->lastPosition, corner);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(view->width() + 1, 5));
    EXPECT_EQ(view->lastPosition, corner);

    // Arrows move the shape; Shift is tracked as a flag.
    const double x = s->displayMatrix[0][3], y = s->displayMatrix[1][3];
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(s->displayMatrix[0][3], x + 1);
    EXPECT_EQ(s->displayMatrix[1][3], y - 1);
    QTest::keyPress(view, Qt::Key_Shift);
    EXPECT_TRUE(view->shiftDown);
    QTest::keyRelease(view, Qt::Key_Shift);
    EXPECT_FALSE(view->shiftDown);

    // The preview paints the shape without complaint on its black background.
    QImage picture(view->size(), QImage::Format_ARGB32);
    view->render(&picture);
    EXPECT_EQ(picture.pixel(2, view->height() - 2), qRgb(0, 0, 0));
    EXPECT_NE(picture.pixel(view->width() / 2, view->height() / 2), qRgb(0, 0, 0));
}

TEST_F(SymmetryShapeDialog, SeparateWindowAndTestParticle)
{
    TSphericalSymmetryShapeDialog d;
    create(d, 1, "2");
    click(d.next); // a shell, not the icosahedron
    const int windows = gWindowList.count;
    click(d.createSeparateWindowButton);
    ASSERT_EQ(gWindowList.count, windows + 1);
    auto* window = qobject_cast<TWindow*>(gWindowList.at(0));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Icosahedral");
    EXPECT_EQ(window->kind, kPlainWindowKind);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(window->displayList);
    auto* copy = dynamic_cast<TShape*>(window->displayList->objectAtIndex(0));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, d.currentShape);
    EXPECT_EQ(vertexCount(copy), vertexCount(d.currentShape));
    EXPECT_DOUBLE_EQ(copy->scale, d.currentShape->scale);
    EXPECT_EQ(copy->displayMatrix[0][3], window->width() / 2);

    // The extra button asks the size, saying what it is and in which unit,
    // and writes the test particle.
    QFile::remove(QDir::homePath() + "/test.xyz");
    scriptedUi().clear();
    scriptedUi().queueAnswer("10");
    click(d.findChild<QPushButton*>("createOctahedralparticle"));
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls[0].text, QString::fromUtf8("Test particle size, tip to tip, in 3 Å grid steps:"));
    QFile file(QDir::homePath() + "/test.xyz");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("231\nTest\n"));

    // Its window shows the whole octahedron, for a small particle and a
    // large one: the corners of the view are the background, and the shape
    // covers a good part of the view without filling it.
    for (const char* size : {"10", "30"}) {
        SCOPED_TRACE(size);
        const auto octahedral = [] {
            for (int i = 0; i < gWindowList.count; ++i)
                if (gWindowList.at(i)->windowTitle() == "Octahedral")
                    return qobject_cast<TWindow*>(gWindowList.at(i));
            return static_cast<TWindow*>(nullptr);
        };
        while (TWindow* earlier = octahedral())
            delete earlier;
        scriptedUi().clear();
        scriptedUi().queueAnswer(size);
        scriptedUi().queueAnswer(0); // Replace the earlier test particle, should it ask
        click(d.findChild<QPushButton*>("createOctahedralparticle"));
        TWindow* shown = octahedral();
        ASSERT_TRUE(shown) << scriptedUi().calls.size() << " calls, the first " 
                           << (scriptedUi().calls.empty() ? "" : scriptedUi().calls[0].text.toStdString());
        QCoreApplication::processEvents();
        const QRect area = shown->centralWidget() ? shown->centralWidget()->geometry() : shown->rect();
        const QImage view = shown->grab().toImage().copy(area);
        const QRgb background = view.pixel(1, 1);
        for (const QPoint corner : {QPoint(view.width() - 2, 1), QPoint(1, view.height() - 2),
                                    QPoint(view.width() - 2, view.height() - 2)})
            EXPECT_EQ(view.pixel(corner), background);
        qint64 covered = 0;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x)
                covered += view.pixel(x, y) != background;
        const double share = double(covered) / (double(view.width()) * view.height());
        EXPECT_GT(share, 0.05);
        EXPECT_LT(share, 0.6);
        delete shown;
    }
}

TEST_F(SymmetryShapeDialog, CommandOpensOneModelessDialog)
{
    handleCommandCode(fourCharCode("SySh"));
    std::vector<TSphericalSymmetryShapeDialog*> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TSphericalSymmetryShapeDialog*>(w))
            dialogs.push_back(d);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0]->isVisible());
    EXPECT_FALSE(dialogs[0]->isModal());
    EXPECT_EQ(dialogs[0]->parent(), nullptr);
    dialogs[0]->close(); // only hides
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QApplication::topLevelWidgets().contains(static_cast<QWidget*>(dialogs[0])));
    EXPECT_FALSE(dialogs[0]->isVisible());
}

} // namespace
