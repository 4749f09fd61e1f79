#include "ui/frame/qt_user_interaction.h"

#include "core/task_progress.h"
#include "core/user_files.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// The progress windows of the jobs under way. No message, question or dialog
// is ever shown under one: while a box is up, every progress window that was
// there when it opened is set aside (hidden, and kept from showing itself),
// since a modal progress window would otherwise stand frozen over the box at
// its last count, taking the clicks meant for it, until the box is answered.
// That includes a window not yet shown: a job that reports for a moment and
// then stops at a refusal has its window appear by its own timer while the
// refusal is up. A job started from inside the box (a table computed when a
// dialog's OK is pressed) shows its window above it.
class ProgressWindow;
class ProgressDialog;
QList<ProgressWindow*>& liveProgressWindows()
{
    static QList<ProgressWindow*> windows;
    return windows;
}

// Sets the progress windows aside while it lives; each shows again at its
// job's next report after the last box over it closed, so a job that goes
// on after a notice still shows how far it has come.
class ProgressWindowsAside
{
public:
    ProgressWindowsAside();
    ~ProgressWindowsAside();
    ProgressWindowsAside(const ProgressWindowsAside&) = delete;
    ProgressWindowsAside& operator=(const ProgressWindowsAside&) = delete;

private:
    QList<QPointer<ProgressDialog>> aside_;
};

// Boxes without a title of their own show the program's name, not an empty
// title bar.
QString boxTitle(const QString& title)
{
    return title.trimmed().isEmpty() ? QStringLiteral("Quarvex") : title;
}

} // namespace

void QtUserInteraction::showMessage(const QString& text, const QString& title, MessageIcon icon)
{
    QMessageBox box;
    box.setWindowTitle(boxTitle(title));
    box.setText(text);
    switch (icon) {
    case kInformationIcon: box.setIcon(QMessageBox::Information); break;
    case kWarningIcon: box.setIcon(QMessageBox::Warning); break;
    case kCriticalIcon: box.setIcon(QMessageBox::Critical); break;
    case kApplicationIcon: {
        const QIcon appIcon = QApplication::windowIcon();
        if (!appIcon.isNull())
            box.setIconPixmap(appIcon.pixmap(64, 64));
        break;
    }
    case kNoIcon: break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    const ProgressWindowsAside aside;
    box.exec();
}

int QtUserInteraction::askQuestion(const QString& text, const QString& title, const QStringList& buttons,
                                   int defaultButton, int escapeButton)
{
    QMessageBox box;
    box.setWindowTitle(boxTitle(title));
    box.setText(text);
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull())
        box.setIconPixmap(appIcon.pixmap(64, 64));
    QList<QPushButton*> made;
    for (const QString& b : buttons)
        made.append(box.addButton(b, QMessageBox::AcceptRole));
    if (defaultButton >= 0 && defaultButton < made.size())
        box.setDefaultButton(made[defaultButton]);
    if (escapeButton >= 0 && escapeButton < made.size())
        box.setEscapeButton(made[escapeButton]);
    const ProgressWindowsAside aside;
    box.exec();
    return made.indexOf(static_cast<QPushButton*>(box.clickedButton()));
}

namespace {

// Runs a file dialog modally, whileShown (when given) once it is shown;
// whether it was accepted.
bool accepted(QFileDialog& dialog, const std::function<void(QFileDialog&)>& whileShown)
{
    if (whileShown)
        QTimer::singleShot(0, &dialog, [&dialog, &whileShown] { whileShown(dialog); });
    const ProgressWindowsAside aside;
    return dialog.exec() == QDialog::Accepted;
}

// The open dialogs. Qt's own file dialog (where the platform offers no
// native one) reads a typed name holding double quotes as a list of quoted
// names, so a file whose name holds quotes could not be opened by typing it:
// `sv/a b "d".at` was refused as "d: File not found". Where the whole text
// of the name field names a file, that file is taken; otherwise the text is
// read as Qt reads it (a list of quoted names chosen in the list, say).
class OpenFileDialog : public QFileDialog
{
public:
    OpenFileDialog(const QString& caption, const QString& dir, const QString& filter, FileMode mode)
        : QFileDialog(nullptr, caption, dir, filter)
    {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(mode);
    }

    QStringList chosenPaths() const { return chosen_.isEmpty() ? selectedFiles() : QStringList{chosen_}; }

    void accept() override
    {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = field ? field->text() : QString();
        if (text.contains(QLatin1Char('"'))) {
            QString typed = text;
            if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
                typed = QDir::homePath() + typed.mid(1);
            const QFileInfo info(directory().absoluteFilePath(typed));
            if (info.isFile()) {
                chosen_ = info.absoluteFilePath();
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString chosen_;
};

} // namespace

std::optional<QStringList> runOpenFileDialog(const QString& caption, const QString& dir, const QString& filter,
                                             bool several, const std::function<void(QFileDialog&)>& whileShown)
{
    OpenFileDialog dialog(caption, dir, filter, several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!accepted(dialog, whileShown))
        return std::nullopt;
    const QStringList chosen = dialog.chosenPaths();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtUserInteraction::getOpenFileName(const QString& caption, const QString& dir,
                                                          const QString& filter)
{
    const std::optional<QStringList> chosen = runOpenFileDialog(caption, dir, filter, false);
    if (!chosen)
        return std::nullopt;
    return chosen->front();
}

std::optional<QStringList> QtUserInteraction::getOpenFileNames(const QString& caption, const QString& dir,
                                                               const QString& filter)
{
    return runOpenFileDialog(caption, dir, filter, true);
}

namespace {

// The save dialog. Qt's own file dialog (where the platform offers no native
// one) reads a name holding double quotes as a list of quoted names and
// hands back another file than the one typed: given `sv/a b "d".at` it went
// into sv, and Save once more gave sv/d. And it greys its Save button,
// without a word, for a name longer than the file system takes. Here the name field's text is the one name typed, and a name
// that cannot be saved is told. A native dialog has a name field of its own
// and hands back the name as typed; it is left as it is. (No Q_OBJECT: Qt
// takes a subclass that declares one for a dialog of its own, never native.)
class SaveFileDialog : public QFileDialog
{
public:
    SaveFileDialog(const QString& caption, const QString& proposed, const QString& filter)
        : QFileDialog(nullptr, caption, QString(), filter)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // The save asks about replacing a file itself, once it has judged the name.
        setOption(QFileDialog::DontConfirmOverwrite);
        // A proposed folder is shown; a proposed file is shown in its folder,
        // its name in the name field.
        if (!proposed.isEmpty()) {
            const QFileInfo info(proposed);
            if (info.isDir()) {
                setDirectory(proposed);
            } else {
                setDirectory(info.absolutePath());
                selectFile(info.fileName());
            }
        }
        watchSaveButton();
    }

    // The file chosen, once accepted.
    QString chosenPath() const { return chosen_.isEmpty() ? selectedFiles().value(0) : chosen_; }

    void accept() override
    {
        QLineEdit* field = nameField();
        if (!field) {
            QFileDialog::accept();
            return;
        }
        const TypedSaveName name = typedSaveName(directory().absolutePath(), field->text());
        switch (name.kind) {
        case TypedSaveName::kNothing: return;
        case TypedSaveName::kFolder:
            setDirectory(name.path);
            field->clear();
            return;
        case TypedSaveName::kRefused:
            userInteraction().showMessage(name.refusal, windowTitle(), UserInteraction::kWarningIcon);
            return;
        case TypedSaveName::kFile:
            chosen_ = name.path;
            QDialog::accept();
            return;
        }
    }

    void setVisible(bool visible) override
    {
        QFileDialog::setVisible(visible);
        // The widgets of a native dialog that failed to show exist only now.
        watchSaveButton();
    }

protected:
    // Save stays enabled for every name typed: accept() says why one cannot
    // be saved.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && watched == saveButton_ && !saveButton_->isEnabled()) {
            if (QLineEdit* field = nameField(); field && !field->text().isEmpty())
                saveButton_->setEnabled(true);
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    void watchSaveButton()
    {
        if (saveButton_)
            return;
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        saveButton_ = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        QLineEdit* field = nameField();
        if (!saveButton_ || !field)
            return;
        saveButton_->installEventFilter(this);
        // Qt's own check of the text runs first and may grey the button.
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!text.isEmpty())
                saveButton_->setEnabled(true);
        });
    }

    QPushButton* saveButton_ = nullptr;
    QString chosen_;
};

} // namespace

std::optional<QString> runSaveFileDialog(const QString& caption, const QString& proposed, const QString& filter,
                                         const std::function<void(QFileDialog&)>& whileShown)
{
    SaveFileDialog dialog(caption, proposed, filter);
    if (!accepted(dialog, whileShown))
        return std::nullopt;
    const QString chosen = dialog.chosenPath();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtUserInteraction::getSaveFileName(const QString& caption, const QString& dir,
                                                          const QString& filter)
{
    return runSaveFileDialog(caption, dir, filter);
}

std::optional<QString> QtUserInteraction::getExistingDirectory(const QString& caption, const QString& dir)
{
    const ProgressWindowsAside aside;
    const QString f = QFileDialog::getExistingDirectory(nullptr, caption, dir);
    if (f.isEmpty())
        return std::nullopt;
    return f;
}

std::optional<QColor> QtUserInteraction::getColor(const QColor& initial, const QString& title)
{
    const ProgressWindowsAside aside;
    const QColor c = QColorDialog::getColor(initial, nullptr, title);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<int> QtUserInteraction::getInteger(const QString& title, const QString& label, int value,
                                                 int minimum, int maximum, int step)
{
    bool ok = false;
    const ProgressWindowsAside aside;
    const int v = QInputDialog::getInt(nullptr, boxTitle(title), label, value, minimum, maximum, step, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> QtUserInteraction::getReal(const QString& title, const QString& label, double value,
                                                 double minimum, double maximum, int decimals)
{
    bool ok = false;
    const ProgressWindowsAside aside;
    const double v = QInputDialog::getDouble(nullptr, boxTitle(title), label, value, minimum, maximum, decimals, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QString> QtUserInteraction::getText(const QString& title, const QString& label,
                                                  const QString& text)
{
    bool ok = false;
    const ProgressWindowsAside aside;
    const QString v = QInputDialog::getText(nullptr, boxTitle(title), label, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<int> QtUserInteraction::getItem(const QString& title, const QString& label,
                                              const QStringList& items, int current)
{
    bool ok = false;
    const ProgressWindowsAside aside;
    const QString v = QInputDialog::getItem(nullptr, boxTitle(title), label, items, current, false, &ok);
    if (!ok)
        return std::nullopt;
    return static_cast<int>(items.indexOf(v));
}

int QtUserInteraction::runDialog(QDialog* dialog)
{
    if (!dialog)
        return 0;
    const ProgressWindowsAside aside;
    return dialog->exec();
}

namespace {

// The dialog of a progress window. It shows itself once the job looks like
// lasting (at its reports, or by its own timer while the event loop runs);
// while a box is up over it, it stays hidden and only notes that it wanted
// to show.
class ProgressDialog final : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;

    void setVisible(bool visible) override
    {
        if (visible && boxesOver > 0) {
            heldBack = true;
            return;
        }
        QProgressDialog::setVisible(visible);
    }

    int boxesOver = 0;     // boxes up that opened while it was there
    bool heldBack = false; // wanted to show while a box was up
};

// A modal progress window that appears only when the job looks like lasting
// longer than half a second; Cancel stops the job at its next report.
class ProgressWindow final : public ProgressView
{
public:
    ProgressWindow(const QString& label, qint64 total)
        : dialog_(label, QObject::tr("Cancel"), 0, kSteps), total_(std::max<qint64>(total, 1))
    {
        dialog_.setWindowTitle(QStringLiteral("Quarvex"));
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(500);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
        liveProgressWindows().append(this);
    }
    ~ProgressWindow() override { liveProgressWindows().removeOne(this); }
    // Hides the window under a box that opens; the dialog, for the box to
    // let go of it when it closes.
    ProgressDialog* setAside()
    {
        ++dialog_.boxesOver;
        if (dialog_.isVisible()) {
            dialog_.hide();
            dialog_.heldBack = true;
        }
        return &dialog_;
    }
    bool update(qint64 done) override
    {
        showAgain();
        // setValue of a modal window also handles the pending events, Cancel
        // among them. The bar never goes back to 0 after the constructor:
        // that would restart the wait before the window shows.
        dialog_.setValue(int(std::clamp<qint64>(done * kSteps / total_, 1, kSteps - 1)));
        return !dialog_.wasCanceled();
    }
    void restart(const QString& label, qint64 total) override
    {
        showAgain();
        dialog_.setLabelText(label);
        total_ = std::max<qint64>(total, 1);
        if (dialog_.isVisible()) {
            dialog_.setValue(1);
            // The new label is drawn now: the step may not report for a while.
            QCoreApplication::processEvents();
        }
    }

private:
    void showAgain()
    {
        if (dialog_.heldBack && dialog_.boxesOver == 0) {
            dialog_.heldBack = false;
            dialog_.show();
        }
    }

    static constexpr int kSteps = 1000;
    ProgressDialog dialog_;
    qint64 total_;
};

ProgressWindowsAside::ProgressWindowsAside()
{
    for (ProgressWindow* window : liveProgressWindows())
        aside_ << window->setAside();
}

ProgressWindowsAside::~ProgressWindowsAside()
{
    for (const QPointer<ProgressDialog>& dialog : aside_)
        if (dialog)
            --dialog->boxesOver;
}

} // namespace

void installQtUserInteraction()
{
    static QtUserInteraction instance;
    setUserInteraction(&instance);
    setProgressViewFactory([](const QString& label, qint64 total) -> std::unique_ptr<ProgressView> {
        return std::make_unique<ProgressWindow>(label, total);
    });
}
