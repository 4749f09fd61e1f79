// Development-time painter of the program's pictures: tool-palette icons,
// bitmap cursors with their masks, the splash and about pictures, the
// application icons, the text editor's tool-bar icons, the space-group
// tables of the group choosers and the periodic table of the element chooser.
// The PNGs it writes are committed under resources/Images and compiled in
// under ":/Images"; the program never runs this.
//
// Build and run (from the repository root):
//   g++ -std=c++20 -fPIC -Isrc tools/paint_images.cpp src/model/crystal/space_group_symbols.cpp \
//       src/model/crystal/element_symbols.cpp -o /tmp/paint_images $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/paint_images resources/Images

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "model/crystal/element_table.h"
#include "model/crystal/space_group.h"

namespace {

// Where the pictures go: main sets this folder once, before painting starts, and save() puts it in
// front of the relative name it is given. The painters share nothing else that changes, so they
// can run in any order. An icon or cursor painter hands a drawing function to paintIcon,
// paintEditorIcon or paintCursor, which supplies the image, the painter and the file name; larger
// pictures come back as a QImage that main or paintGroupTables saves.
QString gOut;

// Colours shared by the tool icons and the editor icons, so that a change here keeps the two sets
// alike; kAtom is also what ball() uses when no colour is passed.
const QColor kInk(30, 34, 44);
const QColor kAccent(38, 110, 200);
const QColor kAtom(196, 110, 52);

// The name may contain a subfolder, as in "win/filenew.png": the parent folder is made first
// because QImage::save does not create folders. A picture that cannot be written is reported on
// stderr and the run goes on with the next one.
void save(const QImage& image, const QString& name)
{
    const QString path = gOut + "/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// ---- tool icons -------------------------------------------------------------

using Glyph = std::function<void(QPainter&, bool on)>;

QImage iconBackground(bool on)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 32);
    if (on) {
        g.setColorAt(0, QColor(150, 186, 228));
        g.setColorAt(1, QColor(196, 218, 244));
    } else {
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(1, QColor(218, 220, 226));
    }
    p.setBrush(g);
    p.setPen(QPen(on ? QColor(40, 80, 140) : QColor(150, 154, 162), 1));
    // The half-pixel offset puts the centre of the 1-pixel pen on pixel centres: the left edge
    // covers x 0 to 1 and the right edge, at 31.5, covers 31 to 32. The frame thus stays sharp
    // under antialiasing and is not clipped.
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 4, 4);
    return image;
}

// Runs the same glyph twice, over the normal and then the selected background, so both states
// match to the pixel apart from what the glyph itself changes with `on`. "rulerNew" gives
// rulerNew.png and rulerNew2.png; a non-empty onName replaces the second name and must then carry
// its own ".png".
void paintIcon(const QString& base, const Glyph& glyph, const QString& onName = QString())
{
    for (int on = 0; on < 2; ++on) {
        QImage image = iconBackground(on);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        glyph(p, on);
        // The painter has to let go of the image before it is written; it is still in scope here,
        // so it is ended by hand.
        p.end();
        save(image, on ? (onName.isEmpty() ? base + "2.png" : onName) : base + ".png");
    }
}

void ball(QPainter& p, QPointF c, double r, QColor colour = kAtom)
{
    QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.3);
    g.setColorAt(0, colour.lighter(170));
    g.setColorAt(0.5, colour);
    g.setColorAt(1, colour.darker(180));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(220), 0.8));
    p.drawEllipse(c, r, r);
}

// The angle is in radians on the screen, where y grows downwards: 0 points right, M_PI / 2 down,
// -M_PI / 2 up. The two rear corners lie `size` away from the tip, 0.45 radians to either side of
// the axis: for tip (0, 0), angle 0 and size 10 they are at (-9.0, 4.4) and (-9.0, -4.4). The head
// is filled with the current pen's colour, so the pen must be set before the call, and the brush
// stays changed.
void arrowHead(QPainter& p, QPointF tip, double angle, double size)
{
    const QPointF a = tip - QPointF(std::cos(angle - 0.45), std::sin(angle - 0.45)) * size;
    const QPointF b = tip - QPointF(std::cos(angle + 0.45), std::sin(angle + 0.45)) * size;
    p.setBrush(p.pen().color());
    p.drawPolygon(QPolygonF{tip, a, b});
}

// The arrow outline as offsets from its tip, 12 wide and 20 high at scale 1. The tip is not moved
// by the scale, so the icon (1.0) and the tool cursors (0.55) can both place it exactly.
QPolygonF pointerShape(QPointF tip, double s)
{
    return QPolygonF{tip,
                     tip + QPointF(0, 17) * s,
                     tip + QPointF(4, 13) * s,
                     tip + QPointF(7, 20) * s,
                     tip + QPointF(10, 19) * s,
                     tip + QPointF(7, 12) * s,
                     tip + QPointF(12, 12) * s};
}

QPainterPath handShape()
{
    QPainterPath path;
    // Palm and fingers overlap. The default odd-even rule would leave holes where two of the
    // rectangles cover each other; the winding rule counts those places as inside.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(9, 14, 15, 13), 5, 5);
    path.addRoundedRect(QRectF(9.5, 6, 3.6, 12), 1.8, 1.8);
    path.addRoundedRect(QRectF(13.3, 4, 3.6, 13), 1.8, 1.8);
    path.addRoundedRect(QRectF(17.1, 5, 3.6, 12), 1.8, 1.8);
    path.addRoundedRect(QRectF(20.9, 8, 3.3, 10), 1.6, 1.6);
    QTransform t;
    t.translate(5, 20);
    t.rotate(-35);
    path.addRoundedRect(t.mapRect(QRectF(0, -2, 9, 3.8)), 1.8, 1.8);
    // Merges the overlapping pieces into one contour; otherwise the pen would also draw the finger
    // outlines that run inside the palm.
    return path.simplified();
}

QPainterPath dropperShape()
{
    // An eye-dropper lying from the lower left (tip at the origin) to the
    // upper right, in a 24-unit long frame.
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(2, -5);
    path.lineTo(11, -14);
    path.lineTo(14, -11);
    path.lineTo(5, -2);
    path.closeSubpath();
    path.addEllipse(QPointF(17, -17), 4.5, 4.5);
    QPainterPath collar;
    collar.moveTo(9, -17);
    collar.lineTo(14, -22);
    collar.lineTo(22, -14);
    collar.lineTo(17, -9);
    collar.closeSubpath();
    // Uniting the collar with the rest swallows the part of the bulb's outline that falls inside
    // the collar, so the pen does not draw it across the shape.
    return path.united(collar).simplified();
}

void dashed(QPainter& p, QColor c = kInk)
{
    QPen pen(c, 1.4);
    // Dash lengths count in pen widths: at 1.4 pixels this gives dashes of 3.5 pixels and gaps of
    // 2.8. Changing the pen width therefore also changes the dash rhythm of the selection icons.
    pen.setDashPattern({2.5, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void paintIcons()
{
    paintIcon("pointerNew", [](QPainter& p, bool on) {
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(kInk);
        p.drawPolygon(pointerShape(QPointF(10, 5), 1.0));
        QFont f("DejaVu Sans", 7, QFont::Bold);
        p.setFont(f);
        p.setPen(on ? QColor(20, 50, 110) : kAccent);
        p.drawText(QRectF(19, 3, 11, 11), Qt::AlignCenter, "P");
    });

    paintIcon("magnifyingGlass", [](QPainter& p, bool) {
        p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 19), QPointF(27, 27));
        p.setPen(QPen(kInk, 2.2));
        p.setBrush(QColor(210, 232, 255, 200));
        p.drawEllipse(QPointF(13, 13), 8, 8);
    });

    paintIcon("rulerNew", [](QPainter& p, bool) {
        // The ruler is drawn lying flat around the origin, then moved to the icon's centre and
        // turned. A negative angle turns counter-clockwise on the screen, so it runs from lower
        // left to upper right.
        p.save();
        p.translate(16, 16);
        p.rotate(-45);
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(240, 210, 110));
        p.drawRect(QRectF(-14, -5, 28, 10));
        // Nine ticks, 3 units apart from -12 to 12. Even ones reach the middle of the ruler (y =
        // 0), odd ones stop half way at -2.5.
        for (int i = 0; i < 9; ++i) {
            const double x = -12 + i * 3;
            p.drawLine(QPointF(x, -5), QPointF(x, i % 2 ? -2.5 : 0));
        }
        p.restore();
    });

    paintIcon("addAtomsNew", [](QPainter& p, bool) {
        ball(p, QPointF(13, 18), 8);
        p.setPen(QPen(QColor(20, 140, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(24, 4), QPointF(24, 14));
        p.drawLine(QPointF(19, 9), QPointF(29, 9));
    });

    paintIcon("moveAtomsNew", [](QPainter& p, bool) {
        ball(p, QPointF(16, 16), 6);
        p.setPen(QPen(kInk, 1.6));
        const QPointF c(16, 16);
        // Four arrows at quarter turns. Distances are measured from the ball's centre: the ball
        // ends at 6, the shaft runs from 7.5 to 12 and the tip is at 14.5. The head's base lies
        // about 4 behind its tip, so head and shaft overlap without a gap.
        for (int k = 0; k < 4; ++k) {
            const double a = k * M_PI / 2;
            const QPointF d(std::cos(a), std::sin(a));
            p.drawLine(c + d * 7.5, c + d * 12);
            arrowHead(p, c + d * 14.5, a, 4.5);
        }
    });

    paintIcon("interfaceNew", [](QPainter& p, bool) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                ball(p, QPointF(5 + i * 4.5, 6 + j * 6.5), 2.0, QColor(60, 120, 200));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                ball(p, QPointF(20 + i * 4.5, 8 + j * 8), 2.6, kAtom);
        p.setPen(QPen(QColor(200, 40, 40), 1.6));
        p.drawLine(QPointF(16, 3), QPointF(16, 29));
    });

    paintIcon("rotateNew", [](QPainter& p, bool) {
        p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 100 degrees and spanning 280, the arc ends at 20 degrees and leaves the gap
        // at the upper right.
        p.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 280 * 16);
        const double a = 100 * M_PI / 180;
        // The point where the arc starts, at 100 degrees. The sine is subtracted because y grows
        // downwards, which gives about (14.3, 6.2); the arrow head is set there pointing left,
        // away from the arc.
        const QPointF end(16 + 10 * std::cos(a), 16 - 10 * std::sin(a));
        p.setPen(QPen(kInk, 1));
        arrowHead(p, end + QPointF(-3, -0.5), M_PI, 7);
        ball(p, QPointF(16, 16), 3.5);
    });

    // Kept as a named function because it is drawn twice: through paintIcon for the normal pair,
    // and by hand below for a picture with an extra disc under the sign and a file name outside
    // the base-plus-2 pattern.
    const auto question = [](QPainter& p, bool on) {
        QFont f("DejaVu Serif", 20, QFont::Bold);
        p.setFont(f);
        p.setPen(on ? QColor(20, 50, 110) : kAccent);
        p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, "?");
    };
    paintIcon("questionMarkNew", question);
    {
        // The selected-state picture of the information button.
        QImage image = iconBackground(true);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(255, 255, 255, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(16, 16), 12, 12);
        question(p, true);
        p.end();
        save(image, "questionmark2.png");
    }

    paintIcon("unitCellNew", [](QPainter& p, bool) {
        const QPointF o(6, 26), a(16, 0), b(7, -7), c(0, -15);
        // The index of a corner is a bit pattern: 1 adds a, 2 adds b, 4 adds c, so corner 5 is o +
        // a + c. The edges below join corners that differ in one bit, four for each direction.
        // Reordering this array would break the edge list.
        const QPointF v[8] = {o, o + a, o + b, o + a + b, o + c, o + a + c, o + b + c, o + a + b + c};
        p.setPen(QPen(kInk, 1.3));
        const int edges[12][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6},
                                  {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (auto& e : edges)
            p.drawLine(v[e[0]], v[e[1]]);
        for (const QPointF& q : v)
            ball(p, q, 2.2, QColor(60, 120, 200));
    });

    paintIcon("animateNew", [](QPainter& p, bool) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(70, 70, 80));
        p.drawRect(QRectF(4, 7, 24, 18));
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            p.drawRect(QRectF(5.5 + i * 4, 8.5, 2, 2));
            p.drawRect(QRectF(5.5 + i * 4, 21.5, 2, 2));
        }
        p.setBrush(QColor(90, 210, 90));
        p.drawPolygon(QPolygonF{QPointF(12, 12), QPointF(21, 16), QPointF(12, 20)});
    });

    paintIcon("angleNew", [](QPainter& p, bool) {
        p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF v(5, 26);
        p.drawLine(v, QPointF(28, 26));
        p.drawLine(v, QPointF(22, 5));
        p.setPen(QPen(QColor(200, 40, 40), 1.5));
        p.setBrush(Qt::NoBrush);
        // The 51 degrees are the angle between the two legs: the upper one rises 21 over 17, and
        // atan(21 / 17) is 51 degrees. Moving an end of a leg means recomputing it, or the arc no
        // longer ends on the line.
        p.drawArc(QRectF(v.x() - 13, v.y() - 13, 26, 26), 0, 51 * 16);
    });

    paintIcon("deleteAtomsNew", [](QPainter& p, bool) {
        ball(p, QPointF(13, 18), 8);
        p.setPen(QPen(QColor(210, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 4), QPointF(28, 12));
        p.drawLine(QPointF(28, 4), QPointF(20, 12));
    });

    paintIcon("planeNew", [](QPainter& p, bool) {
        p.setPen(QPen(kInk, 1.3));
        p.setBrush(QColor(90, 160, 230, 170));
        p.drawPolygon(QPolygonF{QPointF(3, 22), QPointF(12, 9), QPointF(29, 9), QPointF(20, 22)});
        p.setPen(QPen(kInk, 1.6));
        p.drawLine(QPointF(16, 16), QPointF(16, 3));
        arrowHead(p, QPointF(16, 2), -M_PI / 2, 4);
    });

    paintIcon("pickerNew", [](QPainter& p, bool) {
        p.save();
        p.translate(6, 27);
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(235, 235, 240));
        p.drawPath(dropperShape());
        p.setBrush(QColor(200, 40, 40));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF{QPointF(0.6, -0.6), QPointF(1.8, -4.2), QPointF(4.2, -1.8)});
        p.restore();
    });

    paintIcon("HandTool", [](QPainter& p, bool) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(252, 226, 196));
        p.drawPath(handShape());
    });

    paintIcon("lineToolNew", [](QPainter& p, bool) {
        p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 26), QPointF(26, 6));
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(6, 26), 2.5, 2.5);
        p.drawEllipse(QPointF(26, 6), 2.5, 2.5);
    });

    paintIcon("rect3DSelection", [](QPainter& p, bool) {
        dashed(p);
        p.drawRect(QRectF(4, 10, 18, 18));
        p.drawRect(QRectF(10, 4, 18, 18));
        p.drawLine(QPointF(4, 10), QPointF(10, 4));
        p.drawLine(QPointF(22, 10), QPointF(28, 4));
        p.drawLine(QPointF(4, 28), QPointF(10, 22));
        p.drawLine(QPointF(22, 28), QPointF(28, 22));
    });

    paintIcon("oval3DSelection", [](QPainter& p, bool) {
        dashed(p);
        p.drawEllipse(QRectF(5, 3, 22, 8));
        // Just the lower half of the bottom ellipse, from 180 degrees through the bottom to 360:
        // the front rim of the cylinder, with the rear rim left out as hidden.
        p.drawArc(QRectF(5, 21, 22, 8), 180 * 16, 180 * 16);
        p.drawLine(QPointF(5, 7), QPointF(5, 25));
        p.drawLine(QPointF(27, 7), QPointF(27, 25));
    });

    paintIcon("ellipse3DSelectionNew", [](QPainter& p, bool) {
        dashed(p);
        p.drawEllipse(QRectF(4, 6, 24, 20));
        p.drawEllipse(QRectF(4, 13, 24, 6));
        p.drawEllipse(QRectF(12, 6, 8, 20));
    });

    paintIcon("poly3DSelection", [](QPainter& p, bool on) {
        dashed(p);
        const QPolygonF base{QPointF(4, 14), QPointF(12, 8), QPointF(22, 11), QPointF(18, 20), QPointF(8, 21)};
        const QPointF lift(5, 6);
        p.drawPolygon(base.translated(lift));
        p.drawPolygon(base);
        for (const QPointF& q : base)
            p.drawLine(q, q + lift);
        QFont f("DejaVu Sans", 6, QFont::Bold);
        p.setFont(f);
        p.setPen(on ? QColor(20, 50, 110) : kAccent);
        p.drawText(QRectF(18, 0, 14, 9), Qt::AlignCenter, "SP");
    });
}

// ---- text editor tool-bar icons ---------------------------------------------------

// Plain 32 x 32 pictures on a transparent ground (the tool bar draws the
// button), written under "win/".
void paintEditorIcon(const QString& name, const std::function<void(QPainter&)>& glyph)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p);
    p.end();
    save(image, "win/" + name + ".png");
}

// A sheet of paper with a folded corner.
void page(QPainter& p, QRectF r = QRectF(7, 3, 18, 25))
{
    // The sheet's outline cuts the upper right corner by this much and the grey triangle drawn
    // afterwards is the flap. With the default rectangle the cut runs from (19, 3) to (25, 9). A
    // rectangle must be clearly larger than 6 in both directions to keep its shape.
    const double fold = 6;
    QPolygonF sheet{r.topLeft(), QPointF(r.right() - fold, r.top()), QPointF(r.right(), r.top() + fold),
                    r.bottomRight(), r.bottomLeft()};
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.setBrush(QColor(215, 220, 230));
    p.drawPolygon(QPolygonF{QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                            QPointF(r.right(), r.top() + fold)});
}

// Lines of text across a width, one per entry of `lines` (x from, x to).
void textLines(QPainter& p, double y0, const std::vector<std::pair<double, double>>& lines,
               QColor colour = QColor(90, 96, 110))
{
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    double y = y0;
    for (const auto& [from, to] : lines) {
        p.drawLine(QPointF(from, y), QPointF(to, y));
        // The line distance is fixed at 5 pixels, so the number of entries decides how far down
        // the text reaches: three entries from y0 = 10 land at 10, 15 and 20.
        y += 5;
    }
}

// One arrow serves undo and redo. For undo the x axis is mirrored about the icon's middle, x
// becoming 32 - x, so the tip at 27 moves to 5. The translation has to come before the scaling, or
// the picture would land outside the icon.
void curvedArrow(QPainter& p, bool forward)
{
    p.save();
    if (!forward) {
        p.translate(32, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(kAccent, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(7, 25);
    path.cubicTo(5, 12, 16, 8, 22, 12);
    p.drawPath(path);
    p.setPen(QPen(kAccent, 1));
    arrowHead(p, QPointF(27, 16), 0.75, 10);
    p.restore();
}

void letter(QPainter& p, const QString& text, const QFont& font)
{
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, text);
}

void paintTextEditorIcons()
{
    paintEditorIcon("filenew", [](QPainter& p) {
        page(p);
        p.setPen(QPen(QColor(20, 140, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 18), QPointF(22, 28));
        p.drawLine(QPointF(17, 23), QPointF(27, 23));
    });
    paintEditorIcon("fileopen", [](QPainter& p) {
        p.setPen(QPen(QColor(150, 110, 30), 1.2));
        p.setBrush(QColor(230, 185, 80));
        p.drawPolygon(QPolygonF{QPointF(3, 8), QPointF(11, 8), QPointF(13, 11), QPointF(27, 11), QPointF(27, 26),
                                QPointF(3, 26)});
        p.setBrush(QColor(250, 215, 120));
        p.drawPolygon(QPolygonF{QPointF(7, 15), QPointF(30, 15), QPointF(26, 26), QPointF(3, 26)});
    });
    paintEditorIcon("filesave", [](QPainter& p) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(QColor(70, 76, 90));
        p.drawRect(QRectF(18, 5.5, 3, 6));
        p.setBrush(QColor(225, 230, 238));
        p.drawRect(QRectF(8, 17, 16, 11));
    });
    paintEditorIcon("fileprint", [](QPainter& p) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 11));
        p.setBrush(QColor(120, 126, 140));
        p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 19, 14, 10));
        textLines(p, 23, {{11, 21}, {11, 18}});
        p.setBrush(QColor(90, 210, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(25, 15.5), 1.3, 1.3);
    });
    paintEditorIcon("exportpdf", [](QPainter& p) {
        page(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawRoundedRect(QRectF(3, 16, 22, 10), 2, 2);
        QFont f("DejaVu Sans", 6, QFont::Bold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 16, 22, 10), Qt::AlignCenter, "PDF");
    });
    paintEditorIcon("editundo", [](QPainter& p) { curvedArrow(p, false); });
    paintEditorIcon("editredo", [](QPainter& p) { curvedArrow(p, true); });
    paintEditorIcon("editcut", [](QPainter& p) {
        p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 4), QPointF(20, 21));
        p.drawLine(QPointF(22, 4), QPointF(12, 21));
        p.setPen(QPen(QColor(200, 40, 40), 2.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10, 25), 4, 4);
        p.drawEllipse(QPointF(22, 25), 4, 4);
    });
    paintEditorIcon("editcopy", [](QPainter& p) {
        page(p, QRectF(4, 3, 16, 20));
        textLines(p, 10, {{7, 15}, {7, 17}, {7, 14}});
        // The second sheet is painted over the first, and its white fill hides the rear sheet and
        // its lines where they overlap. Swapping the two pairs of calls would turn the stack
        // round.
        page(p, QRectF(12, 9, 16, 20));
        textLines(p, 16, {{15, 23}, {15, 25}, {15, 22}});
    });
    paintEditorIcon("editpaste", [](QPainter& p) {
        p.setPen(QPen(QColor(120, 80, 30), 1.2));
        p.setBrush(QColor(200, 150, 80));
        p.drawRoundedRect(QRectF(4, 5, 20, 25), 2, 2);
        p.setBrush(QColor(170, 174, 184));
        p.setPen(QPen(kInk, 1));
        p.drawRoundedRect(QRectF(9, 2, 10, 6), 1.5, 1.5);
        page(p, QRectF(13, 11, 16, 19));
        textLines(p, 18, {{16, 24}, {16, 26}, {16, 22}});
    });
    paintEditorIcon("textbold", [](QPainter& p) { letter(p, "B", QFont("DejaVu Serif", 19, QFont::Black)); });
    paintEditorIcon("textitalic", [](QPainter& p) {
        QFont f("DejaVu Serif", 19);
        f.setItalic(true);
        letter(p, "I", f);
    });
    paintEditorIcon("textunder", [](QPainter& p) {
        QFont f("DejaVu Serif", 17);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, 32, 27), Qt::AlignCenter, "U");
        p.setPen(QPen(kAccent, 2.2));
        p.drawLine(QPointF(8, 28), QPointF(24, 28));
    });
    // Returns a drawing function for one alignment: 0 left, 1 centred, 2 right, 3 justified. The
    // inner lambda must hold `mode` by value, since it is called after the outer one has returned.
    const auto alignment = [](int mode) {
        return [mode](QPainter& p) {
            const double widths[5] = {24, 16, 24, 12, 20};
            p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::FlatCap));
            for (int i = 0; i < 5; ++i) {
                // Justified text fills the full 24 pixels except in its last line. For the second
                // line (width 16) the start is x = 4 when left-aligned, 8 when centred and 12 when
                // right-aligned; for mode 3 the fifth line keeps its 20 pixels.
                const double w = mode == 3 && i < 4 ? 24 : widths[i];
                double x = 4;
                if (mode == 1)
                    x = 16 - w / 2;
                else if (mode == 2)
                    x = 28 - w;
                const double y = 6 + i * 5;
                p.drawLine(QPointF(x, y), QPointF(x + w, y));
            }
        };
    };
    paintEditorIcon("textleft", alignment(0));
    paintEditorIcon("textcenter", alignment(1));
    paintEditorIcon("textright", alignment(2));
    paintEditorIcon("textjustify", alignment(3));
}

// ---- bitmap cursors -----------------------------------------------------------

// A cursor is a picture (black and white) and a mask (black where the cursor
// is opaque). The shapes are painted in black on a white picture; the mask is
// the shape grown by one pixel, which gives the black cursor a white rim.
void paintCursor(const QString& name, const QString& maskName,
                 const std::function<void(QPainter&)>& shape, bool writeMask = true)
{
    // The shape gets a transparent image of its own so that alpha tells painted from unpainted
    // pixels. That is how a white filling differs from empty ground: both are white in the
    // picture, but the filling is opaque in the mask and hides what is behind the cursor.
    // Antialiasing stays off, which suits one-bit output.
    QImage shapeImage(32, 32, QImage::Format_ARGB32);
    shapeImage.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read back below.
        QPainter p(&shapeImage);
        shape(p);
    }
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QImage mask(32, 32, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = shapeImage.pixel(x, y);
            // Black in the picture needs a pixel that is both at least half opaque and dark; the
            // white fillings fail the second test and stay white.
            if (qAlpha(c) >= 128 && qGray(c) < 128)
                picture.setPixel(x, y, qRgb(0, 0, 0));
            bool covered = false;
            // Grows the shape: a pixel is covered when it or one of its eight neighbours is
            // opaque, so a single dot at (10, 10) masks the square from (9, 9) to (11, 11).
            // Neighbours outside the image are skipped, which means that a shape touching the
            // border has no rim on that side. Both loops stop at the first hit.
            for (int dy = -1; dy <= 1 && !covered; ++dy)
                for (int dx = -1; dx <= 1 && !covered; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < 32 && v < 32 && qAlpha(shapeImage.pixel(u, v)) >= 128)
                        covered = true;
                }
            if (covered)
                mask.setPixel(x, y, qRgb(0, 0, 0));
        }
    // Picture and mask hold nothing but pure black and white at this point, so going down to one
    // bit per pixel loses nothing.
    save(picture.convertToFormat(QImage::Format_Mono), name);
    if (writeMask)
        save(mask.convertToFormat(QImage::Format_Mono), maskName);
}

// The small pointer whose tip marks the hot spot (8, 4) of the tool cursors.
void hotSpotPointer(QPainter& p)
{
    // Fills without a pen, because an outline would make the small arrow thicker and shift its
    // visible tip. It leaves the painter without a pen, so the cursor shapes set one before they
    // draw their own part.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(pointerShape(QPointF(8, 4), 0.55));
}

void paintCursors()
{
    // Builds both zoom cursors: the horizontal bar is common to them, and a positive sign adds the
    // vertical one to make a plus. The sign is copied into the returned function, which outlives
    // this call.
    const auto magnifier = [](int sign) {
        return [sign](QPainter& p) {
            // Hot spot at the centre (16, 16): the centre of the lens.
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(Qt::white);
            p.drawEllipse(QRect(10, 10, 12, 12));
            p.setPen(QPen(Qt::black, 3));
            p.drawLine(QPoint(21, 21), QPoint(27, 27));
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(QPoint(13, 16), QPoint(19, 16));
            if (sign > 0)
                p.drawLine(QPoint(16, 13), QPoint(16, 19));
        };
    };
    paintCursor("zoomUpCursor.png", "zoomCursorMask.png", magnifier(1));
    // Writes no mask, since it would equal that of the other zoom cursor: the two differ in the
    // vertical bar alone, which lies inside the lens, and the lens is already opaque through its
    // white filling.
    paintCursor("zoomDownCursor.png", "", magnifier(-1), false);

    paintCursor("rulerCursor.png", "rulerCursorMask.png", [](QPainter& p) {
        hotSpotPointer(p);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRect(12, 20, 17, 6));
        for (int x = 14; x < 29; x += 3)
            p.drawLine(QPoint(x, 20), QPoint(x, 22));
    });

    // Shared by the add, move and delete cursors so that the atom sits at the same place in the
    // three. Their extra strokes are placed around this ring, which spans x 15 to 25 and y 17 to
    // 27.
    const auto atomGlyph = [](QPainter& p) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(15, 17, 10, 10));
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(17, 19, 3, 3));
    };
    paintCursor("addAtomCursor.png", "addAtomCursorMask.png", [&](QPainter& p) {
        hotSpotPointer(p);
        atomGlyph(p);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPoint(27, 11), QPoint(27, 17));
        p.drawLine(QPoint(24, 14), QPoint(30, 14));
    });
    paintCursor("moveAtomCursor.png", "moveAtomCursorMask.png", [&](QPainter& p) {
        hotSpotPointer(p);
        atomGlyph(p);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPoint(20, 13), QPoint(20, 15));
        p.drawLine(QPoint(20, 29), QPoint(20, 31));
        p.drawLine(QPoint(11, 22), QPoint(13, 22));
        p.drawLine(QPoint(27, 22), QPoint(29, 22));
    });
    paintCursor("deleteAtomCursor.png", "deleteAtomCursorMask.png", [&](QPainter& p) {
        hotSpotPointer(p);
        atomGlyph(p);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPoint(24, 10), QPoint(30, 16));
        p.drawLine(QPoint(30, 10), QPoint(24, 16));
    });
    paintCursor("questionMarkCursor.png", "questionMarkCursorMask.png", [](QPainter& p) {
        hotSpotPointer(p);
        QFont f("DejaVu Sans", 13, QFont::Bold);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(14, 12, 16, 18), Qt::AlignCenter, "?");
    });
    paintCursor("unitCellCursor.png", "unitCellCursorMask.png", [](QPainter& p) {
        hotSpotPointer(p);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(14, 19, 10, 10));
        p.drawRect(QRect(18, 15, 10, 10));
        p.drawLine(QPoint(14, 19), QPoint(18, 15));
        p.drawLine(QPoint(24, 19), QPoint(28, 15));
        p.drawLine(QPoint(14, 29), QPoint(18, 25));
        p.drawLine(QPoint(24, 29), QPoint(28, 25));
    });
    paintCursor("angleCursor.png", "angleCursorMask.png", [](QPainter& p) {
        hotSpotPointer(p);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPoint(14, 28), QPoint(30, 28));
        p.drawLine(QPoint(14, 28), QPoint(26, 14));
        // The square is centred on the vertex (14, 28) with radius 8. The sloping leg rises 14
        // over 12, which is 49 degrees, so the arc ends on it.
        p.drawArc(QRect(6, 20, 16, 16), 0, 49 * 16);
    });
    paintCursor("planeCursor.png", "planeCursorMask.png", [](QPainter& p) {
        hotSpotPointer(p);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon{QPoint(12, 28), QPoint(17, 19), QPoint(30, 19), QPoint(25, 28)});
    });
    paintCursor("pickerCursor.png", "pickerCursorMask.png", [](QPainter& p) {
        // Hot spot (8, 22): the tip of the dropper.
        p.translate(8, 22);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPath(dropperShape());
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF{QPointF(0, 0), QPointF(1.5, -4), QPointF(4, -1.5)});
    });
}

// ---- splash, about and application pictures -----------------------------------

void paintLattice(QPainter& p, QRectF area, double spacing, double radius)
{
    // A small block of a cubic lattice in an oblique view.
    const QPointF a(spacing, 0.0), b(spacing * 0.42, -spacing * 0.30), c(0.0, -spacing);
    // Of the area just the left and bottom edges count: the block grows right and up from its
    // lower left atom, and its size follows from the spacing alone. The caller has to choose a
    // spacing that fits.
    const QPointF origin(area.left() + spacing * 0.6, area.bottom() - spacing * 0.5);
    const int n = 3;
    auto at = [&](int i, int j, int k) { return origin + a * i + b * j + c * k; };
    p.setPen(QPen(QColor(170, 190, 220, 150), 1.6));
    // Bonds first, atoms afterwards, so that the balls cover the line ends. An atom draws just the
    // bonds towards higher indices, so a bond is not drawn twice; the tests against n leave out
    // those that would stick out of the block.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            for (int k = 0; k <= n; ++k) {
                if (i < n)
                    p.drawLine(at(i, j, k), at(i + 1, j, k));
                if (j < n)
                    p.drawLine(at(i, j, k), at(i, j + 1, k));
                if (k < n)
                    p.drawLine(at(i, j, k), at(i, j, k + 1));
            }
    // The b axis goes up and to the right as the depth direction, so the layers are painted from
    // the rear (j = n) to the front and nearer balls cover farther ones.
    for (int j = n; j >= 0; --j)
        for (int k = 0; k <= n; ++k)
            for (int i = 0; i <= n; ++i) {
                // The parity of the index sum alternates between neighbours along the three axes,
                // like a three-dimensional chessboard: (0, 0, 0) is large and orange, (1, 0, 0)
                // small and blue.
                const bool corner = (i + j + k) % 2 == 0;
                ball(p, at(i, j, k), corner ? radius : radius * 0.7,
                     corner ? QColor(214, 120, 56) : QColor(70, 140, 220));
            }
}

QImage screenPicture(int w, int h, bool withTitle)
{
    // A new QImage of this kind holds undefined pixels; the gradient filled over the full
    // rectangle gives them their first value and has to come before the other drawing. Sizes below
    // are fractions of the width and height, so the same code serves both screen formats.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(18, 30, 58));
    g.setColorAt(1, QColor(6, 10, 22));
    p.fillRect(image.rect(), g);
    paintLattice(p, QRectF(0, 0, w * 0.5, h * 0.8), h * 0.13, h * 0.03);
    // A diffraction-like spot pattern on the right.
    const QPointF centre(w * 0.75, h * 0.30);
    for (int u = -3; u <= 3; ++u)
        for (int v = -3; v <= 3; ++v) {
            // Successive rows are shifted sideways by 0.022 h, about half the spot distance of
            // 0.045 h, which makes the pattern nearly hexagonal.
            const QPointF s = centre + QPointF(u * h * 0.045 + v * h * 0.022, v * h * 0.04);
            // Spots shrink with the square of their distance in index space. For h = 420 the
            // central radius is 5.9 and that of (2, 0) 4.0; at (3, 3) the formula gives -2.4, and
            // the lower limit of 0.8 keeps such outer spots visible as faint dots.
            const double r = std::max(0.8, h * 0.014 - 0.0011 * h * (u * u + v * v));
            QRadialGradient spot(s, r * 2.2);
            spot.setColorAt(0, QColor(255, 255, 230));
            // Fades to the same colour with zero alpha, so the spot melts into the background. The
            // ellipse has the gradient's radius, 2.2 r, so no edge shows.
            spot.setColorAt(1, QColor(255, 255, 230, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(spot);
            p.drawEllipse(s, r * 2.2, r * 2.2);
        }
    if (withTitle) {
        QFont f("DejaVu Sans", int(h * 0.11), QFont::Bold);
        p.setFont(f);
        p.setPen(QColor(235, 240, 250));
        p.drawText(QRectF(w * 0.45, h * 0.60, w * 0.53, h * 0.16), Qt::AlignRight | Qt::AlignVCenter, "Quarvex");
        QFont s("DejaVu Sans", int(h * 0.032));
        p.setFont(s);
        p.setPen(QColor(160, 180, 210));
        p.drawText(QRectF(w * 0.30, h * 0.76, w * 0.68, h * 0.07), Qt::AlignRight | Qt::AlignVCenter,
                   "Crystal structures, diffraction and images");
    }
    return image;
}

QImage appIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon is laid out on a 64 x 64 grid and the painter scales it, pens and gradients
    // included: at size 32 the factor is 0.5 and the corner balls of radius 5 come out 2.5 pixels
    // wide from centre to rim.
    const double s = size / 64.0;
    p.scale(s, s);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(30, 54, 100));
    g.setColorAt(1, QColor(10, 18, 40));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    const QPointF o(15, 49), a(26, 0), b(10, -9), c(0, -26);
    // Corners numbered by bits, 1 for a, 2 for b and 4 for c, as the edge list expects.
    const QPointF v[8] = {o, o + a, o + b, o + a + b, o + c, o + a + c, o + b + c, o + a + b + c};
    p.setPen(QPen(QColor(190, 205, 230), 2));
    const int edges[12][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6},
                              {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (auto& e : edges)
        p.drawLine(v[e[0]], v[e[1]]);
    for (int i = 7; i >= 0; --i)
        ball(p, v[i], 5, i % 3 ? QColor(214, 120, 56) : QColor(70, 140, 220));
    // Painted last so that it lies over the edges and corners. Half the sum of the three cell
    // vectors is the body centre, here (33, 31.5), close to the middle of the icon.
    ball(p, o + (a + b + c) * 0.5, 6.5, QColor(230, 200, 80));
    return image;
}

// ---- space-group tables ------------------------------------------------------

// One chooser's table: white 57 x 23 cells with black grid lines inside a
// grey-green border. The grid starts where the chooser's map expects it:
// the map origin, less what the label's vertical centring of the picture
// moves it down.
struct GroupTable {
    const char* file;
    // Space-group numbers, both ends included. Columns times rows must be at least last - first +
    // 1: the 59 orthorhombic groups take 59 of 60 cells, and the rest stay blank.
    int first, last;
    int columns, rows;
    // Picture size in pixels. It has to hold the grid, whose last line lies at gridX + columns *
    // 57 and gridY + rows * 23; for the cubic table that is (460, 121) inside 467 x 125.
    int width, height;
    int gridX, gridY;
};

// Distance from one grid line to the next, the line included, so the space left for a symbol is 56
// x 22.
constexpr int kGroupCellWidth = 57;
constexpr int kGroupCellHeight = 23;
const QColor kTableBorder(108, 143, 147);

// Draws one Hermann-Mauguin symbol ("P 42/n b c", "F d -3 m") centred in
// cell: letters italic, rotoinversion digits with a bar, the second digit of
// a screw axis as a subscript, the blanks between the symbol's parts left out.
void drawGroupSymbol(QPainter& p, const QRect& cell, const char* symbol)
{
    // One character of the symbol with its style. Fonts are chosen per run, and the width is
    // summed run by run in the same way as the drawing advances.
    struct Run {
        QString text;
        bool italic = false;
        bool subscript = false;
        bool bar = false;
    };
    std::vector<Run> runs;
    const QString s = QString::fromLatin1(symbol);
    for (int i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == ' ')
            continue;
        // The minus is dropped and the digit after it is consumed here, so "-3" becomes a single
        // barred 3. A digit directly after another digit becomes a subscript: "P 42/n b c" gives
        // an italic P, 4, a lowered 2, the slash, then italic n, b and c. The test looks at the
        // original string, where blanks still separate the parts; that is why the twos of "2 2 2"
        // stay full size.
        if (ch == '-' && i + 1 < s.size() && s[i + 1].isDigit()) {
            runs.push_back({QString(s[++i]), false, false, true});
        } else if (ch.isDigit() && i > 0 && s[i - 1].isDigit()) {
            runs.push_back({QString(ch), false, true, false});
        } else {
            runs.push_back({QString(ch), ch.isLetter(), false, false});
        }
    }
    // Tries font sizes from 13 pixels downwards and draws with the first that leaves 4 pixels of
    // the cell's width free. At 8 the symbol is drawn even if it is too wide, so no cell stays
    // without its symbol.
    for (int pixels = 13; pixels >= 8; --pixels) {
        QFont main("DejaVu Sans");
        main.setPixelSize(pixels);
        QFont italic = main;
        italic.setItalic(true);
        QFont sub = main;
        // Integer arithmetic: 13 gives 9 and 8 gives 6. The added 1 keeps the small digits
        // legible.
        sub.setPixelSize(pixels * 2 / 3 + 1);
        auto fontOf = [&](const Run& r) -> const QFont& { return r.subscript ? sub : r.italic ? italic : main; };
        int total = 0;
        for (const Run& r : runs)
            total += QFontMetrics(fontOf(r)).horizontalAdvance(r.text);
        if (total > cell.width() - 4 && pixels > 8)
            continue;
        const QFontMetrics mainMetrics(main);
        // Centres the box of ascent plus descent: the free space above it is (height - ascent -
        // descent) / 2, and adding the ascent leads to the baseline. With height 22, ascent 12 and
        // descent 3 it lies 15 below the cell's top. The main font is used for subscripts too, so
        // the characters share one line.
        const int baseline = cell.top() + (cell.height() + mainMetrics.ascent() - mainMetrics.descent()) / 2;
        int x = cell.left() + (cell.width() - total) / 2;
        p.setPen(Qt::black);
        for (const Run& r : runs) {
            const QFont& f = fontOf(r);
            p.setFont(f);
            const int advance = QFontMetrics(f).horizontalAdvance(r.text);
            p.drawText(QPoint(x, baseline + (r.subscript ? pixels / 4 + 1 : 0)), r.text);
            if (r.bar) {
                // The bar lies 2 pixels above the height of a capital. The half pixels below put
                // it on pixel centres, so antialiasing does not blur it, and shorten it a little
                // so that neighbouring characters do not touch it.
                const int y = baseline - QFontMetrics(f).capHeight() - 2;
                p.drawLine(QPointF(x + 0.5, y + 0.5), QPointF(x + advance - 0.5, y + 0.5));
            }
            x += advance;
        }
        return;
    }
}

QImage groupTable(const GroupTable& t)
{
    QImage image(t.width, t.height, QImage::Format_RGB32);
    image.fill(kTableBorder);
    QPainter p(&image);
    // Right and bottom are the positions of the last grid lines, not one past them; QRect built
    // from two points includes both, so the white area reaches under those lines.
    const int right = t.gridX + t.columns * kGroupCellWidth;
    const int bottom = t.gridY + t.rows * kGroupCellHeight;
    p.fillRect(QRect(QPoint(t.gridX, t.gridY), QPoint(right, bottom)), Qt::white);
    p.setPen(Qt::black);
    // One line more than there are columns, to close the grid on the right; the rows below do the
    // same at the bottom. The lines are drawn before antialiasing is switched on, which keeps them
    // one pixel wide and fully black.
    for (int c = 0; c <= t.columns; ++c)
        p.drawLine(t.gridX + c * kGroupCellWidth, t.gridY, t.gridX + c * kGroupCellWidth, bottom);
    for (int r = 0; r <= t.rows; ++r)
        p.drawLine(t.gridX, t.gridY + r * kGroupCellHeight, right, t.gridY + r * kGroupCellHeight);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int group = t.first; group <= t.last; ++group) {
        // Groups fill the table row by row. Group 225 in the cubic table has k = 30, so column 6
        // and row 3 of 8 columns, and its cell starts at (347, 76), one pixel inside the grid
        // lines.
        const int k = group - t.first;
        const QRect cell(t.gridX + (k % t.columns) * kGroupCellWidth + 1,
                         t.gridY + (k / t.columns) * kGroupCellHeight + 1, kGroupCellWidth - 1,
                         kGroupCellHeight - 1);
        // The symbol array starts at zero while the group numbers start at one.
        drawGroupSymbol(p, cell, gSpaceGroupSymbols[group - 1]);
    }
    return image;
}

void paintGroupTables()
{
    // Map origins (6, 6), cubic (4, 6); the labels centre the pictures
    // vertically, 1 pixel down where the label is 2 or 3 pixels taller.
    const GroupTable tables[] = {
        {"monoclinic", 1, 15, 5, 3, 296, 78, 6, 5},
        {"orthorhombic", 16, 74, 10, 6, 582, 149, 6, 6},
        {"tetragonal", 75, 142, 10, 7, 583, 170, 6, 5},
        {"trigonal", 143, 167, 5, 5, 297, 124, 6, 6},
        {"hexagonal", 168, 194, 5, 6, 295, 147, 6, 5},
        {"cubic", 195, 230, 8, 5, 467, 125, 4, 6},
    };
    for (const GroupTable& t : tables)
        save(groupTable(t), QString("spacegroups/%1.png").arg(t.file));
}

// ---- periodic table -----------------------------------------------------------

// Top-left corners of the element cells in the chooser's form (its frames
// "frame_N"): periods 1-7 on the main table, lanthanum to ytterbium and
// actinium to uranium in two rows below it, lutetium in group 3.
QPoint elementCellCorner(int z)
{
    // Positions in the form, not in the picture. The steps vary between 26 and 28 across and
    // between 28 and 30 down, so they are listed rather than computed. The element number must lie
    // between 1 and 103: outside that range the column index would leave this array.
    static const int groupX[18] = {12, 38, 66, 92, 118, 146, 174, 200, 226, 254, 280, 308, 336, 362, 388, 416, 442, 470};
    static const int periodY[7] = {16, 46, 74, 104, 132, 162, 192};
    auto at = [](int group, int y) { return QPoint(groupX[group - 1], y); };
    // Hydrogen and helium stand at the two ends of the first period, which no counting rule below
    // would give.
    if (z == 1)
        return at(1, periodY[0]);
    if (z == 2)
        return at(18, periodY[0]);
    if (z <= 18) { // periods 2 and 3: groups 1, 2, 13-18
        const int period = z <= 10 ? 2 : 3;
        // Place within the period, from 0 to 7. The first two go to groups 1 and 2, the others
        // skip ten columns: aluminium (13) has k = 2 and lands in group 13, neon (10) has k = 7
        // and lands in group 18.
        const int k = z - (period == 2 ? 3 : 11);
        return at(k < 2 ? k + 1 : k + 11, periodY[period - 1]);
    }
    // Both periods fill the 18 columns without a gap, so the remainder gives the group: iron (26)
    // goes to 7 + 1 = 8, xenon (54) to 17 + 1 = 18. The tests run in ascending order, and each
    // relies on the lower numbers having returned already.
    if (z <= 54) // periods 4 and 5
        return at((z - 19) % 18 + 1, periodY[z <= 36 ? 3 : 4]);
    if (z <= 56)
        return at(z - 54, periodY[5]);
    // The first of the separate rows starts under group 4, so 57 lands in column 4 and 70 in
    // column 17.
    if (z <= 70) // lanthanum to ytterbium
        return at(z - 57 + 4, 226);
    // Continues the sixth period after the row set apart: 71 goes to group 3 and 86 to group 18.
    if (z <= 86) // lutetium to radon
        return at(z - 71 + 3, periodY[5]);
    if (z <= 88)
        return at(z - 86, periodY[6]);
    return at(z - 89 + 4, 260); // actinium to uranium
}

QImage periodicTable()
{
    // The picture lies at (8, 12) in the chooser; the cells where the frames are.
    const QPoint pictureOrigin(8, 12);
    // Large enough for the outermost cells once the origin is taken off: the right column ends at
    // 470 - 8 + 24 = 486 and the lowest row at 260 - 12 + 27 = 275.
    QImage image(491, 280, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont symbolFont("DejaVu Sans");
    symbolFont.setPixelSize(11);
    symbolFont.setBold(true);
    QFont numberFont("DejaVu Sans");
    numberFont.setPixelSize(8);
    for (int z = 1; z <= kElementCount; ++z) {
        // Turns form coordinates into picture coordinates; the cell of hydrogen starts at (4, 4).
        // The picture lines up with the form's frames as long as the origin and the corner tables
        // are changed together.
        const QRect cell(elementCellCorner(z) - pictureOrigin, QSize(24, 27));
        p.setPen(Qt::black);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height, hence the reduction: the frame then fills exactly 24 x 27.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setFont(symbolFont);
        p.drawText(QRect(cell.left(), cell.top() + 2, cell.width(), 13), Qt::AlignCenter,
                   QString::fromLatin1(gElementSymbols[z - 1]));
        p.setFont(numberFont);
        p.drawText(QRect(cell.left(), cell.top() + 15, cell.width(), 10), Qt::AlignCenter, QString::number(z));
    }
    // The painter must be done before the image is converted. The threshold conversion turns the
    // grey edges of the smoothed text into plain black or white, and the second step goes back to
    // 32 bits with those two colours.
    p.end();
    // Black and white only.
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).convertToFormat(QImage::Format_RGB32);
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need a running QGuiApplication, so it comes before the painting; the offscreen
    // platform is enough, as nothing is shown.
    QGuiApplication app(argc, argv);
    // Without an argument the pictures go to the folder in the source tree, which is relative to
    // the working directory.
    gOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("resources/Images");
    QDir().mkpath(gOut);
    paintIcons();
    paintCursors();
    paintTextEditorIcons();
    save(screenPicture(600, 420, true), "QuarvexScreen.png");
    save(screenPicture(381, 345, true), "QuarvexXScreen.png");
    save(appIcon(64), "quarvexIcon.png");
    save(appIcon(32), "win/QuarvexXApp32x32.png");
    paintGroupTables();
    save(periodicTable(), "periodicTable.png");
    return 0;
}
