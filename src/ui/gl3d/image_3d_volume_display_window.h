#pragma once

// TImage3DVolumeDisplayWindow: the document window that renders an image
// volume in 3-D (TImage3DVolumeDisplay). The right pane holds the black and
// white levels, the texture detail, the colour tables, the complex display
// mode, brightness and contrast with the look-up curve and the grid switch;
// the left pane the three slice planes with their pictures, the extraction
// of a slice into a new image window and the slice frames. The window works
// on its own copy of the volume.

#include <QList>
#include <QRgb>
#include <QWidget>
#include <memory>

#include "ui/frame/window.h"
#include "model/gl3d/volume_textures.h"

class Q3DScatter;
class TColorTableFrame;
class TImage;
class TImage3D;
class TImage3DVolumeDisplay;

namespace Ui {
class TImage3DVolumeDisplayWindow;
}

// The form's placeholder for the 3-D view; the graph's container replaces it.
class TImage3dDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TImage3dDisplayWidget(QWidget* parent = nullptr);
};

class TImage3DVolumeDisplayWindow : public TWindow
{
    Q_OBJECT

public:
    // Copies the volume, builds the form and the display, shows the window
    // and enters it in the Windows menus.
    explicit TImage3DVolumeDisplayWindow(const TImage3D& volume);
    ~TImage3DVolumeDisplayWindow() override;
    // The scatter view's picture.
    QImage windowPicture() override;

    // The output frame's displayed entries (the chosen table with its
    // rotation): the colours of the volume and of extracted slices.
    const QList<QRgb>& outputColorEntries() const;

    TImage3D* volumeCopy() const { return volume.get(); }
    TImage3DVolumeDisplay* volumeDisplay() const { return display.get(); }
    Q3DScatter* graph() const { return scatter; }
    QWidget* view() const { return container; }

    // The slice at the axis slider's value with the current complex mode,
    // coloured by the output frame; null when the slider lies outside the
    // volume.
    std::unique_ptr<TImage> makeSlice(VolumeAxis axis) const;

public slots:
    void toggleColorTable1(bool on);
    void toggleColorTable2(bool on);
    void toggleColorTable3(bool on);
    void invertLUT();
    void resetLUT();
    void displayBlackLevel(double value);
    void displayWhiteLevel(double value);
    void extractXSlice();
    void extractYSlice();
    void extractZSlice();

private:
    // The copy is made before the window, so that a volume too large to hold
    // leaves no half-built window behind.
    TImage3DVolumeDisplayWindow(const TImage3D& source, std::unique_ptr<TImage3D> copy);
    void setupDisplay();
    void buildColorTables();
    void chooseColorTable(const QList<QRgb>* table);
    // The value typed into the Min (Max) field, confirmed, sets the black
    // (white) level as its slider would; the field then shows the level.
    void applyTypedLevel(bool white);
    void extractSlice(VolumeAxis axis);
    void showSliceInWindow(std::unique_ptr<TImage> slice);
    template <typename T>
    T* child(const char* name) const
    {
        return findChild<T*>(QLatin1String(name));
    }

    std::unique_ptr<Ui::TImage3DVolumeDisplayWindow> volumeForm;
    std::unique_ptr<TImage3D> volume;
    std::unique_ptr<TImage3DVolumeDisplay> display;
    Q3DScatter* scatter = nullptr;     // owned by its container
    QWidget* container = nullptr;      // the central widget
    TColorTableFrame* outputFrame = nullptr;
    QList<QRgb> table1, table2, table3, inputScaleTable, outputScaleTable;
};
