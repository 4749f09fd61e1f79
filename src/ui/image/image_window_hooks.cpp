// The image windows as the views of images, volumes and stacks: opening an
// image or graph window, the menus of complex images and volume sections,
// the property editor, and what a window shows and is titled.

#include "ui/frame/app_state.h"
#include "ui/app/view_hooks.h"
#include "ui/frame/window_list.h"
#include "core/log.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "ui/gl3d/open_3d_windows.h"
#include "model/image/checked_output.h"
#include "ui/image/graph_window.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/mrc_header.h"
#include "model/image/replaced_source.h"
#include "ui/image/image_edit_dialog.h"
#include "model/image/image_stack.h"
#include "model/image/image_views.h"
#include "ui/image/image_window.h"
#include "ui/image/import_raw_image_dialog.h"
#include "ui/image/window_tag.h"
#include "ui/imagefiles/open_mrc_file_dialog.h"
#include "model/imagefiles/reader_questions.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <memory>
#include <optional>

namespace {

// The cast goes sideways from the owner interface to the window class, so a null owner, or an
// owner that is not a window, gives null. Callers below treat null as "no window".
TWindow* documentWindowOf(TObjectOwner* owner)
{
    return dynamic_cast<TWindow*>(owner);
}

// The longest head of a text whose UTF-8 form fits in `bytes` bytes, cut
// between characters.
QString boundedText(const QString& text, int bytes)
{
    QString out = text;
    // The UTF-8 size is measured again after each cut. With a limit of 255, 254 ASCII letters and
    // one emoji take 258 bytes; the emoji is two UTF-16 units, both go at once, and 254 bytes
    // remain. The limit must not be negative, since even an empty text has size 0.
    while (out.toUtf8().size() > bytes)
        out.chop(out.size() > 1 && out.at(out.size() - 1).isLowSurrogate() ? 2 : 1);
    return out;
}

// The window title for an image's window: its tag, " : " and the title, or
// the title alone when the window holds no tag.
QString titleWithTag(const TTaggedWindow& w, const QString& title)
{
    return w.hasWindowTag() ? QString::fromLatin1(w.windowTag) + QStringLiteral(" : ") + title : title;
}

// Holds no state: the kind of window is found by casts on each call, and an image window and a
// graph window keep their image under different members.
class ImageWindowViews final : public ImageViews
{
public:
    void showImage(TImage& image, QWidget* target, const IntRect* rect) override
    {
        // An image that already has a window is pointed to again and raised; the target and
        // rectangle are then ignored.
        if (TWindow* shownIn = documentWindowOf(image.window)) {
            if (auto* w = dynamic_cast<TImageWindow*>(image.window)) {
                w->image = &image;
                w->update();
            } else if (auto* g = dynamic_cast<TGraphWindow*>(image.window)) {
                g->sourceImage = &image;
            }
            shownIn->raise();
            return;
        }
        // With a target, no window is opened or raised here. The target becomes the image's owner
        // only if it is a TObjectOwner.
        if (target) {
            if (auto* owner = dynamic_cast<TObjectOwner*>(target))
                image.setWindow(owner);
            if (image.displayKind == kDisplayImage)
                image.placeInWindow(rect);
            return;
        }
        TWindow* opened = nullptr;
        if (image.displayKind == kDisplayImage) {
            // Placed first, because the new window's rectangle is then read from the image's
            // bounds.
            image.placeInWindow(nullptr);
            IntRect r;
            intRectFromQRect(r, image.bounds);
            opened = new TImageWindow(r, image.name, &image, nullptr);
        } else if (image.displayKind == kDisplayRealCurve || image.displayKind == kDisplayOtherCurve ||
                   image.displayKind == kDisplayComplexCurve) {
            opened = new TGraphWindow(&image, nullptr);
        }
        // A display kind that is neither an image nor one of the three curves opens nothing.
        if (!opened)
            return;
        image.setWindow(opened);
        opened->show();
        addToWindowsMenus(opened);
    }

    QWidget* documentWindow(TObjectOwner* owner) override { return documentWindowOf(owner); }

    bool showComplexImageMenu(TImage& image, QContextMenuEvent* event) override
    {
        // The result tells the caller whether a menu was shown. The leading :: below is needed
        // because this method's own name hides the free function.
        auto* w = dynamic_cast<TImageWindow*>(image.window);
        if (!w)
            return false;
        ::showComplexImageMenu(w, image.complexDisplayMode, event->globalPos());
        return true;
    }

    bool showSectionImageMenu(TSectionImage& image, QContextMenuEvent* event) override
    {
        auto* w = documentWindowOf(image.window);
        if (!w)
            return false;
        auto menu = std::make_unique<QMenu>();
        QAction* save = menu->addAction(QObject::tr("Save Image As MRC File..."));
        menu->addSeparator();
        QAction* display = menu->addAction(QObject::tr("Show 3D Volume representation of Image"));
        QAction* surface = menu->addAction(QObject::tr("Create Iso-Surface of Image Volume..."));
        TImage3D* owner = image.volume;
        TSectionImage* section = &image;
        QObject::connect(save, &QAction::triggered, w, [owner, section] {
            if (!owner)
                return;
            // Only the last suffix of the title is dropped: "run1.avg.mrc" becomes "run1.avg"
            // before the new suffix is added.
            const QString folder = QSettings().value("structurefile/opendirectory", QDir::homePath()).toString();
            // Under the suffix of the MRC file it came from (a map as a map).
            const QString proposed =
                folder + "/" + QFileInfo(owner->title).completeBaseName() + "." + mrcSuffixFor(owner->filePath);
            // The volume's writer gives a name without an MRC suffix ".mrc".
            const QString caption = QObject::tr("Save File as MRC File...");
            const std::optional<QString> path =
                askSaveTarget(caption, proposed, QLatin1String(kMrcFilePatterns), mrcFileName,
                              [section](const QString& target) {
                                  return replacedSourceLoss(*section, target, kImageFileMrc);
                              });
            if (!path)
                return;
            // Asked before the writer runs, so declining leaves the target as it was. An empty
            // list of omissions passes without a question.
            if (!confirmWriteLeavingOut(*section, kImageFileMrc, contentsLeftOut(*section, kImageFileMrc), *path,
                                        caption))
                return;
            if (!owner->saveAsMrc(*path))
                showMessage(unableToSaveText(*path));
        });
        // The entries appear even when the section has no volume; choosing one then does nothing.
        QObject::connect(display, &QAction::triggered, w, [owner] {
            if (owner)
                openVolumeDisplayWindow(*owner);
        });
        QObject::connect(surface, &QAction::triggered, w, [owner] {
            if (owner)
                openImageIsoSurfaceWindow(*owner);
        });
        // Blocks until the menu closes, and a chosen action runs before it returns. The section
        // and volume pointers held by the actions must stay valid that long; the menu is destroyed
        // on return.
        menu->exec(event->globalPos());
        return true;
    }

    void editImageProperties(TImage& image) override
    {
        // May be null when the image is in no window: the dialog then has no parent and nothing is
        // repainted.
        QWidget* parent = documentWindowOf(image.window);
        auto dialog = std::make_unique<TImageEditDialog>(&image, parent);
        if (userInteraction().runDialog(dialog.get()) == QDialog::Accepted && parent)
            parent->update();
    }

    void showStackPosition(TImageStack& stack) override
    {
        const bool alt = altKeyDown();
        TStackImage* current = stack.currentImage;
        // The first time, the current image opens a window of its own and the stack adopts it. The
        // code then goes on into the branches below, as for a stack already shown.
        if (!stack.window) {
            current->setTitle(stack.name);
            current->showInWindow(nullptr, nullptr);
            stack.window = documentWindowOf(current->window);
            if (!stack.window)
                return;
        }
        if (auto* w = qobject_cast<TImageWindow*>(stack.window)) {
            current->showInWindow(w, nullptr);
            w->update();
            // A stack without a name leaves the window and image titles alone.
            if (!stack.name.isEmpty()) {
                w->setWindowTitle(stack.name);
                current->setTitle(stack.name);
            }
        } else if (auto* g = qobject_cast<TGraphWindow*>(stack.window)) {
            // The graph gets its new source before it reloads. Holding Alt passes false to the
            // reload.
            g->sourceImage = current;
            g->reloadFromImage(!alt);
            if (!stack.name.isEmpty()) {
                g->setWindowTitle(stack.name);
                current->setTitle(stack.name);
            }
            current->showInWindow(g, nullptr);
        }
    }

    void setWindowImage(QWidget* window, TImage* image) override
    {
        // An image window is repainted at once, while a graph window only has its source replaced
        // and is not reloaded. A null or other window is ignored.
        if (auto* w = qobject_cast<TImageWindow*>(window)) {
            w->image = image;
            w->update();
        } else if (auto* g = qobject_cast<TGraphWindow*>(window)) {
            g->sourceImage = image;
        }
    }

    void redrawWindow(TObjectOwner* owner) override
    {
        if (TWindow* w = documentWindowOf(owner))
            w->redraw();
    }

    void refreshImageWindow(TObjectOwner* owner, const QString& title) override
    {
        // Windows of another kind, graphs among them, keep their title and are not repainted.
        if (TWindow* w = documentWindowOf(owner); w && w->kind == kImageWindowKind) {
            w->update();
            w->setWindowTitle(title);
        }
    }

    void setTaggedWindowTitle(TObjectOwner* owner, const QString& title, bool bounded) override
    {
        if (TTaggedWindow* tagged = taggedWindowOf(owner))
            if (auto* w = dynamic_cast<QWidget*>(tagged)) {
                // The bound covers the tag too: a three-letter ASCII tag and " : " take 6 bytes,
                // leaving 249 of the 255 for the title.
                const QString text = titleWithTag(*tagged, title);
                w->setWindowTitle(bounded ? boundedText(text, 255) : text);
            }
    }
};

// The readers' questions as the program's own dialogs, run through the user
// interaction so that tests can script them.
class ReaderDialogs final : public ReaderQuestions
{
public:
    // An empty result means the dialog was cancelled, which differs from false, the answer that
    // the file is not to open as a stack. The dialog writes the choice through the pointer and
    // starts from true.
    std::optional<bool> askMrcOpensAsStack() override
    {
        bool asStack = true;
        TOpenMRCFileDialog dialog(&asStack, nullptr);
        if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
            return std::nullopt;
        return asStack;
    }

    bool askRawImageLayout(RawImageParameters& parameters) override
    {
        // The dialog works on the caller's own structure, so the result says only whether it was
        // accepted.
        TImportRawImageDialog dialog(&parameters, nullptr);
        return userInteraction().runDialog(&dialog) == QDialog::Accepted;
    }
};

} // namespace

void installImageViews()
{
    // Static because the setters are given addresses: both objects must outlive this call, and
    // calling again hands over the same two.
    static ImageWindowViews views;
    static ReaderDialogs readerDialogs;
    setImageViews(&views);
    setReaderQuestions(&readerDialogs);
}
