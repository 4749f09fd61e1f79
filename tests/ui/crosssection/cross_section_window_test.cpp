/*
 * Exercises a whole cross-section window by sending Qt events to its drawing area and calling its
 * command slots. The fixture opens a slab in a window and hands out the area and the section,
 * which share the view: mouse and key events enter at the area, change the section, and show up in
 * labels, menus and annotations. File names and dialog answers are queued in scriptedUi before a
 * command runs, since the command asks for them while it executes. Tests that depend on layout or
 * recording must let the event loop run before they look at the result.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/selection.h"
#include "model/annotations/unit_cell.h"
#include "ui/app/create_movie_dialog.h"
#include "ui/frame/object_clipboard.h"
#include "model/movie/video_encoder.h"
#include "core/object_list.h"
#include "ui/crosssection/cross_section_drawing_area.h"
#include "ui/crosssection/cross_section_window.h"
#include "model/crystal/atom_clipboard.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/crystalview/guide.h"
#include "model/image/image.h"
#include "ui/image/image_window.h"

#include "document_window_test.h"
#include "menu_capture.h"
#include "movie_decoding.h"
#include "scripted_user_interaction.h"
#include "slab_test_support.h"
#include "unit_cell_tool_check.h"

#include <QRadioButton>

namespace {

// On a release Qt reports the released button in button() but no longer in buttons(), so the held
// set is empty for that type.
QMouseEvent mouse(QEvent::Type type, const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(p), QPointF(p), Qt::LeftButton, buttons, modifiers);
}

// open() has to run first in each test, because the pointers are null until then. The fixture owns
// the crystal; area and section are borrowed from the window.
class CrossSectionWindowTest : public DocumentWindowTest
{
protected:
    void open(float width = 50.0f, float height = 50.0f)
    {
        crystal = cubicCrystal();
        window = new TCrossSectionWindow(new TCrossSection(crystal.get(), sectionParameters(0, 0, 1, width, height)));
        window->setWindowTitle("Cross Section of Cube");
        area = window->sectionArea();
        section = window->crossSection;
        // A fixed size gives the tests known pixels, with the centre at (400, 300).
        area->resize(800, 600);
    }
    // Looks an action up by object name; an unknown name gives null, so the names used by the
    // tests must match exactly.
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    // Sends a press-move-release gesture through the area.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QPoint* via = nullptr)
    {
        // sendEvent delivers at once, so the gesture is finished when drag returns. The optional
        // stop on the way matters to tools that choose a direction from the first move.
        auto p = mouse(QEvent::MouseButtonPress, from, modifiers);
        QApplication::sendEvent(area, &p);
        if (via) {
            auto m = mouse(QEvent::MouseMove, *via, modifiers);
            QApplication::sendEvent(area, &m);
        }
        auto m = mouse(QEvent::MouseMove, to, modifiers);
        QApplication::sendEvent(area, &m);
        auto r = mouse(QEvent::MouseButtonRelease, to, modifiers);
        QApplication::sendEvent(area, &r);
    }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sends the press alone; no release follows.
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(area, &event);
    }
    std::unique_ptr<TCrystal> crystal;
    TCrossSectionWindow* window = nullptr;
    TCrossSectionDrawingArea* area = nullptr;
    TCrossSection* section = nullptr;
};

} // namespace

TEST_F(CrossSectionWindowTest, FrameInfoRoutingLayersAndCascade)
{
    open();
    EXPECT_EQ(window->kind, kCrossSectionWindowKind);
    // The opening summary, in the unit the dialog asks for the sizes.
    EXPECT_EQ(window->infoLabel->text().toStdString(),
              "Cross Section of Cube W = 50.00 \u00c5 , H = 50.00 \u00c5 , D = 4.00 \u00c5 ");
    // Whatever size the layout hands the area, odd sides lose a pixel, and
    // the pictures have the area's size.
    QCoreApplication::processEvents();
    // Growing by one pixel at a time makes the layout offer odd sizes as well as even ones, and
    // events are processed so that the area has been resized before it is measured.
    for (int step = 0; step < 3; ++step) {
        window->resize(window->size() + QSize(1, 1));
        QCoreApplication::processEvents();
        EXPECT_EQ(area->width() % 2, 0);
        EXPECT_EQ(area->height() % 2, 0);
    }
    QImage picture;
    window->renderToImage(&picture);
    EXPECT_EQ(picture.size(), area->size());

    clearLog();
    window->infoDock->hide();
    window->showInfoText("word\t12\n");
    // With the dock hidden the text goes to the one-line label: the tab becomes four spaces and
    // the line end one space. The log keeps the original and adds a line end.
    EXPECT_EQ(window->infoLabel->text(), "word    12 ");
    EXPECT_EQ(loggedText(), "word\t12\n\n");
    window->infoDock->show();
    // Cleared so that the comparison sees the new line alone.
    window->infoText->clear();
    window->showInfoText("word\t12\n");
    EXPECT_EQ(window->infoText->toPlainText(), "word\t12\n");

    // A two-layer slab: entry 0 shows all layers, entry 2 layer 1.
    ASSERT_GE(window->layerBox->count(), 3);
    // Box entry n stands for layer n - 1, and entry 0 gives -1, which means all layers.
    window->layerBox->setCurrentIndex(2);
    EXPECT_EQ(section->currentLayer, 1);
    window->layerBox->setCurrentIndex(0);
    EXPECT_EQ(section->currentLayer, -1);

    auto* second = new TCrossSectionWindow(new TCrossSection(crystal.get(), sectionParameters(0, 0, 1)));
    // The next window steps on from the last one, never onto the same spot.
    EXPECT_EQ(second->pos() - window->pos(), QPoint(20, 20));
}

TEST_F(CrossSectionWindowTest, ConversionsRoundTruncateAndKeepCornersApart)
{
    open();
    // With zoom 1 and no pan or centre offset the conversion shrinks to x = x and y = h - y, so
    // the results can be worked out by hand.
    section->zoom = 1.0f;
    section->panX = section->panY = 0.0f;
    section->viewCentre.x = 0.0;
    section->viewCentre.y = 0.0;
    const int h = area->height();
    // Screen (x, h + 2.6) converts to slab (x, -2.6).
    DoubleRect corners;
    corners.left = corners.right = 2.6;
    corners.top = corners.bottom = double(h) + 2.6;
    area->screenToModel(corners);
    EXPECT_NEAR(corners.left, 2.6, 1e-9);
    EXPECT_NEAR(corners.top, -2.6, 1e-9);

    section->zoom = 10.0f; // screen 26 -> slab 2.6
    QRect rounded;
    // setCoords takes edges rather than a size, so each edge can be given the exact pixel to
    // convert.
    rounded.setCoords(26, h + 26, 26, h + 26);
    area->screenToModel(rounded);
    // The kind of rectangle decides the rounding of 2.6: a QRect gives 3 and -3, the IntRect below
    // cuts to 2 and -2, and a DoubleRect keeps the fraction.
    EXPECT_EQ(rounded.left(), 3);
    EXPECT_EQ(rounded.top(), -3);
    IntRect truncatedRect;
    truncatedRect.left = 26;
    truncatedRect.top = h + 26;
    truncatedRect.right = 26;
    truncatedRect.bottom = h + 26;
    area->screenToModel(truncatedRect);
    EXPECT_EQ(truncatedRect.left, 2);
    EXPECT_EQ(truncatedRect.top, -2);
    // Half away from zero: screen -25 -> -2.5 -> -3.
    EXPECT_EQ(area->screenToModelX(-25), -3);
    // A screen rectangle keeps its top above its bottom in slab terms.
    DoubleRect box;
    box.left = 10.0;
    box.top = 10.0;
    box.right = 50.0;
    box.bottom = 40.0;
    area->screenToModel(box);
    // Slab y grows upwards, so the top edge becomes (h - 10) / 10 and the bottom edge the smaller
    // (h - 40) / 10.
    EXPECT_GT(box.top, box.bottom);
    for (int y : {-7, 0, 13, 250})
        EXPECT_NEAR(area->modelToScreenY(y), area->modelToScreenY(double(y)), 0.5);
    // The window forwards to the area.
    EXPECT_EQ(window->modelToScreenY(0), area->modelToScreenY(0));
}

TEST_F(CrossSectionWindowTest, CommandsAndMenuStates)
{
    open();
    // Cut Atoms with selected atoms takes them and keeps the 3-D selection.
    section->selectDisplayAtom(&section->displayAtoms[0]);
    area->selection3D = new T3DCuboidSelection(QPoint(10, 10), section);
    const int removedBefore = section->displayAtoms[0].state;
    window->doCommandCutAtoms();
    EXPECT_NE(area->selection3D, nullptr);
    EXPECT_NE(section->displayAtoms[0].state, removedBefore);
    EXPECT_FALSE(atomClipboardIsEmpty());

    // No menu is really opened, so the slot that refreshes the entries is called by hand before
    // each look at them.
    window->on_actionEditMenuAboutToShow();
    EXPECT_FALSE(action("actionUndo")->isEnabled());
    // A single click only begins a distance measurement, yet that is enough to make Undo
    // available.
    section->measureDistance(screenPointOf(section->displayAtoms[1]), false);
    window->on_actionEditMenuAboutToShow();
    EXPECT_TRUE(action("actionUndo")->isEnabled());
    EXPECT_EQ(action("actionUndo")->text(), "Undo Last Annotation");

    // The earlier cut filled the clipboard; while its atoms float, the paste entry turns into the
    // merge command.
    section->pasteAtoms();
    ASSERT_GT(section->pastedAtomCount(), 0);
    window->on_actionEditMenuAboutToShow();
    EXPECT_EQ(action("actionPaste_Atoms")->text(), "Merge Atoms");

    // With a complete defined cell the XYZ entries give way to the cell's.
    window->on_actionFileMenuAboutToShow();
    EXPECT_TRUE(action("actionSave_As_XYZ_File")->isEnabled());
    section->definedUnitCell = new TUnitCell(section);
    // The cell object and the flag are set together, as the menus are to see a finished cell and
    // not one still being clicked.
    section->unitCellDefined = true;
    window->on_actionFileMenuAboutToShow();
    window->on_actionInterfaceOptionsMenuAboutToShow();
    EXPECT_FALSE(action("actionSave_As_XYZ_File")->isEnabled());
    EXPECT_FALSE(action("actionSave_View_As_XYZ_File")->isEnabled());
    EXPECT_TRUE(action("actionSave_Unit_Cell")->isEnabled());
    EXPECT_TRUE(action("actionShow_Defined_Unit_Cell")->isEnabled());
    EXPECT_EQ(action("actionCreate_Crystal")->text(), "Create Crystal From Cross-Section");

    // A picture that cannot be written is reported.
    scriptedUi().clear();
    // The answer must be waiting before the command starts, because the command asks for the name
    // while it runs.
    scriptedUi().queueAnswer(QStringLiteral("/nonexistent-folder/screen.png"));
    window->doCommandSaveScreen();
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Unable to save the file /nonexistent-folder/screen.png"));
}

TEST_F(CrossSectionWindowTest, BackgroundImageFitsAndPasteOpensSections)
{
    open();
    // At one byte a pixel, a row of 2000 is a multiple of four, so QImage adds no padding and the
    // bits can be read as one continuous block.
    QImage big(2000, 1000, QImage::Format_Grayscale8);
    big.fill(128);
    auto* image = new TImage(2000, 1000, big.constBits(), 0.0f, kPixelUInt8);
    putObjectOnClipboard(image);
    window->doCommandPaste();
    ASSERT_NE(area->backgroundImage, nullptr);
    // The fit uses the smaller ratio, min(800 / 2000, 600 / 1000) = 0.4, which gives 800 x 400
    // with a margin of (600 - 400) / 2 = 100 above and below.
    EXPECT_EQ(area->backgroundImage->bounds, QRect(0, 100, 800, 400));
    EXPECT_EQ(area->imageCentre, QPoint(400, 300));

    // A copied section pasted in an image window and in a crystal window opens a section window each.
    window->doCommandCopy();
    // Counts section windows in the global list; the cast yields null for entries that are not a
    // TWindow, and those are skipped.
    auto countSections = [] {
        int n = 0;
        for (int i = 0; i < gWindowList.count; ++i)
            if (auto* w = dynamic_cast<TWindow*>(gWindowList.at(i)); w && w->kind == kCrossSectionWindowKind)
                ++n;
        return n;
    };
    // Taken after the copy and before the paste, so the difference is due to the paste.
    const int before = countSections();
    auto* small = new TImage(4, 4, big.constBits(), 0.0f, kPixelUInt8);
    small->showInWindow(nullptr, nullptr);
    auto* imageWindow = dynamic_cast<TImageWindow*>(gCurrentWindow);
    ASSERT_NE(imageWindow, nullptr);
    imageWindow->doCommandPaste();
    EXPECT_EQ(countSections(), before + 1);
}

TEST_F(CrossSectionWindowTest, MoviesTurnThreeDegreesAFrameAndEndTheFile)
{
    open();
    QTemporaryDir folder;
    const struct {
        const char* axis;
        int mode;
        // At three degrees a frame one turn takes 120 frames. The first picture comes on top: 120
        // + 1 = 121 for one turn and 3 * 120 + 1 = 361 for three.
        int frames;
    } cases[] = {{"rotate111", 3, 121}, {"rotateXYZ", 4, 361}};
    for (const auto& c : cases) {
        scriptedUi().queueAnswer(folder.filePath(c.axis)); // no suffix: ".mpg" is added
        scriptedUi().queueDialog([&](QDialog* dialog) {
            dialog->findChild<QRadioButton*>(c.axis)->setChecked(true);
            dialog->accept();
        });
        // Saved before recording starts, for the comparison after the last turn.
        const Matrix4 start = window->document()->orientationMatrix;
        window->doCommandCreateMovie();
        ASSERT_TRUE(window->recording) << c.axis;
        EXPECT_EQ(window->rotationMode, c.mode);
        // Animation is refused while recording.
        window->startAnimation(1);
        EXPECT_FALSE(window->animating);
        // Frames are produced from the event loop, so it has to be pumped here; each pass is
        // limited to about 10 ms.
        while (window->recording)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(window->frameIndex, c.frames) << c.axis;
        EXPECT_EQ(window->rotationMode, 1);
        // Whole turns: the view ends where it started.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(window->document()->orientationMatrix[i][j], start[i][j], 1e-4) << c.axis;
        const DecodedMovie movie = decodeMovie(folder.filePath(QString(c.axis) + ".mpg"));
        ASSERT_TRUE(movie.ok);
        EXPECT_EQ(movie.frames, c.frames);
        EXPECT_FALSE(movie.sizeChanged);
    }

    // Cancelling either dialog changes nothing.
    window->rotationMode = 2;
    window->frameCount = 77;
    // Nothing is queued for this call, so its first question is cancelled. The next call gets a
    // file name but no answer for the options dialog.
    window->doCommandCreateMovie();
    scriptedUi().queueAnswer(folder.filePath("x.mpg"));
    window->doCommandCreateMovie();
    EXPECT_EQ(window->rotationMode, 2);
    EXPECT_EQ(window->frameCount, 77);

    // Closing mid-recording writes no movie: an older one of the name stays.
    window->rotationMode = 0;
    window->frameCount = 120;
    const QString path = folder.filePath("cut.mpg");
    // The bytes of the older movie are kept, so the check can tell an untouched file from one that
    // was replaced.
    const QByteArray older = writeTestMovie(path, 12);
    scriptedUi().clear();
    // Comes last because it closes the window the other steps need.
    closeWhileRecording(window, path);
    expectMovieNotWritten(path, older);
}

TEST_F(CrossSectionWindowTest, MouseTools)
{
    open();
    // Zoom: Alt and Shift halve the scale.
    setCurrentTool(kZoomTool);
    const float zoom = section->zoom;
    auto click = mouse(QEvent::MouseButtonPress, QPoint(400, 300), Qt::AltModifier | Qt::ShiftModifier);
    QApplication::sendEvent(area, &click);
    auto up = mouse(QEvent::MouseButtonRelease, QPoint(400, 300));
    QApplication::sendEvent(area, &up);
    // The scale starts at 1 and the section's zoom has to follow it by the same factor.
    EXPECT_DOUBLE_EQ(area->scale, 0.5);
    EXPECT_NEAR(section->zoom, zoom * 0.5f, 1e-4);

    // A rectangle drawn without moving disappears.
    setCurrentTool(kRectSelectionTool);
    drag(QPoint(100, 100), QPoint(100, 100));
    EXPECT_EQ(area->selection, nullptr);
    EXPECT_EQ(currentTool(), kPointerTool);

    // A guide dragged out of the top strip is horizontal.
    area->showGuides = true;
    QImage shown;
    window->renderToImage(&shown); // the guide strips take their place when painted
    // y = 3 lies inside the top strip, and releasing at y = 200 drops the guide in the picture.
    drag(QPoint(300, 3), QPoint(300, 200));
    ASSERT_EQ(area->objectCount(), 1);
    auto* guide = dynamic_cast<TGuide*>(area->displayList->objectAtIndex(0));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->orientation, TGuide::kHorizontal);
    EXPECT_FALSE(guide->isSelected());
    area->showGuides = false;

    // A Shift drag of an atom that starts horizontally stays horizontal.
    setCurrentTool(kMoveAtomTool);
    DisplayAtom& d = section->displayAtoms[section->displayCount - 1];
    const double y0 = d.atom.y, x0 = d.atom.x;
    const QPoint at = screenPointOf(d);
    // The first move, 20 right and 2 down, fixes the axis. The end point is further down than
    // right, so deciding the axis again there would move the atom vertically.
    const QPoint via = at + QPoint(20, 2);
    drag(at, at + QPoint(25, 40), Qt::ShiftModifier, &via);
    // The position is read from the slab's own atom, not from the display record that was dragged.
    AtomSite* moved = section->slabAtomOf(d);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved->x, x0);
    EXPECT_DOUBLE_EQ(moved->y, y0);
}

TEST_F(CrossSectionWindowTest, KeysWheelAndMenus)
{
    open();
    // Delete takes a selected annotation before a selected 2-D selection.
    area->selection = new TSelection(QPoint(10, 10), area);
    area->selection->setSelected(true);
    auto* guide = new TGuide(area, 100.0f, 100.0f, TGuide::kVertical);
    area->addObject(guide);
    guide->setSelected(true);
    // One press removes one thing: the guide goes first and the selection survives until the
    // second press.
    key(Qt::Key_Delete);
    EXPECT_EQ(area->objectCount(), 0);
    EXPECT_NE(area->selection, nullptr);
    key(Qt::Key_Delete);
    EXPECT_EQ(area->selection, nullptr);

    // Layers: Up from all shows the first, Down from all the last.
    const int n = section->layerCount;
    ASSERT_GT(n, 1);
    key(Qt::Key_Up);
    EXPECT_EQ(section->currentLayer, 0);
    // Back to all layers, since Down is to be tested from there and not from layer 0.
    window->selectLayerEntry(-1);
    key(Qt::Key_Down);
    EXPECT_EQ(section->currentLayer, n - 1);
    window->selectLayerEntry(-1);

    // Wheel: below 6 nothing, -240 zooms out by 1.2.
    const float zoom = section->zoom;
    // Qt counts 120 for a usual wheel notch, so -240 is two notches backwards; a delta of 5 is too
    // small to act on, and the zoom must stay exactly equal.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &event);
    };
    wheel(5);
    EXPECT_EQ(section->zoom, zoom);
    wheel(-240);
    EXPECT_NEAR(section->zoom, zoom / 1.2f, 1e-4);

    // A right click on a selected atom offers "Deselect Atoms" first; the
    // main menu's entries reach the window's slots by name.
    QPoint p = screenPointOf(section->displayAtoms[0]);
    DoublePoint under{double(p.x()), double(p.y())};
    // The record at index 0 may be covered by another atom, so the one a click really hits is
    // looked up and selected; otherwise the menu would find an unselected atom.
    DisplayAtom* top = section->findAtomAt(under);
    ASSERT_NE(top, nullptr);
    section->selectDisplayAtom(top);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, p, area->mapToGlobal(p));
    const auto menus = collectMenus([&] { QApplication::sendEvent(area, &menuEvent); });
    ASSERT_GE(menus.size(), 1u);
    EXPECT_EQ(menus[0], QStringList{"Deselect Atoms"});
    ASSERT_GE(menus.size(), 2u);
    // value(0) gives an empty string for an empty menu, so the check fails without crashing.
    EXPECT_EQ(menus[1].value(0), "Edit...");
    EXPECT_FALSE(menus[1].contains("Edit Reciprocal Lattice Settings..."));

    const bool constrain = section->constrainClicks;
    const auto chosen = collectMenus(
        [&] {
            // Clicked in the corner this time, away from the selected atom, with the named entry
            // chosen from the menu.
            QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(2, 2), area->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(area, &again);
        },
        "Constrain Clicks to Atoms");
    ASSERT_FALSE(chosen.empty());
    EXPECT_NE(section->constrainClicks, constrain);
}

// Save View As XYZ offers .xyz and writes XYZ under that name (a bare name
// gets ".xyz"); a name of another format is refused before any question
// and before anything is written, an existing file of it left as it was.
TEST_F(CrossSectionWindowTest, SaveViewAsXyzWritesXyzUnderAnXyzNameOnly)
{
    open(8.0f, 4.0f);
    QTemporaryDir dir;
    const struct {
        const char* typed;
        const char* written; // none: refused
    } cases[] = {
        {"view.xyz", "view.xyz"}, {"VIEW2.XYZ", "VIEW2.XYZ"}, {"bare", "bare.xyz"}, {"view.cif", nullptr},
        {"view.at", nullptr},     {"view.ems", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = dir.filePath(c.typed);
        // The refused names are there already.
        if (!c.written) {
            // The file is created before the folder is listed, so the later comparison covers both
            // its presence and any new file beside it.
            QFile earlier(typed);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier\n");
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        // Empties the record of earlier cases, so calls[0] is the file question of this one.
        scriptedUi().clear();
        scriptedUi().queueAnswer(typed);
        window->doCommandSaveViewAsXYZFile();
        ASSERT_FALSE(scriptedUi().calls.empty());
        EXPECT_EQ(scriptedUi().calls[0].filter, "Text Files (*.xyz)");
        if (!c.written) {
            // A refusal consists of exactly two calls: the file question and the message.
            ASSERT_EQ(scriptedUi().calls.size(), 2u);
            EXPECT_EQ(scriptedUi().calls[1].kind, "message");
            EXPECT_EQ(scriptedUi().calls[1].text,
                      "Quarvex cannot save the view as " + typed + ": it writes XYZ (.xyz) files.");
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
            QFile earlier(typed);
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), "earlier\n");
            continue;
        }
        EXPECT_EQ(scriptedUi().calls.size(), 1u);
        QFile file(dir.filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_GE(lines.size(), 3);
        // The split leaves an empty piece after the last line end. Two atoms give count, title,
        // two atoms and the empty piece, so 5 - 3 = 2.
        EXPECT_EQ(lines[0].toInt(), lines.size() - 3); // the atom count, then the atoms
        EXPECT_EQ(lines[1], "xyz-file");
        // Without this, a file with a count of zero and no atoms would pass the check above.
        EXPECT_GT(lines[0].toInt(), 0);
    }
}

TEST_F(CrossSectionWindowTest, UnitCellReadOutsAreLoggedOnceAndChoosingTheToolStartsOverAtOnce)
{
    open();
    // Atoms at (23, -2), one repeat to the right and one up.
    DisplayAtom* origin = recordAt(*section, 23, -2, 0);
    // The repeat is 4 A, so the right corner is at 23 + 4 = 27 and the upper one at -2 + 4 = 2.
    DisplayAtom* right = recordAt(*section, 27, -2, 0);
    DisplayAtom* up = recordAt(*section, 23, 2, 0);
    ASSERT_TRUE(origin && right && up);
    // The order is the click order: the helper asks for corners by index, and the first click sets
    // the origin.
    const DisplayAtom* corners[] = {origin, right, up};
    expectUnitCellToolStartsOverAndLogsOnce(
        *window, section->unitCellClickState, section->unitCellDefined,
        [&](int corner) {
            // Worked out anew for each click, so it follows the atom if the view has changed in
            // between.
            const QPoint p = screenPointOf(*corners[corner]);
            auto press = mouse(QEvent::MouseButtonPress, p);
            QApplication::sendEvent(area, &press);
            // Each corner is a complete click; the release belongs to the gesture as well.
            auto release = mouse(QEvent::MouseButtonRelease, p);
            QApplication::sendEvent(area, &release);
        },
        "Origin of unit cell (23.00 Å, -2.00 Å)");
}
