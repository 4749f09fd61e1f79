// Units and calibration, titles, the file path and the information text of
// an image.

#include "model/image/image.h"

#include "model/image/axis_calibration.h"

#include "model/image/image_views.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kUnitCodeCount = 8;

// UTF-8: the angstrom is spelled Å and its reciprocal Å⁻¹ wherever a unit
// text is shown (captions, read-outs, questions, the saved graph's header).
const char* const kUnitTexts[kUnitCodeCount][2] = {
    {"Pixels", "Pixels"},
    {"\u00c5", "\u00c5"},
    {"nm", "nm"},
    {"1/Pixels", "1/Pixels"},
    {"\u00c5\u207b\u00b9", "\u00c5\u207b\u00b9"},
    {"1/nm", "1/nm"},
    {"eV", "Counts"},
    {"1/eV", "Counts"},
};

// The unit code that pairs with a real-space or reciprocal code; -1 for the
// others.
int reciprocalPartner(int code)
{
    switch (code) {
    case kUnitElectronVolts: return kUnitReciprocalElectronVolts;
    case kUnitReciprocalElectronVolts: return kUnitElectronVolts;
    case kUnitPixels: return kUnitReciprocalPixels;
    case kUnitReciprocalPixels: return kUnitPixels;
    case kUnitAngstrom: return kUnitReciprocalAngstrom;
    case kUnitReciprocalAngstrom: return kUnitAngstrom;
    case kUnitNanometre: return kUnitReciprocalNanometre;
    case kUnitReciprocalNanometre: return kUnitNanometre;
    default: return -1;
    }
}

void copyUnit(char (&dst)[16], const char* text)
{
    std::snprintf(dst, sizeof dst, "%s", text);
}

} // namespace

const char* unitTextX(int code)
{
    return code >= 0 && code < kUnitCodeCount ? kUnitTexts[code][0] : nullptr;
}

const char* unitTextY(int code)
{
    return code >= 0 && code < kUnitCodeCount ? kUnitTexts[code][1] : nullptr;
}

QString shownUnitText(const char* text)
{
    if (!text)
        return QString();
    // The program's own texts and most files' are UTF-8; an older file's
    // micro or angstrom sign is a Latin-1 byte.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(QByteArray(text));
    return utf8.hasError() ? QString::fromLatin1(text) : decoded;
}

bool isReciprocalUnitText(const char* text)
{
    if (!text)
        return false;
    const std::size_t n = std::strlen(text);
    static const char kInverse[] = "\u207b\u00b9";
    const std::size_t m = sizeof kInverse - 1;
    return std::strncmp(text, "1/", 2) == 0 || (n > m && std::strcmp(text + n - m, kInverse) == 0);
}

double angstromsPerUnit(const char* unitText)
{
    if (!unitText)
        return 0.0;
    // Latin-1 and UTF-8 forms of the angstrom and micro signs.
    static const struct {
        const char* text;
        double angstroms;
    } units[] = {
        {"A", 1.0},     {"\xC5", 1.0},      {"\xC3\x85", 1.0},      {"\xE2\x84\xAB", 1.0}, {"pm", 0.01},
        {"nm", 10.0},   {"um", 1e4},        {"\xB5m", 1e4},         {"\xC2\xB5m", 1e4},     {"\xCE\xBCm", 1e4},
        {"mm", 1e7},
    };
    for (const auto& u : units)
        if (std::strcmp(unitText, u.text) == 0)
            return u.angstroms;
    return 0.0;
}

float lengthInAngstroms(float length, const char* unitText, int unitCode)
{
    double factor = angstromsPerUnit(unitText);
    if (factor <= 0.0)
        factor = angstromsPerUnit(unitTextX(unitCode));
    return factor > 0.0 ? float(double(length) * factor) : length;
}

void TImage::setUnits(int code)
{
    unitCode = code;
    updateUnitStrings();
}

float lengthUnitFactor(int from, int to)
{
    if (from == to)
        return 1.0f;
    if (from == kUnitAngstrom && to == kUnitNanometre)
        return 0.1f;
    if (from == kUnitNanometre && to == kUnitAngstrom)
        return 10.0f;
    if (from == kUnitReciprocalAngstrom && to == kUnitReciprocalNanometre)
        return 10.0f;
    if (from == kUnitReciprocalNanometre && to == kUnitReciprocalAngstrom)
        return 0.1f;
    return 0.0f;
}

void TImage::setAxisCalibration(float sizeX, int codeX, float sizeY, int codeY)
{
    setUnits(codeX);
    pixelSizeX = sizeX;
    if (const float f = lengthUnitFactor(codeY, codeX); f != 0.0f) {
        pixelSizeY = static_cast<float>(static_cast<double>(sizeY) * f);
    } else {
        pixelSizeY = sizeY;
        if (const char* text = unitTextX(codeY))
            copyUnit(unitY, text);
    }
    calibratedWidth = width * pixelSizeX;
    calibratedHeight = height * pixelSizeY;
}

void TImage::updateUnitStrings()
{
    if (const char* x = unitTextX(unitCode)) {
        copyUnit(unitX, x);
        copyUnit(unitY, unitTextY(unitCode));
    }
}

void TImage::toggleReciprocalUnits()
{
    const int partner = reciprocalPartner(unitCode);
    if (partner >= 0) {
        // A spectrum's rows are counts, not a second axis: only its energy
        // axis turns into frequencies (1/(N dE) per channel).
        const bool spectrum = unitCode == kUnitElectronVolts || unitCode == kUnitReciprocalElectronVolts;
        setUnits(partner);
        // An axis of no length (a zero pixel size) has no reciprocal step:
        // it keeps one unit per pixel rather than an infinite one.
        auto reciprocalStep = [](int count, float step) {
            const double length = double(count) * step;
            return length != 0.0 && std::isfinite(length) ? static_cast<float>(1.0 / length) : 1.0f;
        };
        pixelSizeX = reciprocalStep(width, pixelSizeX);
        if (!spectrum)
            pixelSizeY = reciprocalStep(height, pixelSizeY);
    }
    calibratedWidth = width * pixelSizeX;
    calibratedHeight = height * pixelSizeY;
}

void TImage::setTitle(const QString& title)
{
    name = title;
    if (ImageViews* views = imageViews())
        views->setTaggedWindowTitle(window, title, false);
}

void TImage::setTitle(const char* title)
{
    name = QString::fromUtf8(title ? title : "");
    // The window title is held to 255 bytes, as a title line must be short.
    if (ImageViews* views = imageViews())
        views->setTaggedWindowTitle(window, name, true);
}

void TImage::setFilePath(const QString& path)
{
    filePath = path;
    fileInfo = QFileInfo(path);
    name = fileInfo.completeBaseName();
    hasFile = true;
}

void TImage::getInfoText(char* out)
{
    // The caller's buffer holds 256 bytes; a long name is cut so that the
    // size lines still fit.
    char sizes[48];
    std::snprintf(sizes, sizeof sizes, "\nWidth=%d\nHeight=%d", width, height);
    const int room = 255 - static_cast<int>(std::strlen("Image: \n") + std::strlen(sizes));
    const QByteArray text = name.toLatin1().left(room);
    std::snprintf(out, 256, "Image: \n%s%s", text.constData(), sizes);
}
