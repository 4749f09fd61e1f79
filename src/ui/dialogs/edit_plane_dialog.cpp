#include "ui/dialogs/edit_plane_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

#include "ui/frame/small_widgets.h"
#include "ui/frame/window.h"
#include "core/color.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/dialog_support.h"
#include "ui_edit_plane_dialog.h"

TEditPlaneDialog::TEditPlaneDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), crystal(crystal), form(new Ui::TEditPlaneDialog)
{
    form->setupUi(this);
    setWindowTitle(QStringLiteral("Plane Control: ") + QString::fromLatin1(crystal->name));
    ready = false;
    if (auto* color = findChild<TColorButton*>("planeColor")) {
        color->setColorRGB(crystal->planeColor);
        connect(color, &TColorButton::modified, this, &TEditPlaneDialog::changeColor);
    }
    loadFromCrystal();
    ready = true;
}

TEditPlaneDialog::~TEditPlaneDialog()
{
    delete form;
}

void TEditPlaneDialog::loadFromCrystal()
{
    const bool wasReady = ready;
    ready = false;
    form->showPlane->setChecked(crystal->showPlane);
    form->hideAtomsInside->setChecked(crystal->hideAtomsInside);
    form->hideAtomsOutside->setChecked(crystal->hideAtomsOutside);
    form->planeH->setText(QString::number(crystal->planeIndices.x, 'g', 6));
    form->planeK->setText(QString::number(crystal->planeIndices.y, 'g', 6));
    form->planeL->setText(QString::number(crystal->planeIndices.z, 'g', 6));
    form->opacity->setValue(static_cast<int>(crystal->planeOpacity * 100.0f));
    lastH = static_cast<int16_t>(crystal->planeIndices.x);
    lastK = static_cast<int16_t>(crystal->planeIndices.y);
    lastL = static_cast<int16_t>(crystal->planeIndices.z);
    ready = wasReady;
}

void TEditPlaneDialog::applySettings()
{
    if (!ready)
        return;
    const int h = form->planeH->text().toInt();
    const int k = form->planeK->text().toInt();
    const int l = form->planeL->text().toInt();
    crystal->planeIndices.x = h;
    crystal->planeIndices.y = k;
    crystal->planeIndices.z = l;
    const bool indicesChanged = h != lastH || k != lastK || l != lastL;
    lastH = static_cast<int16_t>(h);
    lastK = static_cast<int16_t>(k);
    lastL = static_cast<int16_t>(l);
    crystal->planeOpacity = form->opacity->value() / 100.0f;
    crystal->hideAtomsInside = form->hideAtomsInside->isChecked();
    crystal->hideAtomsOutside = form->hideAtomsOutside->isChecked();
    crystal->showPlane = form->showPlane->isChecked();
    if (crystal->showPlane && (!crystal->plane || indicesChanged))
        crystal->buildPlanePolygon();
    if (TWindow* window = documentWindowOf(crystal))
        window->update();
}

void TEditPlaneDialog::changeColor(QColor color)
{
    if (ready)
        toColorRGB(color, crystal->planeColor);
}
