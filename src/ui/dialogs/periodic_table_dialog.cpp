/*
 * Lays a clickable frame over each element cell found in the form and keeps one of them selected.
 * A click travels from mousePressEvent through frameClicked to selectElement, which takes the
 * atomic number from the frame's object name and moves the outline.
 */
#include "ui/dialogs/periodic_table_dialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "core/color.h"
#include "core/drawing.h"
#include "model/crystal/element_table.h"
#include "ui_periodic_table_dialog.h"

TElementFrame::TElementFrame(QWidget* parent) : QFrame(parent) {}

void TElementFrame::mousePressEvent(QMouseEvent* event)
{
    emit frameClicked();
    event->accept();
}

void TElementFrame::paintEvent(QPaintEvent*)
{
    // An unselected frame paints nothing, so the picture beneath stays visible.
    if (!selected)
        return;
    QPainter painter(this);
    QRect outline = rect();
    insetQRect(outline, 1, 1);
    drawRectOutline(&painter, outline, kRedColor, 2.0f);
}

TPeriodicTableDialog::TPeriodicTableDialog(int atomicNumber, QWidget* parent)
    : QDialog(parent), atomicNumber(atomicNumber), form(new Ui::TPeriodicTableDialog)
{
    form->setupUi(this);
    if (auto* picture = findChild<QLabel*>("label"))
        picture->setPixmap(QPixmap(QStringLiteral(":/Images/periodicTable.png")));
    for (int n = 1; n <= kElementCount; ++n) {
        const QFrame* cell = findChild<QFrame*>(QStringLiteral("frame_%1").arg(n));
        if (!cell)
            continue;
        // The form's frame_N only supplies the place. Its geometry is relative to its parent, so
        // the new frame covers it when both are children of the dialog.
        auto* frame = new TElementFrame(this);
        frame->setObjectName(QStringLiteral("widget_%1").arg(n));
        frame->setGeometry(cell->geometry());
        connect(frame, &TElementFrame::frameClicked, this, &TPeriodicTableDialog::selectElement);
        if (n == atomicNumber) {
            frame->selected = true;
            selectedFrame = frame;
        }
    }
}

TPeriodicTableDialog::~TPeriodicTableDialog()
{
    delete form;
}

void TPeriodicTableDialog::selectElement()
{
    auto* frame = qobject_cast<TElementFrame*>(sender());
    if (!frame || frame == selectedFrame)
        return;
    // Null when the number given at opening matched no frame.
    if (selectedFrame) {
        selectedFrame->selected = false;
        selectedFrame->update();
    }
    QString name = frame->objectName();
    // The name carries the number: "widget_26" gives 26, so the prefix must match the one set in
    // the constructor.
    atomicNumber = name.remove(QStringLiteral("widget_")).toInt();
    frame->selected = true;
    selectedFrame = frame;
    frame->update();
    update();
}
