#pragma once

// A paint device that paints nothing and records every text drawn on it with
// its baseline position, so tests can check label texts and the coordinates
// that do not depend on font metrics, and every ellipse outline with the
// colour of its pen.

#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <string>
#include <vector>

struct RecordedText {
    QPointF position;
    std::string text;
};

struct RecordedEllipse {
    QRectF rect;
    QColor pen;
};

class RecordingPaintEngine final : public QPaintEngine
{
public:
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts.push_back({p, item.text().toStdString()});
    }
    void drawEllipse(const QRectF& rect) override { ellipses.push_back({rect, state->pen().color()}); }
    void drawLines(const QLineF*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    Type type() const override { return QPaintEngine::User; }

    std::vector<RecordedText> texts;
    std::vector<RecordedEllipse> ellipses;
};

class RecordingPaintDevice final : public QPaintDevice
{
public:
    RecordingPaintDevice(int width, int height) : width_(width), height_(height) {}
    ~RecordingPaintDevice() override = default;
    QPaintEngine* paintEngine() const override { return &engine; }

    // The first recorded text equal to the given one, or null.
    const RecordedText* find(const std::string& text) const
    {
        for (const RecordedText& t : engine.texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }

    mutable RecordingPaintEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return width_;
        case PdmHeight: return height_;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    int width_, height_;
};
