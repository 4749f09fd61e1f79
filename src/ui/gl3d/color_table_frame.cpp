/*
 * Shows a colour table as a strip of bands that the mouse can rotate. setColorTable keeps a
 * pointer to the caller's list and a copy to display; a drag becomes a shift in entries, which
 * rotateBy applies to the index map before it refreshes the copy, repaints and signals. The
 * caller's list is never written, but it must outlive its use here and keep its length.
 */
#include "ui/gl3d/color_table_frame.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/numeric.h"

// --- TColorTableFrame ------------------------------------------------------------------------

TColorTableFrame::TColorTableFrame(QWidget* parent) : QFrame(parent) {}

void TColorTableFrame::setColorTable(const QList<QRgb>* table)
{
    source = table;
    const qsizetype n = table ? table->size() : 0;
    displayed = table ? *table : QList<QRgb>();
    // map[i] is the source index shown at place i; a new table starts unrotated. A null table
    // leaves both lists empty.
    map.resize(n);
    for (qsizetype i = 0; i < n; ++i)
        map[i] = static_cast<int>(i);
}

void TColorTableFrame::mousePressEvent(QMouseEvent* event)
{
    lastPosition = pressPosition = event->position().toPoint();
}

void TColorTableFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (!rotatable)
        return;
    const QPoint position = event->position().toPoint();
    const QPoint delta = position - lastPosition;
    lastPosition = position;
    if (!source || source->isEmpty())
        return;
    // One band's width of movement along the strip shifts the table by one entry.
    const float n = static_cast<float>(source->size());
    float shift = 0.0f;
    // On a strip 512 pixels high with 256 entries, a 10-pixel move gives 256 / 512 * 10 = 5
    // entries. A square strip counts as horizontal, as in paintEvent.
    if (height() > width())
        shift = n / static_cast<float>(height()) * static_cast<float>(delta.y());
    else if (width() > 0)
        shift = n / static_cast<float>(width()) * static_cast<float>(delta.x());
    if (!std::isfinite(shift))
        return;
    // Any shift wraps; a huge one is folded first so the rounding stays in
    // the int range.
    if (std::fabs(shift) > 1e6f)
        shift = std::fmod(shift, n);
    const int steps = roundToInt(shift);
    if (steps != 0)
        rotateBy(steps);
}

// Needs a non-empty source, because of the remainder by n; mouseMoveEvent checks that. Shifts add
// up in map, so each colour is read afresh from the source.
void TColorTableFrame::rotateBy(int shift)
{
    const int n = static_cast<int>(source->size());
    for (int i = 0; i < n; ++i) {
        int k = (map[i] + shift) % n;
        // The remainder takes the sign of the dividend: with n = 8, map[i] = 1 and shift = -3, it
        // is -2, which becomes 6.
        if (k < 0)
            k += n;
        map[i] = k;
        displayed[i] = source->at(k);
    }
    update();
    emit colorTableEntriesChanged();
}

void TColorTableFrame::paintEvent(QPaintEvent*)
{
    if (!source)
        return;
    QPainter painter(this);
    painter.drawRect(rect());
    const qsizetype n = displayed.size();
    const int w = width(), h = height();
    if (h > w) {
        // With an empty table the division yields no usable width, but the loop then does not run.
        const float band = static_cast<float>(h) / static_cast<float>(n);
        for (qsizetype i = 0; i < n; ++i) {
            const int top = static_cast<int>(static_cast<double>(i) * band);
            // Both edges come from i * band, so rounding does not build up along the strip. The
            // extra pixel in the fill closes gaps: with h = 100 and n = 3 the last bottom
            // truncates to 99, and 99 - 66 + 1 = 34 rows still reach the edge.
            const int bottom = static_cast<int>(static_cast<double>(i + 1) * band);
            // Entry 0 at the bottom, the last entry at the top; alpha ignored.
            painter.fillRect(0, top, w, bottom - top + 1, QColor(qRgb(qRed(displayed[n - 1 - i]),
                                                                          qGreen(displayed[n - 1 - i]),
                                                                          qBlue(displayed[n - 1 - i]))));
        }
    } else {
        const float band = static_cast<float>(w) / static_cast<float>(n);
        // Horizontally, entry 0 is at the left.
        for (qsizetype i = 0; i < n; ++i) {
            const int left = static_cast<int>(static_cast<double>(i) * band);
            const int right = static_cast<int>(static_cast<double>(i + 1) * band);
            painter.fillRect(left, 0, right - left + 1, h,
                             QColor(qRgb(qRed(displayed[i]), qGreen(displayed[i]), qBlue(displayed[i]))));
        }
    }
}
