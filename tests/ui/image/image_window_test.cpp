// The image window: tags and titles, the first zoom, wheel and zoom tool,
// resizing, the mouse tools and painting, commands, keys, stacks and volumes.
// Offscreen on an 800 x 600 screen, dialogs scripted.

#include "image_window_support.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/annotations/line.h"
#include "model/annotations/line_trace.h"
#include "ui/image/graph_window.h"
#include "ui/image/image_edit_dialog.h"
#include <QLineEdit>
#include <QRadioButton>
#include "model/annotations/oval_selection.h"
#include "model/annotations/selection.h"
#include "core/object_list.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "scripted_user_interaction.h"

namespace {

void key(QWidget* w, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(w, &e);
}

} // namespace

// --- tags and titles ----------------------------------------------------------------------------

TEST_F(ImageWindowTest, TagsAreTheLowestFreeAndFreedOnClose)
{
    TImageWindow* a = open(ramp(8, 8), "first");
    TImageWindow* b = open(ramp(8, 8), "second");
    EXPECT_EQ(a->windowTitle(), "A0 : first");
    EXPECT_EQ(b->windowTitle(), "A1 : second");
    EXPECT_EQ(a->image->windowTagNumber, 0);
    delete a;
    TImageWindow* c = open(ramp(8, 8), "third");
    EXPECT_EQ(c->windowTitle(), "A0 : third");
    // The image's own title setter keeps the tag.
    c->image->setTitle("renamed");
    EXPECT_EQ(c->windowTitle(), "A0 : renamed");

    TImage* wanted = ramp(8, 8);
    wanted->windowTagNumber = 600;
    TImageWindow* d = open(wanted, "big");
    EXPECT_EQ(scriptedUi().messages(), QStringList{"Please use a window tag in the range 0-499"});
    EXPECT_EQ(d->windowTitle(), "A499 : big");
    EXPECT_EQ(wanted->windowTagNumber, 499);
}

TEST_F(ImageWindowTest, WithEveryTagInUseTheTitleIsTheNameAlone)
{
    TImageWindow* first = open(ramp(8, 8), "first");
    for (int n = 0; n < kWindowTagCount; ++n)
        windowTagTable[n] = 1;
    TImage* image = ramp(8, 8);
    TImageWindow* untagged = open(image, "plain");
    EXPECT_EQ(untagged->windowTitle(), "plain");
    EXPECT_FALSE(untagged->hasWindowTag());
    EXPECT_EQ(image->windowTagNumber, -1);
    delete untagged; // frees nothing
    for (int n = 0; n < kWindowTagCount; ++n)
        EXPECT_EQ(windowTagTable[n], 1) << n;
    for (int n = 1; n < kWindowTagCount; ++n)
        windowTagTable[n] = 0;
    delete first;
    EXPECT_EQ(windowTagTable[0], 0);
}

// --- first zoom, wheel, zoom tool, resizing ------------------------------------------------------

TEST_F(ImageWindowTest, FirstZoomFitsTheScreenFromThePosition)
{
    const struct {
        int w, h;
        double scale;
        int shownW, shownH;
    } cases[] = {{64, 40, 1.0, 64, 40}, {300, 200, 1.0, 300, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        TImageWindow* w = open(ramp(c.w, c.h));
        EXPECT_DOUBLE_EQ(w->scale, c.scale);
        EXPECT_EQ(w->imageRect, QRect(0, 0, c.shownW + 1, c.shownH + 1)); // setCoords(0, 0, w, h)
        // The view is widened to the menu bar beside the image, never narrowed.
        const int menus = w->menuBar()->sizeHint().width();
        EXPECT_EQ(w->view->size(), QSize(std::max(c.shownW, menus), c.shownH));
        EXPECT_EQ(w->pos(), QPoint(20, 20));
        delete w;
        gNextWindowPosition = QPoint(0, 0);
    }

    // Wider than the 800-pixel screen: moved to its left edge and scaled to
    // its width.
    TImageWindow* big = open(ramp(2000, 1000));
    EXPECT_FLOAT_EQ(float(big->scale), 800.0f / 2000.0f);
    EXPECT_EQ(big->view->size(), QSize(800, 400));
    EXPECT_EQ(big->pos(), QPoint(0, 20));
    EXPECT_LE(big->geometry().bottom(), 600);
}

TEST_F(ImageWindowTest, WheelZoomsAboutTheMiddle)
{
    TImageWindow* w = open(ramp(200, 100));
    wheel(w, 5);
    EXPECT_DOUBLE_EQ(w->scale, 1.0);
    wheel(w, 120);
    const double s = std::pow(1.2, 0.5);
    EXPECT_DOUBLE_EQ(w->scale, s);
    // The model point under the view's middle stays there (the view may be
    // wider than the image, widened to the menu bar).
    const int cx = w->view->width() / 2, cy = w->view->height() / 2;
    EXPECT_NEAR(cx * w->scale + w->originX, cx, 1e-9);
    EXPECT_NEAR(cy * w->scale + w->originY, cy, 1e-9);
    EXPECT_EQ(w->imageRect.width() - 1, int(std::lround(200 * s)));
}

TEST_F(ImageWindowTest, ZoomToolClicksAndRectangles)
{
    TImageWindow* w = open(ramp(400, 400));
    setCurrentTool(kZoomTool);
    mouse(w, QEvent::MouseButtonPress, QPoint(30, 40));
    mouse(w, QEvent::MouseButtonRelease, QPoint(30, 40));
    EXPECT_DOUBLE_EQ(w->scale, 1.1);
    EXPECT_NEAR(30 * 1.1 + w->originX, 30.0, 1e-9); // zoomed about the click
    EXPECT_EQ(w->displayList->count, 0);            // the zoom rectangle is gone

    w->resetView();
    drag(w, QPoint(10, 10), QPoint(20, 310)); // 10 x 300: a click
    EXPECT_DOUBLE_EQ(w->scale, 1.1);
    EXPECT_EQ(currentTool(), kZoomTool);

    w->resetView();
    drag(w, QPoint(100, 100), QPoint(200, 150)); // 100 x 50: zooms to the rectangle
    // The rectangle fills the view in its tighter direction.
    EXPECT_FLOAT_EQ(float(w->scale), std::min(w->view->width() / 100.0f, w->view->height() / 50.0f));
    EXPECT_GE(w->scale, 4.0);
    EXPECT_NEAR(150 * w->scale + w->originX, 150.0, 1e-4); // its centre stays on the screen
    EXPECT_NEAR(125 * w->scale + w->originY, 125.0, 1e-4);
    EXPECT_EQ(currentTool(), kPointerTool);
}

TEST_F(ImageWindowTest, ResizingFitsTheShearedOutline)
{
    TImageWindow* w = open(ramp(100, 100, 60.0f));
    // As wide as the menus allow, and 300 wide where they are narrower.
    const int W = std::max(300, w->minimumWidth());
    w->resizeView(W, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->view->size(), QSize(W, 400));
    // Outline 100 + 100 cos 60 = 150 by 100 sin 60; W / 150 is the tighter ratio.
    EXPECT_FLOAT_EQ(float(w->scale), W / 150.0f);
    EXPECT_EQ(w->imageRect, QRect(QPoint(0, 0), QPoint(W, int(std::lround(W / 150.0 * 86.6025)))));
}

// --- mouse tools and painting ------------------------------------------------------------------------

TEST_F(ImageWindowTest, PressesOutsideTheViewAreIgnored)
{
    TImageWindow* w = open(ramp(100, 100));
    mouse(w, QEvent::MouseButtonPress, QPoint(100, 10));
    EXPECT_EQ(w->lastMousePosition, QPoint(100, 10));
    mouse(w, QEvent::MouseButtonRelease, QPoint(100, 10));
    mouse(w, QEvent::MouseButtonPress, QPoint(-1, 20));
    EXPECT_EQ(w->lastMousePosition, QPoint(100, 10));
}

TEST_F(ImageWindowTest, SelectionsLinesAndRulersAtRelease)
{
    TImageWindow* w = open(ramp(100, 100));
    setCurrentTool(kRectSelectionTool);
    mouse(w, QEvent::MouseButtonPress, QPoint(30, 30));
    mouse(w, QEvent::MouseButtonRelease, QPoint(30, 30));
    EXPECT_EQ(w->selection, nullptr);
    EXPECT_EQ(currentTool(), kPointerTool);

    setCurrentTool(kRectSelectionTool);
    drag(w, QPoint(10, 10), QPoint(40, 30));
    ASSERT_NE(w->selection, nullptr);
    EXPECT_TRUE(w->selection->completed);
    EXPECT_TRUE(w->selection->creationFinished);

    const struct {
        int tool, length;
        bool kept;
    } lines[] = {{kRulerTool, 3, false}, {kRulerTool, 10, true}, {kLineTool, 4, false}, {kLineTool, 12, true}};
    for (const auto& c : lines) {
        SCOPED_TRACE(c.length);
        const int before = w->displayList->count;
        setCurrentTool(c.tool);
        drag(w, QPoint(50, 50), QPoint(50 + c.length, 50));
        EXPECT_EQ(w->displayList->count, before + (c.kept ? 1 : 0));
        if (c.kept)
            EXPECT_TRUE(w->currentObject->isSelected());
        EXPECT_EQ(currentTool(), kPointerTool);
    }
}

TEST_F(ImageWindowTest, LinesTakeTheImageCalibration)
{
    TImage* image = ramp(100, 100);
    image->setUnits(kUnitNanometre);
    image->pixelSizeX = 0.5f;
    TImageWindow* w = open(image);
    setCurrentTool(kLineTool);
    drag(w, QPoint(10, 10), QPoint(60, 10));
    auto* line = dynamic_cast<TLine*>(w->currentObject);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->calibration, 0.5f);
    EXPECT_EQ(line->unitCode, kUnitNanometre);
}

// An image of 1 nm across and 2 A down holds one unit, nm, for both axes;
// rulers and line traces measure each direction with its own pixel size,
// and Image Information shows both sizes and the pixels' real order.
TEST_F(ImageWindowTest, EachAxisMeasuresWithItsOwnPixelSize)
{
    TImage* image = ramp(100, 100);
    image->setAxisCalibration(1.0f, kUnitNanometre, 2.0f, kUnitAngstrom);
    EXPECT_EQ(image->unitCode, kUnitNanometre);
    EXPECT_FLOAT_EQ(image->pixelSizeY, 0.2f);
    EXPECT_STREQ(image->unitY, "nm");
    TImageWindow* w = open(image);
    const struct {
        QPoint to;
        const char* label;
        double spacing; // calibrated distance of one pixel along the line
    } cases[] = {{QPoint(60, 10), "50.0 nm", 1.0},
                 {QPoint(10, 60), "10.0 nm", 0.2},
                 {QPoint(40, 50), "31.0 nm", std::sqrt(0.6 * 0.6 + 0.16 * 0.16)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setCurrentTool(kRulerTool);
        drag(w, QPoint(10, 10), c.to);
        auto* ruler = dynamic_cast<TRuler*>(w->currentObject);
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->lengthLabel(), c.label);

        setCurrentTool(kLineTraceTool);
        drag(w, QPoint(10, 10), c.to);
        auto* trace = dynamic_cast<TLineTrace*>(w->currentObject);
        ASSERT_NE(trace, nullptr);
        ASSERT_NE(trace->graphWindow, nullptr);
        EXPECT_NEAR(trace->sampleSpacing(), c.spacing, 1e-6);
        EXPECT_NEAR(trace->graphWindow->storeValue(0, 20), 20 * c.spacing, 1e-4);
    }

    TImageEditDialog dialog(image, nullptr);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("calibrationX")->text(), "1");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("calibrationY")->text(), "0.2");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("nanometer")->isChecked());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("realSpaceStorage")->isChecked());
    EXPECT_FALSE(dialog.findChild<QRadioButton*>("reciprocalSpaceStorage")->isChecked());
}

// A ruler writes its length beside its end in the image's unit.
TEST_F(ImageWindowTest, RulersShowTheirLengthInTheImageUnit)
{
    const struct {
        int unit;
        float pixelSize;
        const char* label;
    } cases[] = {{kUnitNanometre, 0.5f, "25.0 nm"}, {kUnitPixels, 1.0f, "50.0 Px"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TImage* image = ramp(100, 100);
        image->setUnits(c.unit);
        image->pixelSizeX = c.pixelSize;
        TImageWindow* w = open(image);
        setCurrentTool(kRulerTool);
        drag(w, QPoint(10, 10), QPoint(60, 10));
        auto* ruler = dynamic_cast<TRuler*>(w->currentObject);
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->lengthLabel(), c.label);
        delete w;
    }
}

// A tiny image is enlarged by a whole factor until its window is as wide as
// the menu bar, so every menu shows; the view still fits the image.
TEST_F(ImageWindowTest, TinyImagesZoomInUntilTheMenusShow)
{
    const struct {
        int w, h;
    } cases[] = {{20, 4}, {4, 2}, {10, 2}, {40, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        TImageWindow* w = open(ramp(c.w, c.h));
        w->show();
        QCoreApplication::processEvents();
        const int menus = w->menuBar()->sizeHint().width();
        EXPECT_EQ(w->scale, std::floor(w->scale));
        EXPECT_GE(c.w * w->scale, std::max(256, menus));
        EXPECT_LT(c.w * (w->scale - 1), std::max(256, menus)); // no larger than needed
        EXPECT_EQ(w->view->size(), QSize(int(c.w * w->scale), int(c.h * w->scale)));
        EXPECT_GE(w->menuBar()->width(), menus);
        delete w;
        gNextWindowPosition = QPoint(0, 0);
    }
    // Images between tiny and the menu bar's width keep their own zoom; the
    // window is widened to the menus and cannot be narrowed past them.
    for (const int edge : {64, 100, 200}) {
        SCOPED_TRACE(edge);
        TImageWindow* w = open(ramp(edge, edge));
        w->show();
        QCoreApplication::processEvents();
        const int menus = w->menuBar()->sizeHint().width();
        EXPECT_EQ(w->scale, 1.0);
        EXPECT_GE(w->menuBar()->width(), menus);
        EXPECT_GE(w->minimumWidth(), menus);
        w->resize(edge / 2, w->height());
        QCoreApplication::processEvents();
        EXPECT_GE(w->menuBar()->width(), menus);
        delete w;
        gNextWindowPosition = QPoint(0, 0);
    }
    // A square one as large as the screen's height allows, still in whole steps.
    TImageWindow* square = open(ramp(20, 20));
    EXPECT_GT(square->scale, 1.0);
    EXPECT_EQ(square->scale, std::floor(square->scale));
    EXPECT_LE(square->height(), 600);
    EXPECT_TRUE(square->screen()->availableGeometry().contains(square->frameGeometry()));
}

TEST_F(ImageWindowTest, PointerDragsPanOrMoveTheSelection)
{
    TImageWindow* w = open(ramp(100, 100));
    struct Recorder : TListener {
        int selectionMessages = 0;
        bool handleMessage(ListenerMessage* m) override
        {
            selectionMessages += m->code == kMessageSelectionChanged;
            return false;
        }
    } follower;
    TCommander::addListener(w, &follower);
    drag(w, QPoint(50, 50), QPoint(60, 55));
    EXPECT_DOUBLE_EQ(w->originX, 10.0);
    EXPECT_DOUBLE_EQ(w->originY, 5.0);

    w->selection = new TSelection(QPoint(20, 20), w);
    w->selection->modelRect = DoubleRect{10, 10, 30, 30};
    w->selection->updateScreenRect();
    w->selection->setSelected(true);
    mouse(w, QEvent::MouseButtonPress, QPoint(30, 25));
    mouse(w, QEvent::MouseMove, QPoint(35, 25));
    mouse(w, QEvent::MouseMove, QPoint(40, 25));
    mouse(w, QEvent::MouseButtonRelease, QPoint(40, 25));
    EXPECT_DOUBLE_EQ(w->originX, 10.0); // no pan
    EXPECT_GE(follower.selectionMessages, 1);
    w->removeListener(&follower);
}

TEST_F(ImageWindowTest, RenderedPicturesKeepOddSizes)
{
    TImageWindow* w = open(ramp(301, 201));
    ASSERT_EQ(w->view->height(), 201);
    ASSERT_GE(w->view->width(), 301);
    QImage out;
    w->renderToImage(&out);
    EXPECT_EQ(out.size(), QSize(301, 201));
    // Rendering leaves the view as it was.
    EXPECT_EQ(w->imageRect, QRect(QPoint(0, 0), QPoint(301, 201)));
    // The ramp is drawn: the bottom is brighter than the top.
    EXPECT_GT(qGray(out.pixel(150, 200)), qGray(out.pixel(150, 5)));
    std::unique_ptr<QPixmap> pixmap(w->createPixmap());
    EXPECT_EQ(pixmap->size(), QSize(301, 201));
}

// --- commands ---------------------------------------------------------------------------------------

TEST_F(ImageWindowTest, SaveAsChoosesTheWriterBySuffix)
{
    QTemporaryDir dir;
    TImageWindow* w = open(ramp(16, 8));
    const struct {
        const char* name;
        bool written;
        int fileType;
        qint64 size;
    } cases[] = {{"a.TIFF", true, kImageFileTiffFloat, 0},
                 {"b.mrcs", true, kImageFileMrc, 1024 + 16 * 8 * 4},
                 {"c.h5", false, kImageFileMrc, 0},
                 {"e.MAP", true, kImageFileMrc, 1024 + 16 * 8 * 4}, // an EMDB map is an MRC file
                 {"d.dat", true, kImageFileRawFloat, 16 * 8 * 4}}; // a later Save writes what the name says
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        scriptedUi().queueAnswer(path);
        scriptedUi().calls.clear();
        w->doCommandSaveAs();
        EXPECT_EQ(QFile::exists(path), c.written);
        EXPECT_EQ(w->image->fileType, c.fileType);
        // A name no writer takes is said, not passed over as if saved.
        if (c.written) {
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
        } else {
            ASSERT_EQ(scriptedUi().messages().size(), 1);
            EXPECT_TRUE(scriptedUi().messages()[0].startsWith("Quarvex cannot save an image as " + path + ":"));
        }
        if (c.size)
            EXPECT_EQ(QFileInfo(path).size(), c.size);
    }
    // The window names the file written last.
    EXPECT_TRUE(w->windowTitle().endsWith(" : d")) << w->windowTitle().toStdString();
    // A suffix that only holds a writer's suffix is part of the name: the
    // file gets the usual suffix, so it opens again as what was written.
    for (const char* name : {"f.data", "g.tif2"}) {
        SCOPED_TRACE(name);
        scriptedUi().queueAnswer(dir.filePath(name));
        w->doCommandSaveAs();
        EXPECT_FALSE(QFile::exists(dir.filePath(name)));
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(name) + ".tif")));
        EXPECT_EQ(w->image->fileType, kImageFileTiffFloat);
        EXPECT_EQ(imageFileTypeOfSuffix(dir.filePath(name)), kImageFileNone);
    }
    QFile tiff(dir.filePath("a.TIFF"));
    ASSERT_TRUE(tiff.open(QIODevice::ReadOnly));
    EXPECT_TRUE(tiff.read(4) == QByteArray("II*\0", 4));
    EXPECT_FALSE(w->image->isModified);
    QFile map(dir.filePath("e.MAP"));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    EXPECT_EQ(map.read(212).mid(208), "MAP ");

    // A name no writer takes is refused before any question about replacing
    // the file of that name, which stays as it was.
    const QString taken = dir.filePath("f.h5");
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    scriptedUi().clear();
    scriptedUi().queueAnswer(taken);
    w->doCommandSaveAs();
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "save");
    EXPECT_EQ(scriptedUi().calls[1].kind, "message");
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "earlier");

    // A name that will be written is asked about once, and Cancel keeps it.
    const QString written = dir.filePath("d.dat");
    const qint64 writtenSize = QFileInfo(written).size();
    ASSERT_TRUE(QFile::resize(written, writtenSize - 4));
    scriptedUi().clear();
    scriptedUi().queueAnswer(written);
    scriptedUi().queueAnswer(1);
    w->doCommandSaveAs();
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "save");
    EXPECT_EQ(scriptedUi().calls[1].kind, "question");
    EXPECT_EQ(scriptedUi().calls[1].title, "Save Image As");
    EXPECT_EQ(scriptedUi().calls[1].text, "d.dat already exists.\nDo you want to replace it?");
    EXPECT_EQ(QFileInfo(written).size(), writtenSize - 4);
}

// Every number of an image saved as text, through Save As and a later Save,
// real and complex, reads back as the float the image held: tiny counts,
// values a sixth decimal would round, the float range's ends, keeping the
// rows' layout (a tab before each real value; each part of a complex value
// followed by a tab, the same after Save As and after Save).
TEST_F(ImageWindowTest, ImagesSavedAsTextReadBackAsTheirValues)
{
    QTemporaryDir dir;
    // The numbers of a text row in order, with the characters between them.
    const auto readBack = [](const QString& path, QByteArray* separators) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        std::vector<float> values;
        separators->clear();
        for (const char* p = text.constData(); *p;) {
            char* end = nullptr;
            const float v = std::strtof(p, &end);
            if (end != p && !std::isspace(static_cast<unsigned char>(*p))) {
                values.push_back(v);
                separators->append('#');
                p = end;
            } else {
                separators->append(*p++);
            }
        }
        return values;
    };
    const auto bitsOf = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> bits(v.size());
        std::memcpy(bits.data(), v.data(), v.size() * sizeof(float));
        return bits;
    };

    std::vector<float> tiny(64), nearSixthDecimal(64), ends = {3.4028235e38f, -1.17549435e-38f, 1.4e-45f,
                                                                 123456789.0f, 1200.0f, -0.5f, 0.1f, 1.0f / 3.0f};
    for (int i = 0; i < 64; ++i) {
        tiny[i] = float(i + 1) * 1e-8f;                   // 1e-8 to 6.4e-7
        nearSixthDecimal[i] = 5.6e-5f * (1.0f + i * 1e-3f); // six decimals: 0.000056 for all of them
    }
    const struct {
        const char* name;
        std::vector<float> values; // pairs when complex
        int width, height;
        bool complex;
        QByteArray saveAsRow, saveRow; // the first row's layout, # for a number
    } cases[] = {
        {"8 x 8 of 1e-8 to 6.4e-7", tiny, 8, 8, false, "\t#\t#\t#\t#\t#\t#\t#\t#\n", "\t#\t#\t#\t#\t#\t#\t#\t#\n"},
        {"near 5.6e-5", nearSixthDecimal, 16, 4, false, QByteArray("\t#").repeated(16) + "\n",
         QByteArray("\t#").repeated(16) + "\n"},
        {"the float range's ends", ends, 4, 2, false, "\t#\t#\t#\t#\n", "\t#\t#\t#\t#\n"},
        {"complex", ends, 2, 2, true, "#\t#\t#\t#\t\n", "#\t#\t#\t#\t\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImageWindow* w = open(new TImage(c.width, c.height, c.values.data(), 90.0f,
                                          c.complex ? kPixelComplexFloat : kPixelFloat));
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".txt");
        scriptedUi().clear();
        scriptedUi().queueAnswer(path);
        w->doCommandSaveAs();
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        QByteArray layout;
        EXPECT_EQ(bitsOf(readBack(path, &layout)), bitsOf(c.values));
        EXPECT_EQ(layout, c.saveAsRow.repeated(c.height));

        // Save over the same file, the image's own text file by now.
        ASSERT_TRUE(w->image->canSaveInPlace());
        w->image->isModified = true;
        w->doCommandSave();
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        EXPECT_EQ(bitsOf(readBack(path, &layout)), bitsOf(c.values));
        EXPECT_EQ(layout, c.saveRow.repeated(c.height));
        delete w;
    }
}

TEST_F(ImageWindowTest, AFailedSaveIsReportedAndKeepsTheImageModified)
{
    TImageWindow* w = open(ramp(16, 8));
    scriptedUi().queueAnswer(QStringLiteral("/nonexistent-folder/x/a.tif"));
    w->doCommandSave();
    // The system's reason follows.
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Unable to save the file /nonexistent-folder/x/a.tif\nNo such file or directory"});
    EXPECT_TRUE(w->image->isModified);
    EXPECT_FALSE(w->image->hasFile);
    EXPECT_EQ(w->image->fileType, kImageFileRawFloat);

    // Save without a dialog into a file that cannot be written.
    w->image->filePath = QStringLiteral("/nonexistent-folder/x/b.tif");
    w->image->hasFile = true;
    w->image->fileType = kImageFileTiffFloat;
    w->doCommandSave();
    EXPECT_EQ(scriptedUi().messages().size(), 2);
    EXPECT_TRUE(w->image->isModified);
    w->on_actionFileMenuAboutToShow();
    EXPECT_TRUE(w->findChild<QAction*>("actionSave")->isEnabled());
}

TEST_F(ImageWindowTest, CopyAndPasteOfLines)
{
    TImageWindow* a = open(ramp(100, 100), "a");
    auto* first = new TLine(10, 10, 40, 10, a);
    auto* second = new TLine(10, 20, 40, 30, a);
    a->addObject(first);
    a->addObject(second);
    first->setSelected(true);
    second->setSelected(true);
    a->doCommandCopy();
    ASSERT_EQ(gObjectClipboard->objects->count, 2);

    TImageWindow* b = open(ramp(100, 100), "b");
    b->doCommandPaste();
    ASSERT_EQ(b->displayList->count, 2);
    std::vector<std::pair<double, double>> starts;
    for (int i = 0; i < 2; ++i) {
        auto* line = dynamic_cast<TLine*>(b->displayList->objectAtIndex(i));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isSelected());
        starts.emplace_back(line->start.x, line->start.y);
    }
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::pair<double, double>>{{30, 30}, {30, 40}}));
    // The clipboard keeps its own copies.
    EXPECT_EQ(gObjectClipboard->objects->count, 2);
}

TEST_F(ImageWindowTest, CopyOfAnOvalMasksTheCornersAndPastesAsUntitled)
{
    TImage* image = new TImage(100, 100, nullptr, 90.0f, kPixelFloat);
    image->store->fill(1.0f);
    TImageWindow* w = open(image);
    w->selection = new TOvalSelection(QPoint(0, 0), w);
    w->selection->modelRect = DoubleRect{0, 0, 100, 100};
    w->selection->updateScreenRect();
    w->selection->setCompleted(true);
    w->doCommandCopy();
    auto* copied = dynamic_cast<TImage*>(gObjectClipboard->objects->objectAtIndex(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->width, 100);
    EXPECT_EQ(copied->store->pixelAt(0, 0)[0], 0.0f);
    EXPECT_EQ(copied->store->pixelAt(99, 99)[0], 0.0f);
    EXPECT_EQ(copied->store->pixelAt(50, 50)[0], 1.0f);
    // Its picture is what the system clipboard receives.
    const QImage picture = imagePictureForClipboard(copied);
    EXPECT_EQ(picture.size(), QSize(100, 100));
    EXPECT_EQ(qGray(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(picture.pixel(50, 50)), 255);

    const int before = gWindowList.count;
    w->doCommandPaste();
    EXPECT_EQ(gWindowList.count, before + 1);
    auto* pasted = qobject_cast<TImageWindow*>(gCurrentWindow);
    ASSERT_NE(pasted, nullptr);
    // Pasted and duplicated images are named after their source.
    EXPECT_EQ(pasted->windowTitle(), "A1 : image copy");
    EXPECT_EQ(pasted->image->name, "image copy");
    EXPECT_NE(pasted->image, copied);
    w->doCommandDuplicate();
    auto* duplicate = qobject_cast<TImageWindow*>(gCurrentWindow);
    ASSERT_NE(duplicate, nullptr);
    ASSERT_NE(duplicate, pasted);
    EXPECT_EQ(duplicate->windowTitle(), "A2 : image copy");

    // A selection wholly outside the image copies nothing.
    w->selection->modelRect = DoubleRect{200, 200, 300, 300};
    w->doCommandCopy();
    EXPECT_EQ(gObjectClipboard->objects->objectAtIndex(0), copied);
}

TEST_F(ImageWindowTest, ExtractPhaseOfASelection)
{
    TImage* image = new TImage(64, 64, nullptr, 90.0f, kPixelComplexFloat);
    const float value[2] = {0.0f, 2.0f};
    image->store->fillComplex(value);
    TImageWindow* w = open(image, "wave");
    w->selection = new TSelection(QPoint(0, 0), w);
    w->selection->modelRect = DoubleRect{8, 4, 28, 20}; // top, left, bottom, right
    w->extractImagePhase();
    auto* extracted = qobject_cast<TImageWindow*>(gCurrentWindow);
    ASSERT_NE(extracted, nullptr);
    ASSERT_NE(extracted, w);
    EXPECT_EQ(extracted->windowTitle(), "A1 : Phase of wave");
    EXPECT_EQ(extracted->image->width, 16);
    EXPECT_EQ(extracted->image->height, 20);
    EXPECT_FALSE(extracted->image->store->isComplex);
    EXPECT_FLOAT_EQ(extracted->image->store->pixelAt(3, 3)[0], float(M_PI / 2));
}

TEST_F(ImageWindowTest, AltShiftCloseClosesOnlyImageWindows)
{
    TImageWindow* a = open(ramp(8, 8));
    open(ramp(8, 8));
    open(ramp(8, 8));
    QPointer<TWindow> plain = new TWindow;
    a->altDown = a->shiftDown = true;
    a->doCommandClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(gWindowList.count, 1);
}

TEST_F(ImageWindowTest, KeysDeleteAndMoveWhatIsSelected)
{
    TImageWindow* w = open(ramp(100, 100));
    auto* line = new TLine(10, 10, 40, 10, w);
    w->addObject(line);
    line->setSelected(false);
    key(w, Qt::Key_X); // nothing selected: nothing happens
    EXPECT_EQ(w->displayList->count, 1);
    line->setSelected(true);
    key(w, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(line->start.x, 11.0);
    key(w, Qt::Key_Delete);
    EXPECT_EQ(w->displayList->count, 0);

    w->selection = new TSelection(QPoint(0, 0), w);
    w->selection->modelRect = DoubleRect{10, 10, 30, 30};
    key(w, Qt::Key_Delete); // not selected: stays
    EXPECT_NE(w->selection, nullptr);
    w->selection->setSelected(true);
    key(w, Qt::Key_Backspace);
    EXPECT_EQ(w->selection, nullptr);
}

TEST_F(ImageWindowTest, EditMenuFollowsSelectionAndClipboard)
{
    TImageWindow* w = open(ramp(8, 8));
    w->on_actionEditMenuAboutToShow();
    EXPECT_FALSE(w->findChild<QAction*>("actionCut")->isEnabled());
    EXPECT_FALSE(w->findChild<QAction*>("actionPaste")->isEnabled());
    EXPECT_TRUE(w->findChild<QAction*>("actionCopy")->isEnabled());
    w->doCommandCopy();
    w->selection = new TSelection(QPoint(0, 0), w);
    w->on_actionEditMenuAboutToShow();
    EXPECT_TRUE(w->findChild<QAction*>("actionCut")->isEnabled());
    EXPECT_TRUE(w->findChild<QAction*>("actionPaste")->isEnabled());
}

// --- stacks and volumes ------------------------------------------------------------------------------

TEST_F(ImageWindowTest, StackKeysStepAndRetitle)
{
    auto* stack = new TImageStack;
    for (int i = 0; i < 3; ++i) {
        auto* member = new TStackImage(stack, 8, 8, kPixelFloat);
        member->store->fill(float(i));
        stack->addImage(member);
    }
    stack->name = QStringLiteral("series");
    stack->showPosition();
    auto* w = qobject_cast<TImageWindow*>(stack->window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "A0 : series");
    key(w, Qt::Key_Right);
    EXPECT_EQ(stack->position, 1);
    EXPECT_EQ(w->image, stack->imageAt(1));
    key(w, Qt::Key_Left);
    key(w, Qt::Key_Left);
    EXPECT_EQ(stack->position, 2); // wrapped from 0 to the last
    EXPECT_EQ(w->image, stack->imageAt(2));
    EXPECT_EQ(w->windowTitle(), "A0 : series");
    delete w; // deletes the stack with its images
}

TEST_F(ImageWindowTest, SectionKeysWrapAndTheMenuOffersItsEntries)
{
    std::vector<float> voxels(4 * 4 * 3);
    for (std::size_t i = 0; i < voxels.size(); ++i)
        voxels[i] = float(i / 16);
    auto* volume = new TImage3D(4, 4, 3, voxels.data(), kPixelFloat, 90.0f, false);
    volume->showInWindow(nullptr);
    auto* w = qobject_cast<TImageWindow*>(dynamic_cast<TWindow*>(volume->window));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->image, volume->sectionImage);
    key(w, Qt::Key_Left);
    EXPECT_EQ(volume->currentSection, 2);
    EXPECT_FLOAT_EQ(volume->sectionImage->store->pixelAt(0, 0)[0], 2.0f);
    key(w, Qt::Key_Up);
    EXPECT_EQ(volume->currentSection, 0);

    QStringList entries;
    QTimer::singleShot(0, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w->view, &event);
    EXPECT_EQ(entries, (QStringList{"Save Image As MRC File...", "-", "Show 3D Volume representation of Image",
                                    "Create Iso-Surface of Image Volume..."}));
    delete w; // deletes the volume
}
