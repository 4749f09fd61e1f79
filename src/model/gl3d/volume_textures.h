#pragma once

// The computation behind the image volume display, without Qt
// DataVisualization: voxel values become 8-bit texture indices between a black
// and a white level, at three resolutions (the coarsest built at once, the
// finer two slice by slice in idle time); colours live only in a 256-entry
// table (look-up map from brightness and contrast, chosen colour table,
// transparent ends), so a colour change never touches a texture. Also the
// extraction of one full-resolution slice of a volume as an image.

#include <QList>
#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/gl3d/color_tables.h"
#include "model/image/array3d.h"

class TImage;
class TImage3D;

enum class TextureLevel : int { Low = 0, Medium = 1, High = 2 };
inline constexpr int kTextureLevels = 3;

enum class VolumeAxis : int { X = 0, Y = 1, Z = 2 };

struct TextureSize {
    int width = 0, height = 0, depth = 0;
    bool isEmpty() const { return width <= 0 || height <= 0 || depth <= 0; }
    std::size_t voxelCount() const
    {
        return isEmpty() ? 0 : static_cast<std::size_t>(width) * height * depth;
    }
};

// Texture extent along an axis of n voxels: 4 floor(n/16), 4 floor(n/8) and
// 4 floor(n/4) for low, medium and high.
int textureExtent(int n, TextureLevel level);
// Sampling step along an axis: floor(n / extent), at least 1.
int textureStep(int n, int extent);

// Writes z-slices [startZ, endZ) of a texture of the given size: texture
// voxel (x, y, z), at entry x + width (y + height z), takes volume voxel
// (x stepX, y stepY, z stepZ), valued as it is or, when complex, by the
// 0-based display mode in single precision; its index is
// trunc((v - black) 256 / (white - black)) in double precision, held to
// 0..255. A level range of zero width (or one that is not finite) and NaN
// voxels give index 0.
void fillTextureSlices(const TArray3D& volume, int complexMode, const TextureSize& size, double black,
                       double white, int startZ, int endZ, std::uint8_t* texture);

class VolumeTextureEngine
{
public:
    // The volume is not owned and must outlive the engine; null counts as
    // empty. Builds the coarsest level that has no empty dimension, unless
    // told not to (a display that cannot show textures builds none).
    explicit VolumeTextureEngine(const TArray3D* volume, bool buildFirstLevel = true);

    const TArray3D* volume() const { return array; }
    int nx() const { return dims[0]; }
    int ny() const { return dims[1]; }
    int nz() const { return dims[2]; }
    bool isComplex() const { return complex; }

    // --- textures ------------------------------------------------------------------
    const TextureSize& levelSize(TextureLevel level) const { return sizes[index(level)]; }
    const std::vector<std::uint8_t>& texture(TextureLevel level) const { return textures[index(level)]; }
    // Builds count z-slices of a level from start; returns the next slice to build.
    int buildTexture(TextureLevel level, int start, int count);
    // How many buildTexture calls have run (partial builds included).
    std::uint64_t textureBuildCount() const { return buildCount; }

    // The level the display shows; false (nothing shown) when every level
    // has an empty dimension (an axis of fewer than 4 voxels).
    bool hasShownLevel() const { return shownValid; }
    TextureLevel shownLevel() const { return shown; }
    const TextureSize& shownSize() const { return sizes[index(shown)]; }
    // Makes a level the shown one; false, and nothing changes, for a level
    // with an empty dimension.
    bool showLevel(TextureLevel level);
    // Rebuilds the shown level completely with the current levels and mode.
    void rebuildShownLevel();

    // One step of the idle build: two slices of the medium texture per step,
    // then one of the high texture; a level becomes ready one step after its
    // last slice. Levels with an empty dimension are passed over.
    struct IdleStep {
        bool levelBecameReady = false;
        TextureLevel level = TextureLevel::Low;
        bool finished = false; // the high level is done: the timer stops
    };
    IdleStep idleStep();
    bool isLevelReady(TextureLevel level) const { return ready[index(level)]; }
    int buildProgress(TextureLevel level) const { return progress[index(level)]; }
    // "Medium (48x48x48)", "High (100x100x100)": the texture's size.
    QString readyLabel(TextureLevel level) const;

    // --- levels and complex mode ---------------------------------------------------
    double valueMinimum() const { return minimum; }
    double valueMaximum() const { return maximum; }
    int blackPercent() const { return black; }
    int whitePercent() const { return white; }
    double blackValue() const { return blackAt; }
    double whiteValue() const { return whiteAt; }
    int complexMode() const { return mode; }
    // Each false, and nothing changes, when the level would not stay below
    // (above) the other one.
    bool setBlackLevel(int percent);
    bool setWhiteLevel(int percent);
    // The level (0..100, to the nearest step) that lies nearest to value in
    // the current range; 0 for an empty range.
    int percentOfValue(double value) const;
    // False for the current mode or a mode outside 0..4; the caller rebuilds.
    bool setComplexMode(int newMode);

    // --- look-up map ----------------------------------------------------------------
    double brightness() const { return bright; }
    double contrast() const { return contr; }
    const std::array<int, 256>& lookupMap() const { return map; }
    void setBrightnessValue(int v);
    // An inverted map stays inverted while the slider moves.
    void setContrastValue(int v);
    void invertLUT();
    // Brightness 0.5 and contrast 1; the map is rebuilt by the next change.
    void resetLUT();
    void buildLookupTable();

    // --- colour tables ------------------------------------------------------------
    bool transparentLevels() const { return transparent; }
    void setTransparentLevels(bool on) { transparent = on; }
    int lowestOpaqueIndex() const { return lowestOpaque; }
    int highestOpaqueIndex() const { return highestOpaque; }
    ColorTableKind inputTableKind() const { return inputKind; }
    void setInputTable(ColorTableKind kind) { inputKind = kind; }
    const QList<QRgb>& inputTable() const { return inputTables[static_cast<int>(inputKind) - 1]; }
    // Rebuilds the current input table with the opaque range (ends
    // transparent when transparent levels is on).
    void applyDisplayRange();
    // Output entry i: alpha of input entry i with the colour of displayed
    // entry lookupMap[i] (the grey table where displayed has too few entries).
    void updateColorTable(const QList<QRgb>& displayed);
    const QList<QRgb>& outputTable() const { return output; }

    bool logScale = false; // kept for the check box; no mapping reads it

    // --- slices --------------------------------------------------------------------
    // The slice index in the shown texture for a slider value in volume
    // voxels, kept inside the texture; stored for the axis.
    int adjustSlice(VolumeAxis axis, int sliderValue);
    int sliceIndex(VolumeAxis axis) const { return slices[static_cast<int>(axis)]; }

private:
    static int index(TextureLevel level) { return static_cast<int>(level); }
    void updateValueRange();
    void updateLevelValues();

    const TArray3D* array = nullptr;
    int dims[3] = {0, 0, 0};
    bool complex = false;
    double realRange[2] = {0, 0};
    ComplexRange complexRange;

    TextureSize sizes[kTextureLevels];
    std::vector<std::uint8_t> textures[kTextureLevels];
    int progress[kTextureLevels] = {0, 0, 0};
    bool ready[kTextureLevels] = {false, false, false};
    TextureLevel shown = TextureLevel::Low;
    bool shownValid = false;
    std::uint64_t buildCount = 0;

    double minimum = 0, maximum = 0;
    int black = 0, white = 100;
    double blackAt = 0, whiteAt = 0;
    int mode = 0;

    double bright = 0.5, contr = 1.0;
    std::array<int, 256> map{};

    bool transparent = false;
    int lowestOpaque = 0, highestOpaque = 255;
    ColorTableKind inputKind = ColorTableKind::Grey;
    QList<QRgb> inputTables[3];
    QList<QRgb> output;

    int slices[3] = {0, 0, 0};
};

// One full-resolution slice of a volume as a new real float image (angle 90,
// uncalibrated), titled "Image: Slice at X = 7" (complex volumes: "Image
// Phase: Slice at X = 7" and the like, valued by the 0-based mode). X slices
// are nz x ny, Y slices nx x nz with z running upward, Z slices nx x ny.
// Null when the index lies outside 0..n - 1 or the volume has no data.
std::unique_ptr<TImage> extractVolumeSlice(const TImage3D& volume, VolumeAxis axis, int index, int complexMode);
