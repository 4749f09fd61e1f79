#pragma once

// TImage3DVolumeDisplay: an image volume rendered directly as a
// QCustom3DVolume in a Q3DScatter graph, with X, Y and Z slice planes whose
// pictures it shows in three labels. The textures, levels, look-up map and
// colour tables are computed by a VolumeTextureEngine; this class hands the
// item copies of the chosen texture and of the output colour table, runs the
// idle build of the finer textures and keeps the window's buttons, sliders
// and labels in step. It is created by TImage3DVolumeDisplayWindow.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "model/gl3d/volume_textures.h"

class QAbstractButton;
class QAbstractSlider;
class QCustom3DVolume;
class QLabel;
class Q3DScatter;
class TImage3D;
class TImage3DVolumeDisplayWindow;

// How long the volume is along x, y and z in its unit (voxel counts times
// voxel sizes), and that unit as shown ("Å", "nm"); "voxels" with the
// counts when it is not calibrated along every axis.
struct VolumeExtent {
    float length[3] = {1.0f, 1.0f, 1.0f};
    QString unit;
};
VolumeExtent volumeExtent(const TImage3D* volume, int nx, int ny, int nz);

class TImage3DVolumeDisplay : public QObject
{
    Q_OBJECT

public:
    // The volume and the graph are not owned; the window (may be null) shows
    // the levels' values and supplies the output colour entries.
    TImage3DVolumeDisplay(Q3DScatter* graph, TImage3D* volume, TImage3DVolumeDisplayWindow* window);
    ~TImage3DVolumeDisplay() override;

    // Volume items do not exist on OpenGL ES: the graph then shows a message
    // and the display does nothing that needs the item. Tests set this to run
    // the display's logic without rendering.
    static inline bool assumeOpenGLES = false;

    const VolumeTextureEngine& engine() const { return textures; }
    // Null on OpenGL ES and for a volume with an axis of fewer than 4 voxels.
    QCustom3DVolume* volumeItem() const { return item; }
    QTimer& buildTimer() { return timer; }

    void setMediumDetailButton(QAbstractButton* button) { mediumButton = button; }
    void setHighDetailButton(QAbstractButton* button) { highButton = button; }
    // Keeps the labels and renders the three slice pictures into them.
    void setSliceLabels(QLabel* x, QLabel* y, QLabel* z);
    // Chooses the input table (grey, black-red-yellow-white, rainbow).
    void toggleColorTable1(bool on);
    void toggleColorTable2(bool on);
    void toggleColorTable3(bool on);

public slots:
    void sliceX(int state);
    void sliceY(int state);
    void sliceZ(int state);
    void adjustSliceX(int value);
    void adjustSliceY(int value);
    void adjustSliceZ(int value);
    void handleTimeout();
    void toggleLowDetail(bool checked);
    void toggleMediumDetail(bool checked);
    void toggleHighDetail(bool checked);
    // Keeps the sliders and moves them to the middle of their axes.
    void setSliceSliders(QAbstractSlider* x, QAbstractSlider* y, QAbstractSlider* z);
    void setPreserveOpacity(bool on);
    void adjustAlphaMultiplier(int value);
    void setDrawSliceFrames(int state);
    void setLogScale(int state);
    void setBlackLevel(int percent);
    void setWhitelevel(int percent);
    void setBrightnessValue(int value);
    void setContrastValue(int value);
    void toggleTransparentBlackWhiteLevels(int state);
    void setComplexDisplayMode(int mode);
    void invertLUT();
    void resetLUT();
    void toggleShowGrid(int state);
    void outputColorTableChanged();

private:
    void toggleDetail(TextureLevel level, bool checked);
    void chooseInputTable(ColorTableKind kind, bool on);
    void adjustSlice(VolumeAxis axis, int value);
    // Rebuilds the shown level and hands the item a copy.
    void selectTexture();
    void handTextureToItem();
    void applyDisplayRange();
    void updateColorTable();
    void updateSliceDrawing();
    void refreshSlices();

    Q3DScatter* graph = nullptr;
    TImage3D* volume = nullptr;
    TImage3DVolumeDisplayWindow* window = nullptr;
    QCustom3DVolume* item = nullptr; // owned by the graph once added
    VolumeTextureEngine textures;
    QAbstractButton* mediumButton = nullptr;
    QAbstractButton* highButton = nullptr;
    QAbstractSlider* sliders[3] = {nullptr, nullptr, nullptr};
    QLabel* labels[3] = {nullptr, nullptr, nullptr};
    QLabel* alphaLabel = nullptr; // never given by the window
    bool sliceOn[3] = {false, false, false};
    QTimer timer;
};
