#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/task_progress.h"
#include "core/user_interaction.h"
#include "scripted_user_interaction.h"
#include "ui/frame/qt_user_interaction.h"

TEST(UserInteraction, ScriptedAnswersAreReturnedInOrderThenCancel)
{
    scriptedUi().queueAnswer(7);
    scriptedUi().queueAnswer(QVariant());
    EXPECT_EQ(userInteraction().getInteger("t", "n", 0, 0, 10, 1), 7);
    EXPECT_FALSE(userInteraction().getInteger("t", "n", 0, 0, 10, 1).has_value());
    EXPECT_EQ(userInteraction().askQuestion("q", "t", {"Yes", "No"}, 0, 1), 1);
    userInteraction().showMessage("hello", "t", UserInteraction::kNoIcon);
    EXPECT_EQ(scriptedUi().messages(), QStringList{"hello"});
}

TEST(UserInteraction, DialogsRunThroughQueuedScriptsInTheOrderTheyOpen)
{
    QDialog outer;
    outer.setObjectName("Outer");
    QDialog inner;
    inner.setObjectName("Inner");
    int innerResult = -1;
    scriptedUi().queueDialog([&](QDialog* d) {
        EXPECT_EQ(d, &outer);
        EXPECT_TRUE(d->isVisible());
        innerResult = userInteraction().runDialog(&inner);
        d->accept();
    });
    scriptedUi().queueDialog([](QDialog* d) { d->reject(); });

    EXPECT_EQ(userInteraction().runDialog(&outer), 1);
    EXPECT_EQ(innerResult, 0);
    EXPECT_FALSE(outer.isVisible());
    // Nothing queued: cancelled.
    EXPECT_EQ(userInteraction().runDialog(&outer), 0);
    ASSERT_EQ(scriptedUi().calls.size(), 3u);
    EXPECT_EQ(scriptedUi().calls[1].text, "Inner");

    // Without an installed implementation every dialog is cancelled.
    UserInteraction* installed = setUserInteraction(nullptr);
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    EXPECT_EQ(userInteraction().runDialog(&outer), 0);
    setUserInteraction(installed);
}

// The real save dialog hands back the name of an existing file without a
// question of its own: the save judges the name first (a suffix no writer
// takes is refused) and asks about replacing only a file it will write.
TEST(UserInteraction, TheSaveDialogLeavesTheReplaceQuestionToTheSave)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("x.h5");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    QtUserInteraction real;
    UserInteraction* installed = setUserInteraction(&real);
    // The user types the existing name and presses Save; any message box
    // that follows is recorded and answered Yes.
    bool typed = false;
    QStringList boxes;
    QTimer user, boxAnswerer;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || typed)
            return;
        typed = true;
        dialog->selectFile(existing);
        // Save: the file dialog's own accept, which asks its question, if any.
        static_cast<QDialog*>(dialog)->accept();
    });
    QObject::connect(&boxAnswerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->done(QMessageBox::Yes);
        }
    });
    user.start(10);
    boxAnswerer.start(10);
    const std::optional<QString> chosen =
        userInteraction().getSaveFileName("Save Image As", dir.filePath("proposed.tif"), "Image Files (*.tif *.h5)");
    user.stop();
    boxAnswerer.stop();
    setUserInteraction(installed);
    EXPECT_TRUE(typed);
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(chosen, std::optional<QString>(existing));
}

// The real save dialog, typed into key by key: a name with quotes, blanks
// and a subfolder is the file saved, in the subfolder typed, never a file
// named after its quoted part in the folder shown; a name longer than the
// file system takes keeps Save enabled and is told, naming the file and the
// system's reason, and the dialog stays open for another name.
TEST(UserInteraction, TheSaveDialogTakesTheTextTypedAsOneName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sv"));
    const QString longName = QString(253, QLatin1Char('L')) + ".at"; // 256 bytes
    const struct {
        const char* what;
        QString typed;
        QString chosen; // empty: cancelled
        QString told;
    } cases[] = {
        {"quotes, blanks and a subfolder", R"(sv/a b 'c' "d".at)", dir.filePath(R"(sv/a b 'c' "d".at)"), QString()},
        {"a name of 256 bytes", longName, QString(),
         "Unable to save the file " + dir.filePath(longName) +
             "\nFile name too long: the name is 256 bytes long, and the file system takes names of at most 255 bytes."},
        {"a folder that is not there", "sv/new/x.at", QString(),
         "Unable to save the file " + dir.filePath("sv/new/x.at") + "\nNo such file or directory"},
    };
    QtUserInteraction real;
    UserInteraction* installed = setUserInteraction(&real);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The user types the name and clicks Save; a message box that
        // follows is read and closed, and a dialog still open then is
        // cancelled.
        bool typed = false, saveEnabled = false;
        QStringList boxes;
        // Two hands: a box opens while the first is still clicking Save.
        QTimer user, boxReader;
        QObject::connect(&boxReader, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                if (typed) {
                    dialog->reject();
                    return;
                }
                typed = true;
                auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
                auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
                ASSERT_TRUE(field && buttons && buttons->button(QDialogButtonBox::Save));
                QApplication::setActiveWindow(dialog);
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, c.typed);
                saveEnabled = buttons->button(QDialogButtonBox::Save)->isEnabled();
                QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
            }
        });
        user.start(10);
        boxReader.start(10);
        const std::optional<QString> chosen =
            userInteraction().getSaveFileName("Save File As", dir.filePath("proposed.at"), "Text Files (*.at)");
        user.stop();
        boxReader.stop();
        EXPECT_TRUE(typed);
        EXPECT_TRUE(saveEnabled);
        EXPECT_EQ(chosen.value_or(QString()).toStdString(), c.chosen.toStdString());
        EXPECT_EQ(boxes.join(" | ").toStdString(), c.told.toStdString());
    }
    setUserInteraction(installed);
}

// The open dialog takes the name typed as one name where it names a file,
// quotes and all, and still reads a list of quoted names in the dialog that
// opens several files.
TEST(UserInteraction, TheOpenDialogOpensTheFileTypedWithItsQuotes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sv"));
    for (const char* name : {R"(sv/a b 'c' "d".at)", "sv/d.at", "x.at", "y.at"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* what;
        bool several;
        QString typed;
        QStringList chosen; // empty: nothing opened
    } cases[] = {
        {"quotes, blanks and a subfolder", false, R"(sv/a b 'c' "d".at)", {dir.filePath(R"(sv/a b 'c' "d".at)")}},
        {"the same from another folder", false, dir.filePath(R"(sv/a b 'c' "d".at)"),
         {dir.filePath(R"(sv/a b 'c' "d".at)")}},
        {"a plain name", false, "x.at", {dir.filePath("x.at")}},
        {"a list of quoted names", true, R"("x.at" "y.at")", {dir.filePath("x.at"), dir.filePath("y.at")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool typed = false;
        // A dialog still open after the name was typed (a refusal) is cancelled.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->done(QMessageBox::Ok);
            else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && typed)
                dialog->reject();
        });
        closer.start(50);
        const std::optional<QStringList> chosen =
            runOpenFileDialog("Open", dir.path(), "Text Files (*.at)", c.several, [&](QFileDialog& dialog) {
                auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(field, nullptr);
                QApplication::setActiveWindow(&dialog);
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, c.typed);
                typed = true;
                QTest::keyClick(field, Qt::Key_Return);
            });
        closer.stop();
        EXPECT_EQ(chosen.value_or(QStringList()).join(" | ").toStdString(), c.chosen.join(" | ").toStdString());
    }
}

namespace {

QProgressDialog* visibleProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible())
            return progress;
    }
    return nullptr;
}

} // namespace

// No box is ever shown under a progress window: a refusal told while a file
// is read is not hidden under the read's window, frozen at its last count,
// whether the window was up already or was still waiting to show (a read
// that stops at 76 % within its first half second, when the window's own
// timer would bring it up over the box). The window comes back at the job's
// next report when the job goes on. Boxes given no title carry the
// program's name.
TEST(UserInteraction, NoBoxIsShownUnderAProgressWindow)
{
    UserInteraction* scripted = setUserInteraction(nullptr);
    const ProgressViewFactory before = setProgressViewFactory({});
    installQtUserInteraction();
    struct Box {
        const char* name;
        std::function<void()> ask;
    };
    const Box boxes[] = {
        {"message", [] { userInteraction().showMessage("The atom site names no element", QString(), UserInteraction::kNoIcon); }},
        {"question", [] { userInteraction().askQuestion("Open all of them?", QString(), {"Yes", "No"}, 0, 1); }},
        {"prompt", [] { userInteraction().getInteger(QString(), "Page", 1, 1, 9, 1); }},
        {"file dialog", [] { userInteraction().getSaveFileName("Save as...", QString(), QString()); }},
    };
    for (const bool shownBefore : {true, false}) {
        for (const Box& box : boxes) {
            SCOPED_TRACE(std::string(box.name) + (shownBefore ? ", window up" : ", window still waiting"));
            TaskProgressSteps steps;
            TaskProgress reading(QStringLiteral("Reading big.cif"), 1000);
            qint64 done = 760;
            if (shownBefore) {
                QElapsedTimer waited;
                waited.start();
                while (!visibleProgressWindow() && waited.elapsed() < 5000) {
                    reading.advance(++done);
                    QTest::qWait(20);
                }
                ASSERT_NE(visibleProgressWindow(), nullptr);
            } else {
                reading.advance(done);
                ASSERT_EQ(visibleProgressWindow(), nullptr);
            }

            // The box stays up past the moment the window would show itself,
            // looked at every 50 ms.
            int looks = 0, progressSeen = 0;
            QString title;
            QTimer look;
            look.setInterval(50);
            QObject::connect(&look, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || qobject_cast<QProgressDialog*>(modal))
                    return;
                title = modal->windowTitle();
                progressSeen += visibleProgressWindow() != nullptr;
                if (++looks == 16)
                    qobject_cast<QDialog*>(modal)->reject();
            });
            look.start();
            box.ask();
            look.stop();
            EXPECT_EQ(looks, 16);
            EXPECT_EQ(progressSeen, 0);
            EXPECT_FALSE(title.isEmpty());
            if (QString(box.name) != "file dialog")
                EXPECT_EQ(title, "Quarvex");

            // The job goes on: its window shows again.
            QElapsedTimer waited;
            waited.start();
            while (!visibleProgressWindow() && waited.elapsed() < 2000) {
                reading.advance(++done);
                QTest::qWait(20);
            }
            EXPECT_NE(visibleProgressWindow(), nullptr);
        }
    }
    EXPECT_EQ(visibleProgressWindow(), nullptr);

    // A job started from inside a dialog (a table recomputed at the OK of
    // Edit pattern...) shows its window above the dialog.
    QDialog dialog;
    bool shownAboveTheDialog = false;
    QTimer::singleShot(0, &dialog, [&] {
        TaskProgress computing(QStringLiteral("Computing the structure factors of 5000 reflections"), 1000);
        QElapsedTimer waited;
        waited.start();
        for (qint64 done = 0; !visibleProgressWindow() && waited.elapsed() < 3000; QTest::qWait(20))
            computing.advance(++done);
        shownAboveTheDialog = visibleProgressWindow() != nullptr;
        dialog.reject();
    });
    userInteraction().runDialog(&dialog);
    EXPECT_TRUE(shownAboveTheDialog);
    setUserInteraction(scripted);
    setProgressViewFactory(before);
}
