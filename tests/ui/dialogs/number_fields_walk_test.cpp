// Every number field of every dialog the program builds, found by walking
// the menus of every kind of window the program opens (starting from a
// wurtzite crystal), and the application-wide commands those menus offer.
// Commands that ask for a file to open get one file of each kind whose
// reader asks the user something (a raw file, an MRC stack, an HDF5 file, a
// CIF file of two blocks); those that ask where to save get a folder of the
// walk's own. Every tool of the palette is chosen and clicked over each kind
// of window. Each field in turn gets the texts a careless user types; OK
// must either refuse them with a message naming the field, keeping the
// dialog open, or take a value that does no harm: every model finite, no
// document emptied, no empty window, no picture without pixels to show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/system_memory.h"
#include "dialog_test_support.h"
#include "document_window_test.h"
#include "menu_capture.h"
#include "core/object_list.h"
#include "model/crystal/cif_dictionaries.h"
#include "model/crystal/crystal.h"
#include "model/crystal/structure_file_record.h"
#include "model/image/image.h"
#include "model/nano/shape.h"
#include "ui/app/application_command_links.h"
#include "ui/app/quarvex_application.h"
#include "ui/crosssection/slab_window.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "ui/image/graph_window.h"
#include "ui/image/image_window.h"

namespace {

const QStringList kTyped = {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("1e38"),
                            QStringLiteral("-1"),  QStringLiteral("abc"), QString(),
                            QStringLiteral("3.5")};

// No number at all: never a value to take without a word.
bool mustBeRefused(const QString& typed)
{
    return typed == "nan" || typed == "inf" || typed == "abc" || typed.isEmpty();
}

QString shown(const QString& typed)
{
    return typed.isEmpty() ? QStringLiteral("(empty)") : typed;
}

// The text of a label or button as the user reads it.
QString plainText(QString text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    text.remove(tag);
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

bool isNumberText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// Every text the dialog shows its user: labels, box titles, buttons.
QStringList visibleTexts(const QWidget* dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog))
            texts << plainText(label->text());
    for (const QGroupBox* box : dialog->findChildren<QGroupBox*>())
        if (box->isVisibleTo(dialog))
            texts << plainText(box->title());
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(dialog))
            texts << plainText(button->text());
    for (const QTableWidget* table : dialog->findChildren<QTableWidget*>())
        if (table->isVisibleTo(dialog))
            for (int c = 0; c < table->columnCount(); ++c)
                if (const QTableWidgetItem* head = table->horizontalHeaderItem(c))
                    texts << plainText(head->text());
    texts.removeAll(QString());
    return texts;
}

// The label the user reads for the field: its buddy, else the nearest label
// on its row to the left, else the nearest above it.
QString labelOf(QWidget* field, const QWidget* dialog)
{
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->buddy() == field)
            return plainText(label->text());
    const QRect f(field->mapTo(dialog, QPoint(0, 0)), field->size());
    const QLabel* best = nullptr;
    int bestDistance = 1 << 30;
    for (int pass = 0; pass < 2 && !best; ++pass) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(dialog) || plainText(label->text()).isEmpty() || isNumberText(label->text()))
                continue;
            const QRect l(label->mapTo(dialog, QPoint(0, 0)), label->size());
            int distance = -1;
            if (pass == 0 && l.right() <= f.left() + 2 && std::abs(l.center().y() - f.center().y()) <= f.height() / 2)
                distance = f.left() - l.right();
            if (pass == 1 && l.bottom() <= f.top() + 2 && l.right() >= f.left() && l.left() <= f.right())
                distance = f.top() - l.bottom();
            if (distance >= 0 && distance < bestDistance) {
                bestDistance = distance;
                best = label;
            }
        }
    }
    if (best)
        return plainText(best->text());
    for (QWidget* up = field->parentWidget(); up && up != dialog; up = up->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(up))
            return plainText(box->title());
    return field->objectName();
}

// Whether the message names one of the texts the user sees: the quoted
// name of the field's label, box or prompt.
bool namesAField(const QString& message, const QStringList& texts)
{
    const QRegularExpressionMatch quoted = QRegularExpression(QStringLiteral("\"([^\"]+)\"")).match(message);
    if (!quoted.hasMatch())
        return false;
    const QString name = plainText(quoted.captured(1));
    // "Group title: part": the part a box of a titled group holds.
    const QString head = name.section(QLatin1Char(':'), 0, 0).trimmed();
    for (const QString& text : texts) {
        if (head.size() >= 3 && text.startsWith(head, Qt::CaseInsensitive))
            return true;
        // A short label ("X", "u") named with what it belongs to.
        if (text.size() < 3 && name.endsWith(QLatin1Char(' ') + text))
            return true;
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return true;
        if (text.size() >= 3 && name.contains(text, Qt::CaseInsensitive))
            return true;
        if (name.size() >= 3 && text.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

struct Field {
    QPointer<QWidget> widget; // a QLineEdit or a spin box
    QString label;
    // The radio button or check box that makes the field take typing (null
    // for a field open to typing as the dialog opens), and the button that
    // puts the dialog back as it was.
    QPointer<QAbstractButton> toggle, untoggle;
};

QLineEdit* editOf(QWidget* field)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        return edit;
    return field ? field->findChild<QLineEdit*>() : nullptr;
}

// The number fields the dialog offers for typing now: line edits showing a
// number (not parts of combo or spin boxes, not read-only, visible and
// enabled), and spin boxes.
std::vector<QWidget*> openFields(QWidget* dialog)
{
    std::vector<QWidget*> fields;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) || qobject_cast<QComboBox*>(edit->parentWidget()))
            continue;
        if (!edit->isVisibleTo(dialog) || !edit->isEnabled() || edit->isReadOnly() || !isNumberText(edit->text()))
            continue;
        fields.push_back(edit);
    }
    for (QAbstractSpinBox* spin : dialog->findChildren<QAbstractSpinBox*>())
        if (spin->isVisibleTo(dialog) && spin->isEnabled() && !spin->isReadOnly())
            fields.push_back(spin);
    return fields;
}

// The button that undoes a click on the toggle: the radio button of its
// group checked before, or the check box itself.
QAbstractButton* untoggleOf(QAbstractButton* toggle)
{
    if (!qobject_cast<QRadioButton*>(toggle) || !toggle->autoExclusive())
        return toggle;
    for (QRadioButton* other : toggle->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other != toggle && other->isChecked() && other->autoExclusive())
            return other;
    return nullptr;
}

// The number fields of the dialog: those open to typing as it opened, then
// those a radio button or check box the user can click opens (the fields of
// a choice not taken yet), each with the button.
std::vector<Field> numberFields(QWidget* dialog)
{
    std::vector<Field> fields;
    std::set<QWidget*> seen;
    for (QWidget* w : openFields(dialog)) {
        fields.push_back({w, labelOf(w, dialog), {}, {}});
        seen.insert(w);
    }
    for (QAbstractButton* toggle : dialog->findChildren<QAbstractButton*>()) {
        if (!(qobject_cast<QRadioButton*>(toggle) || qobject_cast<QCheckBox*>(toggle)) || toggle->isChecked()
            || !toggle->isVisibleTo(dialog) || !toggle->isEnabled())
            continue;
        QAbstractButton* untoggle = untoggleOf(toggle);
        if (!untoggle)
            continue;
        toggle->click();
        for (QWidget* w : openFields(dialog))
            if (seen.insert(w).second)
                fields.push_back({w, labelOf(w, dialog), toggle, untoggle});
        untoggle->click();
    }
    return fields;
}

// The user leaves the field for the button: what the field does when it
// loses the focus (a check of what was typed, say) happens first.
void leaveField(QWidget* field)
{
    QWidget* target = editOf(field) ? static_cast<QWidget*>(editOf(field)) : field;
    if (!target)
        return;
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(target, &out);
}

// An empty field whose grey placeholder shows the number it stands for.
bool showsItsDefault(QWidget* field, const QString& typed)
{
    const QLineEdit* edit = editOf(field);
    return typed.isEmpty() && edit && isNumberText(edit->placeholderText());
}

// The button that takes the dialog's values: OK, else the default button,
// else the first push button (the Create of a generator).
QAbstractButton* acceptButton(QWidget* dialog)
{
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
            return ok;
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                return button;
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        const QString text = plainText(button->text());
        if (button->isVisibleTo(dialog) && button->isEnabled()
            && (text == "OK" || text == "Ok" || text == "Create" || text == "Apply"))
            return button;
    }
    QPushButton* first = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(dialog) || !button->isEnabled())
            continue;
        if (button->isDefault())
            return button;
        if (!first)
            first = button;
    }
    return first;
}

void typeIntoField(QWidget* field, const QString& text)
{
    if (QLineEdit* edit = editOf(field))
        typeInto(edit, text);
}

QString fieldText(QWidget* field)
{
    const QLineEdit* edit = editOf(field);
    return edit ? edit->text() : QString();
}

// The window's own class (not every window class declares itself to Qt's
// meta-object system).
QString classOf(const QObject* object)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(*object).name());
    std::free(name);
    return text;
}

// --- what the documents hold ------------------------------------------------------------------

bool finite3(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// Atoms a window shows; -1 for a window without atoms.
int atomsOf(TWindow* window)
{
    if (auto* crystal = qobject_cast<TCrystalWindow*>(window))
        return crystal->crystal ? crystal->crystal->displayCount : 0;
    if (auto* slab = qobject_cast<TSlabWindow*>(window))
        return slab->document() ? slab->document()->displayCount : 0;
    return -1;
}

QStringList problemsOfAtoms(const TCrystalObject* object)
{
    QStringList problems;
    for (int i = 0; i < object->displayCount; ++i) {
        const DisplayAtom& d = object->displayAtoms[i];
        if (!finite3(d.atom.x, d.atom.y, d.atom.z) || !finite3(d.viewX, d.viewY, d.viewZ)) {
            problems << QStringLiteral("atom %1 not finite").arg(i);
            break;
        }
    }
    if (auto* crystal = dynamic_cast<const TCrystal*>(object))
        for (int i = 0; i < crystal->basisAtomCount; ++i)
            if (!finite3(crystal->basisAtoms[i].x, crystal->basisAtoms[i].y, crystal->basisAtoms[i].z)) {
                problems << QStringLiteral("basis atom %1 not finite").arg(i);
                break;
            }
    return problems;
}

QStringList problemsOf(TWindow* window)
{
    QStringList problems;
    if (auto* crystal = qobject_cast<TCrystalWindow*>(window); crystal && crystal->crystal)
        problems << problemsOfAtoms(crystal->crystal);
    if (auto* slab = qobject_cast<TSlabWindow*>(window); slab && slab->document())
        problems << problemsOfAtoms(slab->document());
    if (auto* image = qobject_cast<TImageWindow*>(window)) {
        if (!image->image || image->image->width <= 0 || image->image->height <= 0) {
            problems << QStringLiteral("no picture");
        } else {
            // The pixel grid drawn at its angle: rows laid on one line draw nothing.
            const IntRect drawn = imageRectOf(image->image->width, image->image->height, image->image->angle);
            if (drawn.right < 1 || drawn.bottom < 1)
                problems << QStringLiteral("picture drawn %1 x %2 pixels").arg(drawn.right).arg(drawn.bottom);
        }
    }
    // A graph draws nothing between limits that are not finite or not in order.
    if (auto* graph = qobject_cast<TGraphWindow*>(window)) {
        if (!(graph->xMin < graph->xMax) || !(graph->yMin < graph->yMax) || !finite3(graph->xMin, graph->xMax, 0)
            || !finite3(graph->yMin, graph->yMax, 0))
            problems << QStringLiteral("graph limits %1..%2, %3..%4")
                            .arg(graph->xMin)
                            .arg(graph->xMax)
                            .arg(graph->yMin)
                            .arg(graph->yMax);
        for (const CurveStyle& style : graph->curveStyles)
            if (style.markerSize < 1)
                problems << QStringLiteral("marker size %1").arg(style.markerSize);
    }
    if (window->displayList)
        for (int i = 0; i < window->displayList->count; ++i)
            if (auto* shape = dynamic_cast<TShape*>(window->displayList->objectAtIndex(i))) {
                bool any = false;
                for (auto* v = shape->vertices.first; v; v = v->next) {
                    any = true;
                    if (!finite3(v->item->position.x, v->item->position.y, v->item->position.z)) {
                        problems << QStringLiteral("shape vertex not finite");
                        break;
                    }
                }
                if (!any)
                    problems << QStringLiteral("empty shape");
            }
    return problems;
}

struct Snapshot {
    std::map<TWindow*, int> atoms;
};

Snapshot snapshot()
{
    Snapshot s;
    for (int i = 0; i < gWindowList.count; ++i)
        if (auto* w = qobject_cast<TWindow*>(gWindowList.at(i)))
            s.atoms[w] = atomsOf(w);
    return s;
}

// What went wrong since the snapshot: a model no longer finite, a document
// emptied, a new window with nothing in it.
QStringList harm(const Snapshot& before)
{
    QStringList problems;
    for (int i = 0; i < gWindowList.count; ++i) {
        auto* w = qobject_cast<TWindow*>(gWindowList.at(i));
        if (!w)
            continue;
        const QString who = w->windowTitle() + QStringLiteral(": ");
        for (const QString& p : problemsOf(w))
            problems << who + p;
        const auto was = before.atoms.find(w);
        const int now = atomsOf(w);
        if (was == before.atoms.end()) {
            if (now == 0)
                problems << who + QStringLiteral("new window without atoms");
        } else if (was->second > 0 && now == 0) {
            problems << who + QStringLiteral("every atom lost");
        }
    }
    return problems;
}

// --- the user ----------------------------------------------------------------------------------

// Answers every question with its escape button and every file or colour
// dialog with Cancel; hands the program's own dialogs and its number prompts
// to the walk.
class WalkUi final : public UserInteraction
{
public:
    std::function<int(QDialog*)> onDialog;
    std::function<std::optional<QString>(const QString&, const QString&)> onText;
    QStringList messages;
    QStringList questions; // asked, and answered with their escape button
    QStringList boundedPrompts; // prompts whose widget bounds the number
    // The first choice of a file to open in a run gets openAnswer, the
    // first choice of a file to save a new name in saveFolder, when set;
    // the filters of the choices cancelled otherwise are kept.
    std::optional<QString> openAnswer, saveFolder;
    QStringList openAsked, saveAsked;
    int saved = 0;

    void showMessage(const QString& text, const QString&, MessageIcon) override { messages << text; }
    int askQuestion(const QString& text, const QString&, const QStringList&, int, int escapeButton) override
    {
        questions << text;
        return escapeButton;
    }
    std::optional<QString> getOpenFileName(const QString&, const QString&, const QString& filter) override
    {
        if (openAnswer)
            return std::exchange(openAnswer, std::nullopt);
        openAsked << filter;
        return {};
    }
    std::optional<QStringList> getOpenFileNames(const QString& caption, const QString& folder,
                                                const QString& filter) override
    {
        if (const std::optional<QString> one = getOpenFileName(caption, folder, filter))
            return QStringList{*one};
        return {};
    }
    std::optional<QString> getSaveFileName(const QString&, const QString& proposed, const QString& filter) override
    {
        if (!saveFolder) {
            saveAsked << filter;
            return {};
        }
        const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
        const QString suffix = pattern.hasMatch() ? pattern.captured(1) : QFileInfo(proposed).suffix();
        const QString name = QStringLiteral("saved%1").arg(++saved) + (suffix.isEmpty() ? QString() : "." + suffix);
        return QDir(*std::exchange(saveFolder, std::nullopt)).filePath(name);
    }
    std::optional<QString> getExistingDirectory(const QString&, const QString&) override { return {}; }
    std::optional<QColor> getColor(const QColor&, const QString&) override { return {}; }
    std::optional<int> getInteger(const QString& title, const QString& label, int, int minimum, int maximum,
                                  int) override
    {
        boundedPrompts << QStringLiteral("%1 / %2 (whole, %3 to %4)").arg(title, label).arg(minimum).arg(maximum);
        return {};
    }
    std::optional<double> getReal(const QString& title, const QString& label, double, double minimum,
                                  double maximum, int) override
    {
        boundedPrompts << QStringLiteral("%1 / %2 (%3 to %4)").arg(title, label).arg(minimum).arg(maximum);
        return {};
    }
    std::optional<QString> getText(const QString&, const QString& label, const QString& text) override
    {
        return onText ? onText(label, text) : std::nullopt;
    }
    std::optional<int> getItem(const QString&, const QString&, const QStringList&, int) override { return {}; }
    int runDialog(QDialog* dialog) override
    {
        if (!dialog || !onDialog)
            return 0;
        dialog->setResult(0);
        dialog->show();
        const int result = onDialog(dialog);
        dialog->hide();
        return result;
    }
};

// A modal widget that does not go through the user-interaction layer would
// stop the walk: it is closed and noted.
class ModalGuard
{
public:
    ModalGuard()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && !ours.count(modal)) {
                stray << modal->metaObject()->className() + QStringLiteral(" ") + modal->windowTitle();
                modal->close();
            }
            if (QWidget* popup = QApplication::activePopupWidget(); popup && !readingMenus)
                popup->close();
        });
        timer.start();
    }
    std::set<QWidget*> ours;
    QStringList stray;
    QTimer timer;
    bool readingMenus = false; // the walk reads (and chooses in) the open pop-up itself
};

// --- the walk ------------------------------------------------------------------------------------

struct Finding {
    QString dialog; // where it opens from and its title
    QString field;
    QString typed;
    QString what; // what the user met
    bool fault;
};

class NumberFieldsWalk
{
public:
    NumberFieldsWalk()
    {
        ui.onDialog = [this](QDialog* d) { return probeDialog(d); };
        ui.onText = [this](const QString& label, const QString& text) { return probePrompt(label, text); };
        previous = setUserInteraction(&ui);
        clock.start();
        // Copies: a command of the window a file opens in may save it in place.
        const QString images = QDir::cleanPath(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../imagefiles/data")) + '/';
        for (const char* name : {"raw_uint16_le.raw", "mrc_mode6_stack.mrc", "hdf_inspector.h5"}) {
            EXPECT_TRUE(QFile::copy(images + name, files.filePath(name))) << images.toStdString() << name;
            filesToOpen << files.filePath(name);
        }
        QFile cif(files.filePath(QStringLiteral("two_blocks.cif")));
        if (cif.open(QIODevice::WriteOnly)) {
            for (const char* block : {"copper", "gold"})
                cif.write(QByteArray("data_") + block
                          + "\n_cell_length_a 4.0\n_cell_length_b 4.0\n_cell_length_c 4.0\n"
                            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                            "_symmetry_space_group_name_H-M 'F m -3 m'\nloop_\n_atom_site_label\n"
                            "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                          + (block[0] == 'c' ? "Cu1" : "Au1") + " 0 0 0\n");
            cif.close();
            filesToOpen << cif.fileName();
        }
        installCifDictionariesFrom(QUARVEX_CIF_DIR, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QDir(files.path()).mkpath(QStringLiteral("saved"));
    }
    ~NumberFieldsWalk() { setUserInteraction(previous); }

    // Every command of the window's menus in turn. With `fresh`, each
    // command meets a new window of the kind, so that what the commands
    // before it did to their document (a crystal extended with the values a
    // dialog opened with, say) does not pile up.
    void walkWindow(TWindow* first, const QString& kind, const std::function<TWindow*()>& fresh = {})
    {
        QPointer<TWindow> window(first);
        acceptOpenings = false;
        walkClicks(window, kind);
        acceptOpenings = bool(fresh);
        // The named commands a fresh window offers; those another command
        // enables (the polyhedra's style once polyhedra are shown, say) are
        // walked after it, on its window. Commands are found again by name:
        // menus grow as the walk goes (the recent files, the window list),
        // so a place in the menus names another command later.
        const std::vector<KeyedAction> offered = keyedActions(window);
        std::set<QString> enabledAtStart;
        for (const KeyedAction& entry : offered)
            enabledAtStart.insert(entry.action->objectName());
        for (size_t i = 0; i < offered.size(); ++i) {
            const QString key = offered[i].key;
            if (fresh && i > 0) {
                window = fresh();
                starts.insert(window.data());
            }
            if (!window)
                return;
            const KeyedAction found = actionByKey(window, key);
            QAction* action = found.action;
            const QString path = found.path;
            if (!action || !action->isEnabled())
                continue;
            // The crystal's own Randomize Atoms opens no dialog (it uses the
            // values last accepted in the slabs' dialog) and moves every atom
            // of the shown block into a new cell: left out to keep the walk short.
            if (qobject_cast<TCrystalWindow*>(window.data()) && action->objectName() == "actionRandomize_Atoms")
                continue;
            // A command a window of the same family offered already is
            // walked there (every crystal window shares the crystal's).
            // Every window hands the application's commands on to the same
            // code: walked once, from the first window.
            const QString family = isApplicationCommand(action)                      ? QStringLiteral("application")
                                   : qobject_cast<TCrystalWindow*>(window.data()) ? QStringLiteral("crystal")
                                                                                  : classOf(window.data());
            const QString name = key + "@" + family;
            if (!fresh && walkedActions.count(name))
                continue;
            walkedActions.insert(name);
            // Every run of the command (one a value the dialog took) meets a
            // fresh window too.
            auto runs = std::make_shared<int>(0);
            auto current = std::make_shared<QPointer<TWindow>>(window);
            walkAction(kind + QStringLiteral(" > ") + path, [this, runs, current, key, &fresh] {
                if (fresh && (*runs)++ > 0) {
                    *current = fresh();
                    starts.insert(current->data());
                }
                TWindow* window = *current;
                QAction* action = window ? actionByKey(window, key).action.data() : nullptr;
                if (!action)
                    return;
                gCurrentWindow = window;
                triggerAsItsMenuDoes(action);
            });
            // A command that chose a tool (a line trace of an image, say):
            // the tool drawn with over the window's view.
            if (currentTool() != kPointerTool) {
                if (*current)
                    walkDrag(kind + QStringLiteral(" > ") + path, *current);
                setCurrentTool(kPointerTool);
            }
            if (!fresh || !*current)
                continue;
            for (const auto& [laterPath, later] : actionsOf(*current)) {
                if (!later || later->objectName().isEmpty() || enabledAtStart.count(later->objectName())
                    || !enabledLater.insert(later->objectName()).second)
                    continue;
                QPointer<TWindow> on = *current;
                QPointer<QAction> guarded = later;
                walkAction(kind + QStringLiteral(" > ") + laterPath + QStringLiteral(" (after ") + path
                               + QStringLiteral(")"),
                           [on, guarded] {
                               if (!on || !guarded || !guarded->isEnabled())
                                   return;
                               gCurrentWindow = on;
                               triggerAsItsMenuDoes(guarded);
                           });
            }
        }
    }

    // Windows opened on the way whose kind has not been walked yet, one of
    // each kind; the walk takes them over.
    std::vector<std::pair<QString, QPointer<TWindow>>> discovered;
    std::set<QString> kindsSeen;
    std::set<QString> walkedActions;
    std::set<QString> enabledLater;
    std::set<QObject*> starts; // the fresh windows the walk opened itself
    std::vector<Finding> findings;
    QStringList dialogsFound; // "where: title [class]: field, field"
    QStringList filesOpened;  // "where [file]", each command given a file
    WalkUi ui;
    ModalGuard guard;

    // Every tool of the palette chosen (what choosing asks, the element of
    // the add-atom tool, say), then clicked at points over the window's view,
    // with and without Alt (the atom information dialog, say). On a fresh
    // window when there is one: the tools move, add and delete atoms.
    void walkTools(TWindow* first, const QString& kind, const std::function<TWindow*()>& fresh = {})
    {
        if (!gToolWindow)
            return;
        QPointer<TWindow> window(fresh ? fresh() : first);
        if (fresh)
            starts.insert(window.data());
        const bool accepting = std::exchange(acceptOpenings, false);
        for (QToolButton* button : gToolWindow->findChildren<QToolButton*>()) {
            if (!window)
                break;
            if (!button->isVisibleTo(gToolWindow) || !button->isEnabled())
                continue;
            const QString tool = button->toolTip().isEmpty() ? button->objectName() : plainText(button->toolTip());
            QPointer<QToolButton> guarded(button);
            walkAction(kind + QStringLiteral(" > tool ") + tool, [guarded] {
                if (guarded)
                    guarded->click();
            });
            const int chosen = currentTool();
            QPointer<QWidget> view = window ? window->centralWidget() : nullptr;
            if (!view)
                continue;
            // A plain click in the middle, Alt-clicks over the view.
            std::vector<std::pair<QPoint, Qt::KeyboardModifiers>> clicks = {
                {QPoint(view->width() / 2, view->height() / 2), Qt::NoModifier}};
            constexpr int kSteps = 3;
            for (int i = 1; i <= kSteps; ++i)
                for (int j = 1; j <= kSteps; ++j)
                    clicks.emplace_back(QPoint(view->width() * i / (kSteps + 1), view->height() * j / (kSteps + 1)),
                                        Qt::AltModifier);
            for (const auto& click : clicks) {
                const QPoint at = click.first;
                const Qt::KeyboardModifiers modifiers = click.second;
                walkAction(kind + QStringLiteral(" > %1 %2click at %3, %4")
                                      .arg(tool, modifiers.testFlag(Qt::AltModifier) ? QStringLiteral("Alt-") : QString())
                                      .arg(at.x())
                                      .arg(at.y()),
                           [view, at, modifiers] {
                               sendClicks(view, at, modifiers, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease});
                           });
            }
            // A click with a selection tool ends its use: chosen again.
            setCurrentTool(chosen);
            walkDrag(kind + QStringLiteral(" > ") + tool, window);
        }
        setCurrentTool(kPointerTool);
        walkEnabledByTools(window, kind);
        acceptOpenings = accepting;
    }

private:
    // Commands that end the walk's own windows or the program, or empty a
    // document (select everything, then delete or cut it): none opens a
    // dialog, and the dialogs after them would meet an empty document.
    static bool skipped(const QAction* action)
    {
        static const QStringList names = {"actionClose",           "actionExit",   "actionQuit",
                                          "actionPrint",           "actionPageSetup",
                                          "actionHide_All_Windows", "actionShow_All_Windows",
                                          "actionSelect_All",      "actionDelete", "actionCut"};
        return names.contains(action->objectName()) || action->text().contains(QLatin1String("Close"))
               || action->text().contains(QLatin1String("Quit"));
    }

    std::vector<std::pair<QString, QPointer<QAction>>> actionsOf(TWindow* window)
    {
        std::vector<std::pair<QString, QPointer<QAction>>> actions;
        // The Windows menu's entry for each open window only raises that
        // window; with a fresh window for every command walked the list runs
        // to hundreds of entries, each opening no dialog.
        // Every menu holds its own copy of an entry, under the entry's name.
        std::set<QString> windowEntries;
        for (int i = 0; i < gWindowList.count; ++i)
            if (auto* w = qobject_cast<TWindow*>(gWindowList.at(i)); w && w->windowsMenuAction)
                windowEntries.insert(w->windowsMenuAction->objectName());
        const auto isWindowEntry = [&](const QAction* action) { return windowEntries.count(action->objectName()) > 0; };
        if (window)
            for (QAction* top : window->menuBar()->actions())
                if (QMenu* menu = top->menu())
                    collect(menu, menu->title(), actions, isWindowEntry);
        return actions;
    }

    struct KeyedAction {
        QString key;
        QString path;
        QPointer<QAction> action;
    };

    // The window's commands, each under a name that stays while menus
    // grow: its object name, an Open Recent entry's file (its number moves
    // as files open), else its menu path; a repeated name is counted.
    std::vector<KeyedAction> keyedActions(TWindow* window)
    {
        std::vector<KeyedAction> keyed;
        std::map<QString, int> seen;
        for (const auto& [path, action] : actionsOf(window)) {
            if (!action)
                continue;
            QString key = isRecentFileEntry(action)          ? QStringLiteral("recent:") + action->data().toString()
                          : action->objectName().isEmpty() ? path
                                                            : action->objectName();
            if (const int n = seen[key]++; n > 0)
                key += QStringLiteral("#%1").arg(n);
            keyed.push_back({key, path, action});
        }
        return keyed;
    }

    KeyedAction actionByKey(TWindow* window, const QString& key)
    {
        for (const KeyedAction& entry : keyedActions(window))
            if (entry.key == key)
                return entry;
        return {};
    }

    // Commands every window hands on to the same code: the application's,
    // and the recent entries, which the application opens.
    static bool isApplicationCommand(const QAction* action)
    {
        for (const ApplicationCommandLink& link : applicationCommandLinks())
            if (action->objectName() == QLatin1String(link.action))
                return true;
        return isRecentFileEntry(action);
    }

    void collect(QMenu* menu, const QString& path, std::vector<std::pair<QString, QPointer<QAction>>>& out,
                 const std::function<bool(const QAction*)>& isWindowEntry)
    {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
                continue;
            const QString here = path + QStringLiteral(" > ") + plainText(action->text());
            if (QMenu* sub = action->menu()) {
                // The recent entries reopen files the walk opens through
                // File > Open and File > Open Image, with every dialog they
                // bring; walked again they only open more windows.
                collect(sub, here, out, isWindowEntry);
                continue;
            }
            if (!skipped(action) && !isWindowEntry(action))
                out.emplace_back(here, action);
        }
    }

    // The command run again and again until every case of the dialog or
    // prompt it opens is tried. With a file to open or a folder to save in,
    // every run is given it at its first choice of a file.
    void walkAction(const QString& where, const std::function<void()>& trigger,
                    const std::optional<QString>& openAnswer = {}, const std::optional<QString>& saveFolder = {})
    {
        if (qEnvironmentVariableIsSet("QUARVEX_WALK_TRACE"))
            std::fprintf(stderr, "walk: %.1f s %s\n", clock.elapsed() / 1000.0, qPrintable(where));
        const QStringList outerOpen = std::exchange(ui.openAsked, {});
        const QStringList outerSave = std::exchange(ui.saveAsked, {});
        currentWhere = where;
        cursor = 0;
        for (int round = 0; round < 200; ++round) {
            ui.openAnswer = openAnswer;
            ui.saveFolder = saveFolder;
            runOpened = false;
            acceptedCase = -1;
            promptAnswered = -1;
            const Snapshot before = snapshot();
            std::set<QWidget*> topsBefore;
            for (QWidget* w : QApplication::topLevelWidgets())
                topsBefore.insert(w);
            const qint64 started = clock.elapsed();
            trigger();
            // Windows a command opens once the event loop comes round.
            QCoreApplication::sendPostedEvents();
            if (qEnvironmentVariableIsSet("QUARVEX_WALK_TRACE") && clock.elapsed() - started > 1000)
                std::fprintf(stderr, "walk: round %d (case %d) took %.1f s\n", round, acceptedCase,
                             (clock.elapsed() - started) / 1000.0);
            // A prompt answered last with no refusal after it took the value.
            if (promptAnswered >= 0) {
                const int typedIndex = promptAnswered % int(kTyped.size());
                if (ui.messages.size() > messagesBefore)
                    noteRefusal(promptTitle, promptLabel, kTyped[typedIndex], ui.messages.mid(messagesBefore),
                                {promptLabel});
                else
                    noteTaken(promptTitle, promptLabel, kTyped[typedIndex], before);
            } else if (acceptedCase >= 0) {
                noteTaken(dialogTitle, fieldLabel, kTyped[acceptedCase % int(kTyped.size())], before, acceptedSpin,
                          acceptedPlaceholder);
            }
            // Dialogs and the program's main windows that are no document
            // window (the HDF5 inspector) stay open beside the windows.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                const bool besides = (dialog && !dialog->isModal())
                                     || (qobject_cast<QMainWindow*>(w) && !qobject_cast<TWindow*>(w));
                if (besides && !topsBefore.count(w) && w->isVisible())
                    modeless.emplace_back(where, w);
            }
            keepNewWindows(before);
            if (!runOpened || cursor >= caseCount)
                break;
        }
        ui.openAnswer.reset();
        ui.saveFolder.reset();
        // Dialogs that stay open beside the windows: their fields, then every
        // button of theirs as a command of its own.
        std::vector<std::pair<QString, QPointer<QWidget>>> opened;
        opened.swap(modeless);
        for (auto& [from, dialog] : opened)
            if (dialog)
                probeModeless(from, dialog);
        const QStringList openAsked = std::exchange(ui.openAsked, outerOpen);
        const QStringList saveAsked = std::exchange(ui.saveAsked, outerSave);
        if (!openAnswer && !saveFolder)
            answerFiles(where, trigger, openAsked, saveAsked);
    }

    // A command that asked for a file, run once more with each of the
    // walk's files its filter admits; one that asked where to save, once
    // more with the walk's folder (the dialog that follows the choice is
    // cancelled after its cases: a movie is not recorded).
    void answerFiles(const QString& where, const std::function<void()>& trigger, const QStringList& openAsked,
                     const QStringList& saveAsked)
    {
        if (!openAsked.isEmpty()) {
            const QString first = openAsked.first().section(QStringLiteral(";;"), 0, 0);
            QStringList suffixes;
            for (auto m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).globalMatch(first); m.hasNext();)
                suffixes << m.next().captured(1).toLower();
            for (const QString& file : filesToOpen) {
                if (!suffixes.contains(QFileInfo(file).suffix().toLower()))
                    continue;
                const QString here = where + QStringLiteral(" [") + QFileInfo(file).fileName() + QStringLiteral("]");
                filesOpened << here;
                walkAction(here, trigger, file);
            }
        }
        if (!saveAsked.isEmpty()) {
            const bool accepting = std::exchange(acceptOpenings, false);
            walkAction(where + QStringLiteral(" [saved]"), trigger, std::nullopt, files.filePath(QStringLiteral("saved")));
            acceptOpenings = accepting;
        }
    }

    // Where the walk stands in one command, kept while a dialog's own
    // buttons are walked as commands of their own.
    struct State {
        QString where;
        int cursor, caseCount;
        bool runOpened, inDialog, acceptOpenings;
        int acceptedCase;
        bool acceptedSpin, acceptedPlaceholder;
        QString dialogTitle, fieldLabel;
        int promptAnswered;
        qsizetype messagesBefore;
        QString promptTitle, promptLabel, promptOriginal;
    };
    State state() const
    {
        return {currentWhere, cursor,      caseCount,   runOpened,    inDialog,     acceptOpenings,
                acceptedCase, acceptedSpin, acceptedPlaceholder, dialogTitle, fieldLabel, promptAnswered,
                messagesBefore, promptTitle, promptLabel, promptOriginal};
    }
    void restore(const State& s)
    {
        currentWhere = s.where;
        cursor = s.cursor;
        caseCount = s.caseCount;
        runOpened = s.runOpened;
        inDialog = s.inDialog;
        acceptOpenings = s.acceptOpenings;
        acceptedCase = s.acceptedCase;
        acceptedSpin = s.acceptedSpin;
        acceptedPlaceholder = s.acceptedPlaceholder;
        dialogTitle = s.dialogTitle;
        fieldLabel = s.fieldLabel;
        promptAnswered = s.promptAnswered;
        messagesBefore = s.messagesBefore;
        promptTitle = s.promptTitle;
        promptLabel = s.promptLabel;
        promptOriginal = s.promptOriginal;
    }

    // Every push button of a modal dialog but its OK and Cancel, as a command
    // of its own: the dialogs they open are walked (and cancelled at the end,
    // so that the dialog below goes on as it was).
    void walkButtons(QDialog* dialog, const QString& title, QAbstractButton* ok)
    {
        if (nesting >= 2)
            return;
        const State saved = state();
        ++nesting;
        QPointer<QDialog> guarded(dialog);
        std::vector<QPointer<QPushButton>> buttons;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button == ok || !button->isVisibleTo(dialog) || !button->isEnabled()
                || qobject_cast<QDialogButtonBox*>(button->parentWidget()) || button->inherits("TColorButton"))
                continue;
            buttons.emplace_back(button);
        }
        for (const QPointer<QPushButton>& button : buttons) {
            if (!guarded || !guarded->isVisible())
                break;
            if (!button || !button->isVisibleTo(guarded) || !button->isEnabled())
                continue;
            inDialog = false;
            acceptOpenings = false;
            walkAction(saved.where + QStringLiteral(" > ") + title + QStringLiteral(" > ")
                           + plainText(button->text()),
                       [button] {
                           if (button)
                               button->click();
                       });
        }
        --nesting;
        restore(saved);
    }

    // Double-clicks over the window's view, as a user opens what lies under
    // the mouse (an atom's properties, say).
    void walkClicks(TWindow* window, const QString& kind)
    {
        QPointer<QWidget> view = window ? window->centralWidget() : nullptr;
        if (!view)
            return;
        constexpr int kSteps = 5;
        for (int i = 1; i <= kSteps; ++i)
            for (int j = 1; j <= kSteps; ++j) {
                if (!view)
                    return;
                const QPoint at(view->width() * i / (kSteps + 1), view->height() * j / (kSteps + 1));
                walkAction(kind + QStringLiteral(" > double-click at %1, %2").arg(at.x()).arg(at.y()), [view, at] {
                    sendClicks(view, at, Qt::NoModifier,
                               {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                QEvent::MouseButtonRelease});
                });
            }
        // A right click in the middle: what opens beside the window (a
        // graph's style, say); a context menu closes unused.
        walkAction(kind + QStringLiteral(" > right-click"),
                   [view] {
                       if (view)
                           sendContextMenu(view, QPoint(view->width() / 2, view->height() / 2));
                   });
    }

    // The commands of the window's menus that what the tools made enabled
    // (a cut of the atoms in a 3-D selection), walked on the window, with
    // the entry after the first of each of the window's own lists chosen
    // (a layer of a slab rather than all of them).
    void walkEnabledByTools(TWindow* window, const QString& kind)
    {
        if (!window)
            return;
        for (QComboBox* box : window->findChildren<QComboBox*>())
            if (box->isVisibleTo(window) && box->isEnabled() && !box->isEditable() && box->count() > 1
                && box->currentIndex() == 0)
                box->setCurrentIndex(1);
        for (const auto& [path, action] : actionsOf(window)) {
            if (!action || action->objectName().isEmpty()
                || (qobject_cast<TCrystalWindow*>(window) && action->objectName() == "actionRandomize_Atoms"))
                continue;
            const QString family = isApplicationCommand(action) ? QStringLiteral("application")
                                   : qobject_cast<TCrystalWindow*>(window)         ? QStringLiteral("crystal")
                                                                                   : classOf(window);
            if (!walkedActions.insert(action->objectName() + "@" + family).second
                || enabledLater.count(action->objectName()))
                continue;
            QPointer<TWindow> on = window;
            QPointer<QAction> guarded = action;
            walkAction(kind + QStringLiteral(" > ") + path + QStringLiteral(" (after the tools)"), [on, guarded] {
                if (!on || !guarded || !guarded->isEnabled())
                    return;
                gCurrentWindow = on;
                triggerAsItsMenuDoes(guarded);
            });
        }
    }

    // A drag across the middle of the window's view with the current tool,
    // as the user draws with it (a line trace, a 3-D selection); what the
    // right-click menu over the drawn thing offers beyond the menu there
    // before is walked entry by entry (a tag group of the selected atoms).
    void walkDrag(const QString& where, TWindow* window)
    {
        const QPointer<QWidget> view = window ? window->centralWidget() : nullptr;
        if (!view)
            return;
        const QPoint from(view->width() / 3, view->height() / 3), to(view->width() * 2 / 3, view->height() * 2 / 3);
        const QPoint middle = (from + to) / 2;
        const QStringList before = menuEntries(view, middle);
        const int tool = currentTool();
        walkAction(where + QStringLiteral(" drag"), [view, from, to, tool] {
            setCurrentTool(tool);
            sendDrag(view, from, to);
        });
        if (view && menuEntries(view, middle) != before)
            walkMenu(where + QStringLiteral(" drag > right-click"), view, middle);
    }

    // The entries of the context menu a right-click at the point opens
    // ("~" ends a disabled one, "*" a checked one), the entry `choose`
    // chosen; empty without a menu.
    QStringList menuEntries(const QPointer<QWidget>& view, const QPoint& at, const QString& choose = QString())
    {
        if (!view)
            return {};
        guard.readingMenus = true;
        const std::vector<QStringList> menus = collectMenus([&] { sendContextMenu(view, at); }, choose, true);
        guard.readingMenus = false;
        return menus.empty() ? QStringList() : menus.front();
    }

    // Every enabled entry of the context menu at the point as a command of
    // its own, in the menu's order; an entry another enables (a tag group
    // once atoms are selected) is walked after it. A toggle is put back once
    // walked, so that the entries after it meet what was drawn as it was.
    // Entries that empty the document are left out, as in the menus.
    void walkMenu(const QString& where, const QPointer<QWidget>& view, const QPoint& at)
    {
        std::set<QString> walked;
        // The entry after which another first showed enabled: run again
        // before it when a run of it (a dialog's value taken) disabled it.
        std::map<QString, QString> enabledBy;
        const auto enabled = [](const QStringList& entries, const QString& entry) {
            return entries.contains(entry) || entries.contains(entry + QLatin1Char('*'));
        };
        const QStringList atStart = menuEntries(view, at);
        for (int step = 0; step < 40 && view; ++step) {
            const QStringList entries = menuEntries(view, at);
            QString next;
            bool wasChecked = false;
            for (QString entry : entries) {
                if (entry == "-" || entry.endsWith(QLatin1Char('~')))
                    continue;
                const bool checked = entry.endsWith(QLatin1Char('*'));
                if (checked)
                    entry.chop(1);
                if (walked.count(entry) || entry.contains(QLatin1String("Cut"))
                    || entry.contains(QLatin1String("Delete")) || entry.contains(QLatin1String("Close")))
                    continue;
                next = entry;
                wasChecked = checked;
                break;
            }
            if (next.isEmpty())
                return;
            walked.insert(next);
            const QString before = enabledBy.count(next) ? enabledBy[next] : QString();
            walkAction(where + QStringLiteral(" > ") + plainText(next), [this, view, at, next, before, enabled] {
                if (!before.isEmpty() && !enabled(menuEntries(view, at), next))
                    menuEntries(view, at, before);
                menuEntries(view, at, next);
            });
            const QStringList now = menuEntries(view, at);
            for (const QString& entry : now)
                if (!entry.endsWith(QLatin1Char('~')) && !enabled(atStart, QString(entry).remove(QLatin1Char('*')))
                    && !enabledBy.count(QString(entry).remove(QLatin1Char('*'))))
                    enabledBy[QString(entry).remove(QLatin1Char('*'))] = next;
            for (const QString& entry : now)
                if (entry.startsWith(next) && entry.endsWith(QLatin1Char('*')) != wasChecked
                    && entry.size() <= next.size() + 1)
                    menuEntries(view, at, next);
        }
    }

    // A right-click at the view's point, to the widget there.
    static void sendContextMenu(const QPointer<QWidget>& view, const QPoint& at)
    {
        if (!view)
            return;
        QWidget* target = view->childAt(at) ? view->childAt(at) : view.data();
        const QPoint local = target->mapFrom(view, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &event);
    }

    // A press at one point, the mouse moved with the button down in a few
    // steps, and a release at the other.
    static void sendDrag(const QPointer<QWidget>& view, const QPoint& from, const QPoint& to)
    {
        if (!view)
            return;
        QPointer<QWidget> target = view->childAt(from) ? view->childAt(from) : view.data();
        const auto send = [&](QEvent::Type type, const QPoint& at) {
            if (!target)
                return;
            const QPoint local = target->mapFrom(view, at);
            QMouseEvent event(type, QPointF(local), target->mapToGlobal(QPointF(local)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, from);
        constexpr int kSteps = 4;
        for (int i = 1; i <= kSteps; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / kSteps);
        send(QEvent::MouseButtonRelease, to);
    }

    // The mouse events of a click over the view's point, to the widget there.
    static void sendClicks(const QPointer<QWidget>& view, const QPoint& at, Qt::KeyboardModifiers modifiers,
                           std::initializer_list<QEvent::Type> types)
    {
        if (!view)
            return;
        QPointer<QWidget> target = view->childAt(at) ? view->childAt(at) : view.data();
        const QPoint local = target->mapFrom(view, at);
        const QPointF global = target->mapToGlobal(QPointF(local));
        for (const QEvent::Type type : types) {
            if (!target)
                return;
            QMouseEvent event(type, QPointF(local), global, Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
            QApplication::sendEvent(target, &event);
        }
    }

    void keepNewWindows(const Snapshot& before)
    {
        std::vector<TWindow*> fresh;
        for (int i = 0; i < gWindowList.count; ++i)
            if (auto* w = qobject_cast<TWindow*>(gWindowList.at(i)); w && !before.atoms.count(w) && !starts.count(w))
                fresh.push_back(w);
        for (TWindow* w : fresh) {
            const QString kind = classOf(w);
            if (qEnvironmentVariableIsSet("QUARVEX_WALK_TRACE"))
                std::fprintf(stderr, "walk: opened %s (%s)\n", qPrintable(kind), qPrintable(w->windowTitle()));
            if (kindsSeen.insert(kind).second)
                discovered.emplace_back(kind + QStringLiteral(" (") + w->windowTitle() + QStringLiteral(")"), w);
            else
                delete w;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void listDialog(const QString& title, const std::vector<Field>& fields)
    {
        QStringList labels;
        for (const Field& f : fields)
            labels << f.label + QStringLiteral(" [") + f.widget->objectName() + QStringLiteral("]");
        const QString line = currentWhere + QStringLiteral(": ") + title + QStringLiteral(": ")
                             + (labels.isEmpty() ? QStringLiteral("(no number field)") : labels.join(", "));
        if (!dialogsFound.contains(line))
            dialogsFound << line;
    }

    void noteRefusal(const QString& title, const QString& field, const QString& typed, const QStringList& shownMessages,
                     const QStringList& texts)
    {
        bool named = false;
        for (const QString& m : shownMessages)
            named = named || namesAField(m, texts);
        findings.push_back({currentWhere + QStringLiteral(": ") + title, field, typed,
                            QStringLiteral("refused: ") + shownMessages.join(" | "), !named});
    }

    // A spin box takes no text that is not a number of its range: what it
    // holds is harmless when the documents stay sound.
    void noteTaken(const QString& title, const QString& field, const QString& typed, const Snapshot& before,
                   bool spinBox = false, bool placeholder = false)
    {
        const QStringList problems = harm(before);
        QString what = spinBox       ? QStringLiteral("kept its own number")
                       : placeholder ? QStringLiteral("taken as the number its placeholder shows")
                                     : QStringLiteral("taken");
        bool fault = false;
        if (mustBeRefused(typed) && !spinBox && !placeholder) {
            what += QStringLiteral(" without a word");
            fault = true;
        }
        if (!problems.isEmpty()) {
            what += QStringLiteral(", harm: ") + problems.join("; ");
            fault = true;
        }
        findings.push_back({currentWhere + QStringLiteral(": ") + title, field, typed, what, fault});
    }

    int probeDialog(QDialog* dialog)
    {
        guard.ours.insert(dialog);
        struct Leave {
            ModalGuard& g;
            QDialog* d;
            ~Leave() { g.ours.erase(d); }
        } leave{guard, dialog};
        // One dialog a run: nested ones and those after it are cancelled.
        if (inDialog || runOpened)
            return 0;
        runOpened = true;
        inDialog = true;
        const QString title = dialog->windowTitle() + QStringLiteral(" [") + dialog->metaObject()->className()
                              + QStringLiteral("]");
        QAbstractButton* ok = acceptButton(dialog);
        // The dialogs its own buttons open (the basis atoms of a crystal's
        // data, say), walked once, as it first opens.
        if (cursor == 0)
            walkButtons(dialog, title, ok);
        const std::vector<Field> fields = numberFields(dialog);
        listDialog(title, fields);
        caseCount = int(fields.size() * kTyped.size());
        const QStringList texts = visibleTexts(dialog);
        for (; cursor < caseCount && ok; ++cursor) {
            const Field& f = fields[size_t(cursor / kTyped.size())];
            const QString typed = kTyped[cursor % kTyped.size()];
            if (!f.widget)
                continue;
            if (f.toggle)
                f.toggle->click();
            const QString original = fieldText(f.widget);
            const qsizetype before = ui.messages.size();
            const qsizetype questionsBefore = ui.questions.size();
            typeIntoField(f.widget, typed);
            leaveField(f.widget);
            ok->click();
            if (dialog->result() == QDialog::Accepted || !dialog->isVisible()) {
                acceptedCase = cursor++;
                dialogTitle = title;
                fieldLabel = f.label;
                acceptedSpin = qobject_cast<QAbstractSpinBox*>(f.widget.data()) != nullptr;
                acceptedPlaceholder = showsItsDefault(f.widget, typed);
                inDialog = false;
                return dialog->result();
            }
            QStringList shownMessages = ui.messages.mid(before);
            // A question the user declined (a deep interface told before it
            // is built, say) leaves the dialog open for another value.
            if (shownMessages.isEmpty() && ui.questions.size() > questionsBefore)
                findings.push_back({currentWhere + QStringLiteral(": ") + title, f.label, typed,
                                    QStringLiteral("asked, declined: ") + ui.questions.mid(questionsBefore).join(" | "),
                                    false});
            else if (shownMessages.isEmpty())
                findings.push_back({currentWhere + QStringLiteral(": ") + title, f.label, typed,
                                    QStringLiteral("OK did nothing, no word"), true});
            else
                noteRefusal(title, f.label, typed, shownMessages, texts);
            typeIntoField(f.widget, original);
            if (f.untoggle)
                f.untoggle->click();
        }
        cursor = caseCount;
        inDialog = false;
        // On a fresh window, the values the dialog opened with: the command
        // goes on and opens what it opens (windows the walk goes on to).
        // Elsewhere Cancel, so that a document edited command after command
        // does not grow past what the machine holds.
        if (ok && acceptOpenings)
            ok->click();
        if (dialog->result() != QDialog::Accepted)
            dialog->reject();
        return dialog->result();
    }

    std::optional<QString> probePrompt(const QString& label, const QString& text)
    {
        if (inDialog || !isNumberText(text))
            return std::nullopt;
        if (promptAnswered >= 0) {
            // Asked again: the last answer was refused.
            noteRefusal(promptTitle, promptLabel, kTyped[promptAnswered % kTyped.size()],
                        ui.messages.mid(messagesBefore), {promptLabel});
            promptAnswered = -1;
        } else if (runOpened) {
            return std::nullopt;
        } else {
            runOpened = true;
            promptTitle = QStringLiteral("prompt");
            promptLabel = plainText(label);
            listDialog(QStringLiteral("prompt \"") + promptLabel + QStringLiteral("\""), {});
            caseCount = int(kTyped.size());
            if (cursor == 0)
                promptOriginal = text;
        }
        if (cursor >= caseCount) {
            // Every case tried: the value it offered, so the command goes on.
            return acceptOpenings ? std::optional<QString>(promptOriginal) : std::nullopt;
        }
        promptAnswered = cursor++;
        messagesBefore = ui.messages.size();
        return kTyped[promptAnswered % kTyped.size()];
    }

    void probeModeless(const QString& from, QWidget* dialog)
    {
        currentWhere = from;
        const QString title = dialog->windowTitle() + QStringLiteral(" [") + dialog->metaObject()->className()
                              + QStringLiteral("] (modeless)");
        probeModelessFields(title, dialog);
        // What its lists and trees show, each item clicked as the user picks
        // one (a data set of the HDF5 inspector, say), with the fields it opens.
        QPointer<QWidget> guarded(dialog);
        for (QAbstractItemView* found : dialog->findChildren<QAbstractItemView*>()) {
            const QPointer<QAbstractItemView> view(found);
            if (!guarded || !view || !view->isVisibleTo(dialog) || !view->model())
                continue;
            std::vector<QPersistentModelIndex> items;
            std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
                for (int row = 0; row < view->model()->rowCount(parent) && items.size() < 40; ++row) {
                    const QModelIndex index = view->model()->index(row, 0, parent);
                    items.emplace_back(index);
                    collect(index);
                }
            };
            collect(QModelIndex());
            for (const QPersistentModelIndex& item : items) {
                if (!guarded || !view || !item.isValid())
                    break;
                view->setCurrentIndex(item);
                emit view->clicked(item);
                QCoreApplication::processEvents();
                if (guarded)
                    probeModelessFields(title + QStringLiteral(" > ") + item.data().toString(), guarded);
            }
        }
        if (!guarded)
            return;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (!guarded)
                break;
            if (button == acceptButton(dialog) || !button->isVisibleTo(dialog) || !button->isEnabled())
                continue;
            walkAction(from + QStringLiteral(" > ") + title + QStringLiteral(" > ") + plainText(button->text()),
                       [button = QPointer<QPushButton>(button)] {
                           if (button)
                               button->click();
                       });
        }
        // A window keeps its own dialogs (and deletes them itself).
        if (guarded && guarded->parent())
            guarded->hide();
        else
            delete guarded.data();
    }

    void probeModelessFields(const QString& title, QWidget* dialog)
    {
        const std::vector<Field> fields = numberFields(dialog);
        listDialog(title, fields);
        QAbstractButton* ok = acceptButton(dialog);
        const QStringList texts = visibleTexts(dialog);
        QPointer<QWidget> guarded(dialog);
        // Without a button to take the values (a graph's style), a field's
        // value is taken as the user leaves it.
        for (const Field& f : fields) {
            for (const QString& typed : kTyped) {
                if (!guarded || !f.widget)
                    break;
                if (f.toggle)
                    f.toggle->click();
                const QString original = fieldText(f.widget);
                const Snapshot before = snapshot();
                const qsizetype shownBefore = ui.messages.size();
                typeIntoField(f.widget, typed);
                leaveField(f.widget);
                if (ok)
                    ok->click();
                // What the dialog checks once the event loop comes round.
                QCoreApplication::processEvents();
                if (ui.messages.size() > shownBefore)
                    noteRefusal(title, f.label, typed, ui.messages.mid(shownBefore), texts);
                else
                    noteTaken(title, f.label, typed, before, qobject_cast<QAbstractSpinBox*>(f.widget.data()),
                              showsItsDefault(f.widget, typed));
                keepNewWindows(before);
                if (!f.widget)
                    break;
                typeIntoField(f.widget, original);
                if (!ok)
                    leaveField(f.widget);
                if (f.untoggle)
                    f.untoggle->click();
            }
        }
    }

    UserInteraction* previous = nullptr;
    QElapsedTimer clock;
    int nesting = 0;
    std::vector<std::pair<QString, QPointer<QWidget>>> modeless;
    QTemporaryDir files; // the files offered to open, and the folder saves go to
    QStringList filesToOpen;
    QString currentWhere;
    int cursor = 0;
    int caseCount = 0;
    bool runOpened = false;
    bool inDialog = false;
    bool acceptOpenings = false;
    int acceptedCase = -1;
    bool acceptedSpin = false;
    bool acceptedPlaceholder = false;
    QString dialogTitle, fieldLabel;
    int promptAnswered = -1;
    qsizetype messagesBefore = 0;
    QString promptTitle, promptLabel, promptOriginal;
};

class NumberFieldsWalkTest : public DocumentWindowTest
{
protected:
    static void SetUpTestSuite() { loadCovalentRadii(); }
    void TearDown() override
    {
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) || (w->isWindow() && !qobject_cast<TWindow*>(w) && w->isVisible()))
                left << w;
        DocumentWindowTest::TearDown();
        for (const QPointer<QWidget>& w : left)
            if (w && w != palette.get())
                delete w.data();
    }
};

TEST_F(NumberFieldsWalkTest, EveryNumberFieldOfEveryDialogRefusesOrTakesAHarmlessValue)
{
    // What a build may allocate is judged against a fixed figure, not the
    // memory this machine has free: a value that asks for millions of atoms
    // must be told the same way everywhere.
    const ScopedMemoryFigures memory(qint64(8) << 30);
    NumberFieldsWalk walk;
    TCrystalWindow* start = openCrystalWindow(wurtzite().release());
    ASSERT_NE(start, nullptr);
    walk.kindsSeen.insert(classOf(start));
    // Each command on a window of its own; the one before stays (the
    // windows its commands opened go with it).
    const auto freshCrystal = [] { return static_cast<TWindow*>(openCrystalWindow(wurtzite().release())); };
    walk.walkWindow(start, QStringLiteral("crystal (ZnO)"), freshCrystal);
    walk.walkTools(start, QStringLiteral("crystal (ZnO)"), freshCrystal);
    for (size_t i = 0; i < walk.discovered.size(); ++i) {
        const auto [kind, window] = walk.discovered[i];
        if (qEnvironmentVariableIsSet("QUARVEX_WALK_TRACE"))
            std::fprintf(stderr, "walk: found %s %s\n", qPrintable(kind), window ? "" : "(gone)");
        if (window)
            walk.walkWindow(window, kind);
        if (window)
            walk.walkTools(window, kind);
    }

    std::printf("Dialogs and number fields found (%d):\n", int(walk.dialogsFound.size()));
    for (const QString& line : walk.dialogsFound)
        std::printf("  %s\n", qPrintable(line));
    std::printf("Commands given a file to open (%d):\n", int(walk.filesOpened.size()));
    for (const QString& line : walk.filesOpened)
        std::printf("  %s\n", qPrintable(line));
    std::printf("Number prompts bounded by their widget:\n");
    for (const QString& line : QSet<QString>(walk.ui.boundedPrompts.begin(), walk.ui.boundedPrompts.end()))
        std::printf("  %s\n", qPrintable(line));
    std::printf("Modal windows that bypass the user-interaction layer: %s\n", qPrintable(walk.guard.stray.join("; ")));
    int faults = 0;
    for (const Finding& f : walk.findings) {
        std::printf("%s %s | %s | %s | %s\n", f.fault ? "FAULT" : "ok   ", qPrintable(f.dialog), qPrintable(f.field),
                    qPrintable(shown(f.typed)), qPrintable(f.what));
        faults += f.fault;
    }
    EXPECT_EQ(faults, 0);
    // The walk reached the dialogs the careless user met.
    const QString all = walk.dialogsFound.join("\n");
    for (const char* dialog : {"TRandomizeDialog", "TCreateNewCrossSectionDialog", "TCreateNewInterfaceDialog",
                               "TEditInterfaceDialog", "TInterfaceOptionsDialog", "TSphericalSymmetryShapeDialog",
                               "TBasisAtomsDialog", "TKCBEDPatternOptionsDialog", "TMatrixPrecipitateDialog",
                               "TEditPlaneDialog", "TCreateNewImageDialog", "TImportRawImageDialog",
                               "TOpenMRCFileDialog", "THDFFileInspectorWindow",
                               "TChooseFromMultipleCIFStructuresDialog", "TCreateMovieDialog",
                               "TPeriodicTableDialog", "TAtomInfoDialog", "TGroupDialog", "TGraphOptionsWindow"})
        EXPECT_TRUE(all.contains(QLatin1String(dialog))) << dialog;
    // The dialog classes of the program's source that no menu, button or
    // double-click reached (opened after a file is chosen, by a tool, or
    // never): their own tests judge them.
    QStringList unreached;
    QDirIterator sources(QStringLiteral(QUARVEX_TEST_SOURCE_DIR "/../../../src/ui"), {QStringLiteral("*.h")},
                         QDir::Files, QDirIterator::Subdirectories);
    const QRegularExpression declared(QStringLiteral("class (\\w+)(?: final)? : public QDialog"));
    while (sources.hasNext()) {
        QFile header(sources.next());
        if (!header.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(header.readAll());
        for (auto m = declared.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (!all.contains(QStringLiteral("[") + name + QStringLiteral("]")))
                unreached << name;
        }
    }
    unreached.sort();
    std::printf("Dialog classes the walk did not reach (%d): %s\n", int(unreached.size()),
                qPrintable(unreached.join(", ")));
    EXPECT_TRUE(walk.guard.stray.isEmpty());
}

} // namespace
