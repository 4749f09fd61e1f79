#include "ui/dialogs/edit_plane_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "ui/frame/small_widgets.h"
#include "ui/frame/window.h"
#include "core/color.h"
#include "core/log.h"
#include "ui/frame/number_fields.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/dialog_support.h"
#include "ui_edit_plane_dialog.h"

namespace {

// Far beyond any plane one would look at, and within the 16-bit indices the
// dialog remembers.
constexpr int kLargestIndex = 999;
const char* const kIndexNames[3] = {"h", "k", "l"};

NumberRange indexRange()
{
    return wholeFromTo(-kLargestIndex, kLargestIndex);
}

} // namespace

TEditPlaneDialog::TEditPlaneDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), crystal(crystal), form(new Ui::TEditPlaneDialog)
{
    form->setupUi(this);
    setWindowTitle(QStringLiteral("Plane Control: ") + crystal->nameText());
    ready = false;
    if (auto* color = findChild<TColorButton*>("planeColor")) {
        color->setColorRGB(crystal->planeColor);
        connect(color, &TColorButton::modified, this, &TEditPlaneDialog::changeColor);
    }
    loadFromCrystal();
    // Typing applies at every keystroke, but what is left in a field is
    // judged when the user leaves it or presses Return; (0 0 0) only once
    // the user has left all three fields, since one passes through it when
    // changing (1 0 0) to (0 1 0).
    for (QLineEdit* field : indexFields()) {
        connect(field, &QLineEdit::editingFinished, this,
                [this] { QTimer::singleShot(0, this, [this] { checkIndices(false); }); });
        connect(field, &QLineEdit::returnPressed, this,
                [this] { QTimer::singleShot(0, this, [this] { checkIndices(true); }); });
    }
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
    showIndices();
    form->opacity->setValue(static_cast<int>(crystal->planeOpacity * 100.0f));
    lastH = static_cast<int16_t>(crystal->planeIndices.x);
    lastK = static_cast<int16_t>(crystal->planeIndices.y);
    lastL = static_cast<int16_t>(crystal->planeIndices.z);
    ready = wasReady;
}

std::array<QLineEdit*, 3> TEditPlaneDialog::indexFields() const
{
    return {form->planeH, form->planeK, form->planeL};
}

std::array<double, 3> TEditPlaneDialog::indicesInUse() const
{
    return {crystal->planeIndices.x, crystal->planeIndices.y, crystal->planeIndices.z};
}

void TEditPlaneDialog::showIndices()
{
    const bool wasReady = ready;
    ready = false;
    const std::array<QLineEdit*, 3> fields = indexFields();
    const std::array<double, 3> inUse = indicesInUse();
    for (int i = 0; i < 3; ++i)
        fields[i]->setText(QString::number(inUse[i], 'g', 6));
    ready = wasReady;
}

std::optional<std::array<int, 3>> TEditPlaneDialog::typedIndices() const
{
    std::array<int, 3> hkl{};
    const std::array<QLineEdit*, 3> fields = indexFields();
    const std::array<double, 3> inUse = indicesInUse();
    for (int i = 0; i < 3; ++i) {
        const QString text = fields[i]->text();
        // An index the crystal holds with decimals, left as shown, is
        // taken as a whole number, as the dialog remembers it.
        if (text == QString::number(inUse[i], 'g', 6) && std::isfinite(inUse[i])
            && std::fabs(inUse[i]) <= kLargestIndex) {
            hkl[i] = static_cast<int>(inUse[i]);
            continue;
        }
        const std::optional<double> value = numberInRange(text, indexRange());
        if (!value)
            return std::nullopt;
        hkl[i] = static_cast<int>(*value);
    }
    if (hkl[0] == 0 && hkl[1] == 0 && hkl[2] == 0)
        return std::nullopt; // no plane
    return hkl;
}

void TEditPlaneDialog::checkIndices(bool returnPressed)
{
    if (!ready || typedIndices())
        return;
    const std::array<QLineEdit*, 3> fields = indexFields();
    const std::array<double, 3> inUse = indicesInUse();
    for (int i = 0; i < 3; ++i) {
        if (fields[i]->text() != QString::number(inUse[i], 'g', 6)
            && !numberInRange(fields[i]->text(), indexRange())) {
            showIndices();
            refuseField(fields[i], QString::fromLatin1(kIndexNames[i]), rangeRequirement(indexRange()));
            return;
        }
    }
    const QWidget* focus = QApplication::focusWidget();
    if (!returnPressed && std::find(fields.begin(), fields.end(), focus) != fields.end())
        return; // still typing the plane
    showIndices();
    showMessage(QStringLiteral("\"h\", \"k\" and \"l\" must not all be 0."));
    fields[0]->setFocus(Qt::OtherFocusReason);
    fields[0]->selectAll();
}

void TEditPlaneDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const std::array<QLineEdit*, 3> fields = indexFields();
    if (enter && std::find(fields.begin(), fields.end(), QApplication::focusWidget()) != fields.end()
        && !typedIndices()) {
        event->accept(); // checkIndices, queued by the field, says why
        return;
    }
    QDialog::keyPressEvent(event);
}

void TEditPlaneDialog::applySettings()
{
    if (!ready)
        return;
    // Indices that give no plane (text that is no whole number, or 0 0 0)
    // leave the plane in use as it is; checkIndices says why.
    bool indicesChanged = false;
    if (const std::optional<std::array<int, 3>> hkl = typedIndices()) {
        const auto [h, k, l] = *hkl;
        crystal->planeIndices.x = h;
        crystal->planeIndices.y = k;
        crystal->planeIndices.z = l;
        indicesChanged = h != lastH || k != lastK || l != lastL;
        lastH = static_cast<int16_t>(h);
        lastK = static_cast<int16_t>(k);
        lastL = static_cast<int16_t>(l);
    }
    crystal->planeOpacity = form->opacity->value() / 100.0f;
    crystal->hideAtomsInside = form->hideAtomsInside->isChecked();
    crystal->hideAtomsOutside = form->hideAtomsOutside->isChecked();
    crystal->showPlane = form->showPlane->isChecked();
    if (crystal->showPlane && (!crystal->plane || indicesChanged))
        crystal->buildPlanePolygon();
    TWindow* window = documentWindowOf(crystal);
    if (!window)
        return;
    // A repaint of a document window also makes it the active one, so that
    // the arrow keys move the plane after a box or the slider was used; while
    // an index is typed that would take the next key away from its field.
    const auto fields = indexFields();
    if (std::find(fields.begin(), fields.end(), sender()) == fields.end()) {
        window->update();
    } else if (QWidget* view = window->centralWidget()) {
        view->update();
    }
}

void TEditPlaneDialog::changeColor(QColor color)
{
    if (ready)
        toColorRGB(color, crystal->planeColor);
}
