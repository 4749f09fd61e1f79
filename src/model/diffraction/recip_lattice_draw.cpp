// Painting of a pattern: SAD spots, powder rings and CBED discs with their
// labels, the zone caption and the selection marker. Every painting also
// records where each reflection went, which picking and double diffraction
// read afterwards, and places the pattern centre the first time.

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "core/drawing.h"
#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/diffraction_views.h"
#include "model/diffraction/recip_lattice.h"
#include "model/diffraction/recip_lattice_painting.h"

namespace {

QRect squareAbout(int x, int y, int half)
{
    QRect r;
    r.setCoords(x - half, y - half, x + half, y + half);
    return r;
}

// A label of a ring, at the top of the ring (its index) or below its bottom
// (its spacing or structure factor).
struct RingLabel {
    QString text;
    int rho;
    bool top;
    float strength;
};

// Rings of close radii would put their labels over each other on the
// pattern's axis: the labels of the strongest rings take the axis, and a
// label that would overlap one already drawn moves along its own ring, to
// either side in turn, to the first place that is free; only a ring crowded
// all along its upper (or lower) part by stronger rings' labels goes without.
void drawRingLabels(QPainter* painter, std::vector<RingLabel>& labels, int axisX, int centreY, const ColorRGB& color,
                    int size)
{
    if (labels.empty())
        return;
    std::stable_sort(labels.begin(), labels.end(),
                     [](const RingLabel& a, const RingLabel& b) { return a.strength > b.strength; });
    painter->setFont(QFont(QStringLiteral("monaco"), size));
    const QFontMetrics metrics = painter->fontMetrics();
    std::vector<QRect> taken;
    constexpr double kStepDegrees = 8.0;
    constexpr int kSteps = 10; // up to 80 degrees off the axis
    for (const RingLabel& label : labels) {
        const int width = textWidth(painter, label.text);
        auto boxAt = [&](double degrees) {
            const double a = degrees * 3.14159265358979323846 / 180.0;
            const int x = axisX + saturatingRound<int>(label.rho * std::sin(a)) - width / 2;
            const int along = saturatingRound<int>(label.rho * std::cos(a));
            const int baseline = label.top ? centreY - along + 6 : centreY + along + 2;
            return QRect(x, baseline - metrics.ascent(), width, metrics.height());
        };
        QRect box;
        for (int step = 0; step <= 2 * kSteps && box.isNull(); ++step) {
            const double degrees = (step + 1) / 2 * kStepDegrees * (step % 2 == 1 ? 1.0 : -1.0);
            const QRect candidate = boxAt(degrees);
            if (std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(candidate); }))
                box = candidate;
        }
        if (box.isNull())
            continue;
        taken.push_back(box);
        drawLabel(painter, QPoint(box.left(), box.top() + metrics.ascent()), label.text, color, size);
    }
}

// A label centred on x with its baseline at y, on a box of the disc's
// colour as wide as the text: a label wider than its disc would otherwise
// run out onto the ground in a colour chosen for the disc (white on a black
// disc, on a white window), and its ends could not be read.
void drawDiscLabel(QPainter* painter, const QString& label, int x, int baseline, const ColorRGB& discColor,
                   const ColorRGB& labelColor, int size)
{
    painter->setFont(QFont(QStringLiteral("monaco"), size));
    const QFontMetrics metrics = painter->fontMetrics();
    const int width = textWidth(painter, label);
    const int left = x - width / 2;
    fillRectColor(painter, QRect(left - 2, baseline - metrics.ascent() - 1, width + 4, metrics.height() + 2),
                  discColor);
    drawLabel(painter, QPoint(left, baseline), label, labelColor, size);
}

} // namespace

// --- shared helpers -------------------------------------------------------------------------

void setPatternFont(QPainter* painter)
{
    painter->setFont(QFont(QStringLiteral("monaco"), 6));
    painter->setLayoutDirection(Qt::LeftToRight);
}

bool projectionKeepsLengths(const Matrix4& d, const Matrix4& reciprocalMetric)
{
    double largest = 0.0, error = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double dd = d[0][i] * d[0][j] + d[1][i] * d[1][j] + d[2][i] * d[2][j];
            largest = std::max(largest, std::fabs(reciprocalMetric[i][j]));
            error = std::max(error, std::fabs(dd - reciprocalMetric[i][j]));
        }
    return largest > 0.0 && error <= 1e-6 * largest;
}

int patternLabelSize(double scale)
{
    const int size = saturatingRound<int>(scale * 6.0);
    return std::clamp(size, 5, 18);
}

ColorRGB patternShade(const TRecipLattice& lattice, double intensity, const ColorRGB& plain)
{
    return patternShade(lattice, intensity, lattice.maxStructureFactor, plain);
}

ColorRGB patternShade(const TRecipLattice& lattice, double intensity, double largest, const ColorRGB& plain)
{
    if (!(largest > 0.0) || !std::isfinite(intensity))
        return plain;
    double v = lattice.drawWhiteOnBlack ? 65535.0 * intensity / largest : (1.0 - intensity / largest) * 65535.0;
    v = std::clamp(v, 0.0, 65535.0);
    const float f = static_cast<float>(v);
    return ColorRGB{f, f, f};
}

QString secondLabelText(const TRecipLattice& lattice, const Reflection& r)
{
    char potential[32] = "", spacing[32] = "";
    // A sum of double diffraction may name a reflection whose own structure
    // factor was never needed: it has no value to show.
    if (lattice.includeStructureFactors && r.potential != kPotentialNotComputed)
        std::snprintf(potential, sizeof potential, "%.2f", r.potential);
    if (lattice.showDSpacings) {
        const bool origin = r.gSquared == 0.0f;
        if (lattice.dspacingReciprocaUnits)
            std::snprintf(spacing, sizeof spacing, "%.2f", origin ? 0.0 : static_cast<double>(r.gLength));
        else if (!origin && r.gLength > 0.0f)
            std::snprintf(spacing, sizeof spacing, "%.2f", 1.0 / r.gLength);
    }
    if (!*potential || !lattice.showDSpacings)
        return QString::fromLatin1(*potential ? potential : spacing);
    // Both values asked for: each with its unit, or the reader cannot tell
    // them apart.
    QString text = QString::fromLatin1(potential) + QStringLiteral(" V");
    if (*spacing)
        text += QStringLiteral(", ") + QString::fromLatin1(spacing)
                + (lattice.dspacingReciprocaUnits ? QStringLiteral(" ") + QString::fromUtf8(kInverseAngstrom)
                                                  : QStringLiteral(" \u00c5"));
    return text;
}

namespace {

double relativeLuminance(const ColorRGB& c)
{
    auto linear = [](float channel) {
        const double v = std::clamp(static_cast<double>(channel) / 65535.0, 0.0, 1.0);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrastRatio(const ColorRGB& a, const ColorRGB& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

ColorRGB labelColorOn(const ColorRGB& text, const ColorRGB& ground)
{
    if (contrastRatio(text, ground) >= 7.0)
        return text;
    return contrastRatio(kBlackColor, ground) >= contrastRatio(kWhiteColor, ground) ? kBlackColor : kWhiteColor;
}

namespace {

// Labels beside spots and rings stand on the ground. White spots are drawn
// on black, where the label colour (black unless chosen) could not be read:
// it then gives way to one that can.
ColorRGB groundLabelColor(const TRecipLattice& lattice)
{
    return lattice.drawWhiteOnBlack ? labelColorOn(lattice.textColor, kBlackColor) : lattice.textColor;
}

} // namespace

void drawIndexLabel(QPainter* painter, const TRecipLattice& lattice, const QString& label, int x, int y, int rho,
                    int size)
{
    painter->setFont(QFont(QStringLiteral("monaco"), size));
    const int t = textWidth(painter, label);
    QPoint at;
    switch (lattice.labelPosition) {
    case 0: at = QPoint(x - t / 2, y - rho - 4); break;
    case 1: at = QPoint(x - t / 2, y + rho + size + 4); break;
    case 3: at = QPoint(x + rho + 4, y + size / 2); break;
    default: at = QPoint(x - rho - t - 4, y + size / 2); break;
    }
    drawLabel(painter, at, label, groundLabelColor(lattice), size);
}

void drawSpotLabels(QPainter* painter, const TRecipLattice& lattice, Reflection& r, int x, int y, int rho, int size)
{
    if (lattice.indexDiffractionSpots) {
        r.labelled = true;
        char text[64];
        std::snprintf(text, sizeof text, "[%d,%d,%d]", r.h, r.k, r.l);
        drawIndexLabel(painter, lattice, QString::fromLatin1(text), x, y, rho, size);
    }
    if (lattice.showSecondLabel) {
        r.labelled = true;
        const QString label = secondLabelText(lattice, r);
        painter->setFont(QFont(QStringLiteral("monaco"), size));
        const int t = textWidth(painter, label);
        drawLabel(painter, QPoint(x - t / 2, y + rho + 4 + size), label, groundLabelColor(lattice), size);
    }
}

// --- projection and caption -------------------------------------------------------------------

void TRecipLattice::drawingProjection(Matrix4& d)
{
    Matrix4 m = orientation;
    const PatternHost w = host();
    if (!ownsCrystal && w != PatternHost::None && crystal) {
        if (w == PatternHost::CrystalWindow) {
            Matrix4 product;
            multiplyMatrices(product, crystal->structureMatrix, crystal->orientationMatrix);
            transposedMatrix(product, m);
        } else if (w != PatternHost::InterfaceWindow) {
            m = crystal->viewMatrix;
        }
    }
    multiplyMatrices(d, m, reciprocalMetric);
}

QString TRecipLattice::zoneCaptionText()
{
    char text[200];
    if (rotationX == 0.0 && rotationY == 0.0 && !beamOffZoneAxis()) {
        std::snprintf(text, sizeof text, "[%d,%d,%d]", roundToInt(zoneAxis.x), roundToInt(zoneAxis.y),
                      roundToInt(zoneAxis.z));
    } else {
        Vector4 c;
        zoneAxisIndices(c);
        std::snprintf(text, sizeof text, "[%.2f,%.2f,%.2f] rotX = %.2f, rotY = %.2f; starting at [%d,%d,%d]", c.x,
                      c.y, c.z, rotationX, rotationY, roundToInt(zoneAxis.x), roundToInt(zoneAxis.y),
                      roundToInt(zoneAxis.z));
    }
    return QString::fromLatin1(text);
}

void TRecipLattice::paintZoneCaption(QPainter* painter)
{
    drawLabel(painter, QPoint(10, 40), zoneCaptionText(), drawWhiteOnBlack ? kWhiteColor : kBlackColor, 10);
}

// --- painting ----------------------------------------------------------------------------------

void TRecipLattice::draw(QPainter* painter)
{
    if (!painter)
        return;
    // Outside diffraction windows the colours nobody chose follow the background.
    const bool dark = painter->background().color().redF() < 0.4;
    if (host() != PatternHost::DiffractionWindow) {
        if (!spotColorSet)
            spotColor = dark ? kWhiteColor : kBlackColor;
        if (!lineColorSet)
            lineColor = kind == kRingPattern ? (dark ? kWhiteColor : kBlackColor) : kGreenColor;
        if (!cbedLineColorSet)
            cbedLineColor = kRedColor;
        if (!textColorSet)
            textColor = dark ? kWhiteColor : kBlackColor;
        if (!windowColorSet)
            windowColor = dark ? kBlackColor : kWhiteColor;
    }
    const ColorRGB drawColor = drawWhiteOnBlack ? kWhiteColor : spotColor;
    // The table is built by its own commands, never inside a paint event.
    if (!hasTable() || !crystal)
        return;

    QRect view = bounds;
    if (DiffractionViews* views = diffractionViews()) {
        if (drawingArea && drawingArea->ownerWidget())
            view = views->viewRect(drawingArea);
        else if (window && window->ownerWidget())
            view = views->viewRect(window);
    }
    const int width = view.width(), height = view.height();
    if (cameraLength == -1.0f) {
        cameraLength = width > 0 ? 2.0f / static_cast<float>(width) : 1.0f;
        centralDiskRadius = static_cast<float>(width) * 0.5f * (spotSizeFactor * 0.001f / wavelength);
        scale = 1.0;
    }
    centreMarker = QRect(centreX - 4, centreY - 4, 8, 8);
    // (A diffraction window fills its view itself, beneath any background image.)
    if (centreX == -1 && centreY == -1) {
        centreX = static_cast<int>(width * 0.5);
        centreY = static_cast<int>(height * 0.5);
        centreMarker = QRect(centreX - 4, centreY - 4, 8, 8);
    }

    // A turn or an option may reach reflections the table has not computed yet.
    coverReach(currentReach());
    Matrix4 d;
    drawingProjection(d);
    int largestRadius = -10;
    if (drawZoneCaption)
        paintZoneCaption(painter);
    Vector4 c;
    zoneAxisIndices(c);
    const float lambda = wavelength;
    const float k0 = 1.0f / lambda;
    const float weightFactor = 3.0f / (maxExcitationError * maxExcitationError);
    setPatternFont(painter);
    const int labelSize = patternLabelSize(scale);
    const float gMax2 = maxGVector * maxGVector;
    const float cl = cameraLength;
    float largestG = 0.0f;

    auto screenX = [&](float x) { return saturatingCast<int>(centreX + cl * x); };
    auto screenY = [&](float y) { return saturatingCast<int>(centreY - cl * y); };
    auto noteLargestG = [&](const Reflection& r, float x, float y) {
        if (r.gLength > largestG) {
            largestG = r.gLength;
            const float length = std::sqrt((cl * x) * (cl * x) + (cl * y) * (cl * y));
            reciprocalPixelSize = length > 0.0f ? r.gLength / length : 0.0f;
        }
    };

    if (kind == kSADPattern) {
        // A minimum of zero or less would make every radius infinite: no spots.
        const bool spots = minStructureFactor > 0.0f;
        // With |D g| = |g| the distance from the sphere, | sqrt(K^2 + g^2 -
        // 2 z K) - K |, is below the limit only when |g^2 - 2 z K| is below
        // limit (2 K + limit): a test on the depth alone, with a margin for
        // rounding, before the full projection.
        const bool depthTest = !zeroOrderZoneOnly && projectionKeepsLengths(d, reciprocalMetric);
        const double shell = maxExcitationError * (2.0 * k0 + maxExcitationError) * 1.001 + 1e-6;
        for (Reflection& r : reflections) {
            r.drawn = r.labelled = false;
            // The central beam is always drawn, at least as large as a spot at
            // the minimum: a pattern whose minimum removes every reflection
            // still shows where its centre is.
            const bool centralBeam = r.gSquared == 0.0f && r.h == 0 && r.k == 0 && r.l == 0;
            const float strength = centralBeam ? std::max(r.potential, minStructureFactor * 1.0001f) : r.potential;
            if (!(r.gSquared < gMax2) || !spots || !(strength > minStructureFactor))
                continue;
            if (zeroOrderZoneOnly) {
                const double n = static_cast<double>(r.h) * c.x + static_cast<double>(r.k) * c.y
                                 + static_cast<double>(r.l) * c.z;
                if (saturatingRound<int>(n) != 0)
                    continue;
            } else if (depthTest
                       && !(std::fabs(r.gSquared - 2.0 * k0 * projectedDepth(d, r.h, r.k, r.l)) < shell)) {
                continue;
            }
            float x, y, z;
            projectReflection(d, r.h, r.k, r.l, x, y, z);
            float s;
            if (zeroOrderZoneOnly) {
                s = r.gSquared * 0.5f * lambda;
            } else {
                const float dz = z - k0;
                s = std::fabs(std::sqrt(x * x + y * y + dz * dz) - k0);
            }
            if (!(s < maxExcitationError) || !(strength > minStructureFactor))
                continue;
            const int X = screenX(x), Y = screenY(y);
            float radius = std::sqrt(spotSizeFactor * 4.0f * strength / minStructureFactor);
            if (!lockDiskRadius)
                radius *= static_cast<float>(scale);
            if (r.gSquared == 0.0f)
                centralDiskRadius = radius;
            const int r0 = centralBeam ? std::max(2, saturatingRound<int>(radius)) : saturatingRound<int>(radius);
            if (r0 < 1)
                continue;
            noteLargestG(r, x, y);
            const float q = 1.0f / (s * s * weightFactor + 1.0f);
            r.intensity = r.potential * q;
            r.drawn = true;
            r.x = saturatingCast<int16_t>(X);
            r.y = saturatingCast<int16_t>(Y);
            const int rho = saturatingRound<int>(static_cast<float>(r0) * q);
            r.radius = static_cast<float>(rho);
            if (static_cast<int16_t>(rho) > static_cast<int16_t>(largestRadius))
                largestRadius = rho;
            QRect spot;
            spot.setCoords(X - rho, Y - rho, X + rho, Y + rho);
            const ColorRGB color = grayScale ? patternShade(*this, r.intensity, drawColor) : drawColor;
            fillEllipse(painter, spot, color);
            drawEllipseOutline(painter, spot, color, -1);
            if (indexDiffractionSpots || showSecondLabel)
                drawSpotLabels(painter, *this, r, X, Y, rho, labelSize);
        }
        if (drawKikuchiLines)
            paintKikuchiLines(painter);
        if (selected)
            drawRectOutline(painter, squareAbout(centreX, centreY, 4), kRedColor);
        const int e = saturatingRound<int>(cl * maxGVector + static_cast<float>(largestRadius) + 10.0f);
        bounds = squareAbout(centreX, centreY, e);
    } else if (kind == kKinematicalCBEDPattern) {
        const int discRadius = saturatingCast<int>(centralDiskRadius * cl);
        const float R = centralDiskRadius;
        for (Reflection& r : reflections) {
            r.drawn = r.labelled = false;
            if (!(r.gSquared < gMax2))
                continue;
            const double n = static_cast<double>(r.h) * c.x + static_cast<double>(r.k) * c.y
                             + static_cast<double>(r.l) * c.z;
            if (saturatingRound<int>(n) != 0)
                continue;
            float x, y, z;
            projectReflection(d, r.h, r.k, r.l, x, y, z);
            const float rho = std::sqrt(x * x + y * y);
            const float e1 = (rho - R) * (rho - R) * 0.5f * lambda - z;
            const float e2 = (rho + R) * (rho + R) * 0.5f * lambda - z;
            // A disc whose rim crosses the Ewald sphere is excited.
            const float s = (e1 < 0.0f && e2 > 0.0f) || (e1 > 0.0f && e2 < 0.0f)
                                ? 0.0f
                                : std::min(std::fabs(e1), std::fabs(e2));
            const bool centralDisc = r.gSquared == 0.0f && r.h == 0 && r.k == 0 && r.l == 0;
            if (!centralDisc && (!(s < maxExcitationError) || !(r.potential > minStructureFactor)))
                continue;
            const int X = screenX(x), Y = screenY(y);
            noteLargestG(r, x, y);
            r.intensity = r.potential;
            r.drawn = true;
            r.x = saturatingCast<int16_t>(X);
            r.y = saturatingCast<int16_t>(Y);
            r.radius = static_cast<float>(discRadius);
            const QRect disc(X - discRadius, Y - discRadius, 2 * discRadius, 2 * discRadius);
            const ColorRGB discColor = grayScale ? patternShade(*this, r.intensity, drawColor) : drawColor;
            if (!grayScale)
                drawEllipseOutline(painter, disc, discColor, -1);
            fillEllipse(painter, disc, discColor);
            if (r.gSquared != 0.0f && (indexDiffractionSpots || showSecondLabel)) {
                // Disc labels stand inside the disc and leave the labelled flag
                // alone; they take a colour that can be read on the disc.
                const ColorRGB labelColor = labelColorOn(textColor, discColor);
                painter->setFont(QFont(QStringLiteral("monaco"), labelSize));
                if (indexDiffractionSpots) {
                    char text[64];
                    std::snprintf(text, sizeof text, "[%d,%d,%d]", r.h, r.k, r.l);
                    drawDiscLabel(painter, QString::fromLatin1(text), X, Y - 4, discColor, labelColor, labelSize);
                }
                if (showSecondLabel)
                    drawDiscLabel(painter, secondLabelText(*this, r), X, Y + labelSize + 4, discColor, labelColor,
                                  labelSize);
            }
        }
        if (drawKikuchiLines)
            paintKikuchiLines(painter);
        if (showHOLZLines)
            paintHOLZLines(painter);
        if (selected)
            drawRectOutline(painter, squareAbout(centreX, centreY, 4), kRedColor);
        const int e = saturatingRound<int>(cl * maxGVector + static_cast<float>(discRadius) + 10.0f);
        bounds = squareAbout(centreX, centreY, e);
    } else {
        // Powder rings, scanned backwards; one ring per rounded radius. The
        // reflections of one radius merge into one ring, whose strength is
        // the kinematical powder intensity: the sum of |V_g|^2 over them
        // (multiplicity included). The strength sets the ring's shade; the
        // label names the strongest reflection.
        reciprocalPixelSize = cl > 0.0f ? 1.0f / cl : 0.0f;
        std::vector<Reflection*> rings;
        std::vector<double> ringStrengths;
        std::unordered_map<int, std::size_t> ringOfRadius;
        std::vector<RingLabel> ringLabels;
        const int shift = drawPartialRings && !drawArcs ? (drawRightSideCircles ? -30 : 30) : 0;
        for (auto it = reflections.rbegin(); it != reflections.rend(); ++it) {
            Reflection& r = *it;
            r.labelled = false;
            r.drawn = false;
            if (!(r.gSquared < gMax2))
                continue;
            if (r.gSquared == 0.0f) {
                r.drawn = true;
                r.x = saturatingCast<int16_t>(centreX);
                r.y = saturatingCast<int16_t>(centreY);
                r.radius = 4.0f;
                const IntRect mark{centreX - 4, centreY - 4, centreX + 4, centreY + 4};
                if (drawCenterSpot)
                    fillRectColor(painter, mark, kGreenColor);
                if (selected)
                    drawRectOutline(painter, mark, kRedColor);
                continue;
            }
            if (!(r.potential > minStructureFactor))
                continue;
            const int rho = saturatingRound<int>(r.gLength * cl);
            r.radius = static_cast<float>(rho);
            r.intensity = r.potential;
            const auto [found, added] = ringOfRadius.try_emplace(rho, rings.size());
            const double squared = static_cast<double>(r.potential) * r.potential;
            if (added) {
                rings.push_back(&r);
                ringStrengths.push_back(squared);
            } else {
                ringStrengths[found->second] += squared;
                if (r.potential > rings[found->second]->potential * 1.0001f)
                    rings[found->second] = &r; // equal ones (rounding apart) keep the first
            }
        }
        const double strongestRing =
            ringStrengths.empty() ? 0.0 : *std::max_element(ringStrengths.begin(), ringStrengths.end());
        for (std::size_t i = 0; i < rings.size(); ++i) {
            Reflection& r = *rings[i];
            r.intensity = static_cast<float>(ringStrengths[i]);
            const int rho = static_cast<int>(r.radius);
            // White on black, the rings are white, as spots are.
            const ColorRGB ringColor = drawWhiteOnBlack ? kWhiteColor : lineColor;
            const ColorRGB color =
                grayScale ? patternShade(*this, ringStrengths[i], strongestRing, ringColor) : ringColor;
            QRect ring;
            ring.setCoords(centreX - rho, centreY - rho, centreX + rho, centreY + rho);
            if (drawPartialRings && drawArcs) {
                drawArcDegrees(painter, ring, 75.0f, -75.0f, color, -1);
                drawArcDegrees(painter, ring, 105.0f, 255.0f, color, -1);
            } else if (drawPartialRings) {
                if (drawRightSideCircles)
                    drawArcDegrees(painter, ring, 90.0f, -90.0f, color, -1);
                else
                    drawArcDegrees(painter, ring, 90.0f, 270.0f, color, -1);
            } else {
                drawEllipseOutline(painter, ring, color, -1);
            }
            if (indexDiffractionSpots) {
                char text[64];
                std::snprintf(text, sizeof text, "[%d,%d,%d]", r.h, r.k, r.l);
                ringLabels.push_back({QString::fromLatin1(text), rho, true, r.intensity});
            }
            if (showSecondLabel)
                ringLabels.push_back({secondLabelText(*this, r), rho, false, r.intensity});
            r.drawn = true;
            r.x = saturatingCast<int16_t>(centreX);
            r.y = saturatingCast<int16_t>(centreY);
            if (rho > largestRadius)
                largestRadius = rho;
        }
        drawRingLabels(painter, ringLabels, centreX + shift, centreY, groundLabelColor(*this), labelSize);
        bounds = squareAbout(centreX, centreY, largestRadius + 10);
    }
}
