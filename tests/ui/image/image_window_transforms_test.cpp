// The transforms of an image window as a user runs them: a part of a
// spectrum copied and pasted (the usual way to mask it) and transformed back,
// a spectrum saved as MRC and opened again, and an image whose two axes are
// calibrated in two length units, measured and transformed. The spectra are
// checked against numpy (tools/fourier_filter_reference.py), the two-unit
// image is the DM3 fixture that HyperSpy reads as 1 nm by 2 A.

#include "image_window_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <map>

#include "model/annotations/line.h"
#include "model/annotations/line_trace.h"
#include "model/annotations/selection.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/open_image_file.h"
#include "scripted_user_interaction.h"
#include "ui/image/graph_window.h"

namespace {

struct Grid {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<float> values; // row after row
};

// The numpy reference: the image, then per case the rectangle of the centred
// spectrum and the real part of its inverse transform.
std::map<QString, Grid> fourierReference()
{
    std::map<QString, Grid> out;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/fourier_filter_reference.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    Grid* grid = nullptr;
    while (!in.atEnd()) {
        const QStringList words = in.readLine().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (words.isEmpty() || words[0].startsWith('#'))
            continue;
        if (words[0] == "image") {
            grid = &out["image"];
            grid->width = words[1].toInt();
            grid->height = words[2].toInt();
        } else if (words[0] == "case") {
            grid = &out[words[1]];
            grid->left = words[2].toInt();
            grid->top = words[3].toInt();
            grid->width = words[4].toInt();
            grid->height = words[5].toInt();
        } else if (grid) {
            for (const QString& w : words)
                grid->values.push_back(w.toFloat());
        }
    }
    return out;
}

// The real image a window shows, against the reference values.
void expectValues(const TImage& image, const Grid& expected)
{
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    ASSERT_FALSE(image.store->isComplex);
    ASSERT_EQ(expected.values.size(), std::size_t(expected.width) * expected.height);
    double worst = 0.0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            worst = std::max(worst, std::abs(double(image.store->pixelAt(x, y)[0]) -
                                             expected.values[std::size_t(y) * expected.width + x]));
    EXPECT_LT(worst, 2e-5);
}

class ImageWindowTransforms : public ImageWindowTest
{
protected:
    static TImageWindow* newestWindow() { return qobject_cast<TImageWindow*>(gCurrentWindow); }

    QTemporaryDir dir;
};

} // namespace

// A rectangle around the origin of a spectrum, copied and pasted, comes back
// from Inverse FFT as numpy's ifft2(ifftshift(rectangle)): the pasted
// spectrum is centred, as it was shown, and is wrapped before the transform.
// Sides of both parities, since only odd ones tell ifftshift from fftshift.
TEST_F(ImageWindowTransforms, InverseOfACopiedPartOfASpectrumIsNumpys)
{
    const std::map<QString, Grid> reference = fourierReference();
    const Grid& source = reference.at("image");
    TImageWindow* w = open(new TImage(source.width, source.height, source.values.data(), 90.0f, kPixelFloat));
    w->doFFT();
    TImageWindow* fft = newestWindow();
    ASSERT_NE(fft, w);
    for (const char* name : {"even", "odd"}) {
        SCOPED_TRACE(name);
        const Grid& c = reference.at(name);
        fft->selection = new TSelection(QPoint(0, 0), fft);
        fft->selection->modelRect = DoubleRect{double(c.top), double(c.left), double(c.top + c.height),
                                               double(c.left + c.width)};
        fft->doCommandCopy();
        fft->doCommandPaste();
        TImageWindow* pasted = newestWindow();
        ASSERT_NE(pasted, fft);
        ASSERT_EQ(pasted->image->width, c.width);
        pasted->doInverseFFT();
        TImageWindow* back = newestWindow();
        ASSERT_NE(back, pasted);
        EXPECT_EQ(back->windowTitle().section(" : ", 1), "Inverse Fourier Transform of " + pasted->image->name);
        expectValues(*back->image, c);
        delete fft->selection;
        fft->selection = nullptr;
    }
    // The spectrum's own window, in transform order, gives the image back.
    fft->doInverseFFT();
    expectValues(*newestWindow()->image, reference.at("whole"));
}

// A spectrum saved as MRC holds it centred, as shown; opened again and
// transformed back it gives the image, as numpy does from the file's values.
TEST_F(ImageWindowTransforms, ASpectrumSavedAsMrcTransformsBackToTheImage)
{
    const std::map<QString, Grid> reference = fourierReference();
    const Grid& source = reference.at("image");
    TImageWindow* w = open(new TImage(source.width, source.height, source.values.data(), 90.0f, kPixelFloat));
    w->doFFT();
    const QString path = dir.filePath("spectrum.mrc");
    ASSERT_TRUE(newestWindow()->image->saveAs(path, kImageFileMrc, false));

    TImage* reopened = openImageFile(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->store->isComplex);
    TImageWindow* opened = open(reopened, "spectrum");
    opened->doInverseFFT();
    expectValues(*newestWindow()->image, reference.at("whole"));
}

// 1 nm across and 2 A down (the DM3 fixture, "A" written for angstroms):
// the image holds both in nm, so rulers, line traces, the FFT, the power
// spectrum and the MRC cell all agree with the file.
TEST_F(ImageWindowTransforms, TwoLengthUnitsMeetInOne)
{
    TImage* image = openImageFile(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/dm3_two_units.dm3"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 128);
    ASSERT_EQ(image->height, 64);
    TImageWindow* w = open(image, "two units");
    ASSERT_EQ(w->scale, 1.0); // screen pixels are image pixels

    const struct {
        QPoint to;
        const char* label;
        double spacing; // nm per sample along the line
    } lines[] = {{QPoint(10, 50), "8.0 nm", 0.2}, {QPoint(50, 10), "40.0 nm", 1.0}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.label);
        setCurrentTool(kRulerTool);
        drag(w, QPoint(10, 10), l.to);
        auto* ruler = dynamic_cast<TRuler*>(w->currentObject);
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->lengthLabel().toStdString(), l.label);
        setCurrentTool(kLineTraceTool);
        drag(w, QPoint(10, 10), l.to);
        auto* trace = dynamic_cast<TLineTrace*>(w->currentObject);
        ASSERT_NE(trace, nullptr);
        EXPECT_NEAR(trace->sampleSpacing(), l.spacing, 1e-6);
        ASSERT_NE(trace->graphWindow, nullptr);
        EXPECT_NEAR(trace->graphWindow->storeValue(0, 20), 20 * l.spacing, 1e-4);
    }

    // Reciprocal steps 1 / (128 x 1 nm) and 1 / (64 x 0.2 nm).
    w->doFFT();
    TImage* fft = newestWindow()->image;
    w->doPowerSpectrum();
    TImage* spectrum = newestWindow()->image;
    for (TImage* t : {fft, spectrum}) {
        EXPECT_EQ(t->unitCode, kUnitReciprocalNanometre);
        EXPECT_STREQ(t->unitY, "1/nm");
        EXPECT_FLOAT_EQ(t->pixelSizeX, 0.0078125f);
        EXPECT_FLOAT_EQ(t->pixelSizeY, 0.078125f);
    }

    // The MRC cell in angstroms: 128 x 10 A by 64 x 2 A.
    const QString path = dir.filePath("two_units.mrc");
    ASSERT_TRUE(w->image->saveAs(path, kImageFileMrc, false));
    MrcHeader h;
    ASSERT_TRUE(h.read(path));
    EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellX), 1280.0f);
    EXPECT_FLOAT_EQ(h.floatAt(MrcHeader::kCellY), 128.0f);
}

// Diffraction series store their steps in 1/m: the three shapes of acquired
// files (an acquisition with its EMI file, a preview without one, the
// patterns of a STEM line profile with theirs) show HyperSpy's steps in 1/nm,
// rulers read 1/nm, and the transform goes back to nm.
TEST_F(ImageWindowTransforms, DiffractionSeriesMeasureInReciprocalNanometres)
{
    const struct {
        const char* file;
        double step; // 1/nm, as HyperSpy reads it through the EMI file
        int side;
        const char* label; // a ruler across 20 pixels
    } cases[] = {
        {"ser_diffraction_acquire_1.ser", 0.101571996, 64, "2.031 1/nm"},
        {"ser_diffraction_preview_1.ser", 0.0424641346, 32, "0.849 1/nm"},
        {"ser_line_profile_2.ser", 0.174353422, 32, "3.487 1/nm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TImage* image = openImageFile(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data/") + c.file);
        ASSERT_NE(image, nullptr);
        TImageWindow* w = open(image, c.file);
        // A small series is shown enlarged: 20 image pixels along x.
        const int zoom = int(w->scale);
        ASSERT_EQ(w->scale, zoom);
        EXPECT_STREQ(image->unitX, "1/nm");
        EXPECT_STREQ(image->unitY, "1/nm");
        EXPECT_NEAR(image->pixelSizeX, c.step, 1e-7 * c.step);
        EXPECT_NEAR(image->pixelSizeY, c.step, 1e-7 * c.step);

        setCurrentTool(kRulerTool);
        drag(w, QPoint(4, 4) * zoom, QPoint(24, 4) * zoom);
        auto* ruler = dynamic_cast<TRuler*>(w->currentObject);
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->lengthLabel().toStdString(), c.label);

        w->doFFT();
        TImage* fft = newestWindow()->image;
        EXPECT_EQ(fft->unitCode, kUnitNanometre);
        EXPECT_NEAR(fft->pixelSizeX, 1.0 / (c.side * c.step), 1e-5);
    }
}
