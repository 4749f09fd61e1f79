// Crystal windows: unique titles, the close question and saving, the window
// picture and the info pane of the advanced window.

#include "../app/road_test_support.h"

#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/frame/small_widgets.h"
#include "ui/dialogs/view_crystal_data_dialog.h"
#include "model/nano/particle_parameters.h"
#include "ui/texteditor/text_edit.h"

namespace {

TCrystal* waterCrystal()
{
    auto* crystal = new TCrystal(new StructureFileRecord(
        "3\nwater\nO 0.0 0.0 0.0\nH 0.96 0.0 0.0\nH -0.24 0.93 0.0\n", kStructureFileXyz));
    crystal->setName("water");
    return crystal;
}

} // namespace

using CrystalWindowTest = RoadTest;

TEST_F(CrystalWindowTest, TitlesOfOneBaseNameAreNumberedAndReused)
{
    const QString path = writeFile("N.xyz", waterXyz());
    for (int i = 0; i < 3; ++i)
        openStructurePath(path);
    ASSERT_EQ(crystalWindows().size(), 3);
    EXPECT_EQ(crystalWindows()[0]->windowTitle(), "N");
    EXPECT_EQ(crystalWindows()[1]->windowTitle(), "N-1");
    EXPECT_EQ(crystalWindows()[2]->windowTitle(), "N-2");

    delete crystalWindows()[1];
    openStructurePath(path);
    EXPECT_EQ(crystalWindows().last()->windowTitle(), "N-1");
}

TEST_F(CrystalWindowTest, CloseQuestionKeepsTheCrystalUnlessSavedOrDiscarded)
{
    QPointer<TCrystalWindow> window = openCrystalWindow(waterCrystal());
    window->crystal->modified = true;
    // A stale Alt flag from an earlier key press must not skip the question.
    window->altDown = true;

    // Save, then cancel the Save As dialog: the window stays, still modified.
    scriptedUi().queueAnswer(0);
    window->close();
    flushDeletes();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->crystal->modified);
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[0].text,
              "The Crystal 'water'\nhas been modified.\nDo you want to save your changes?");
    EXPECT_EQ(scriptedUi().calls[1].kind, "save");

    // Save into a folder that does not exist: the write fails, the window stays.
    scriptedUi().clear();
    scriptedUi().queueAnswer(0);
    scriptedUi().queueAnswer(folder.filePath("missing/folder/water.at"));
    window->close();
    flushDeletes();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->crystal->modified);
    EXPECT_FALSE(window->crystal->hasFile);
    EXPECT_EQ(window->windowTitle(), "water");

    // Cancel keeps it; Save into a good path writes and closes.
    scriptedUi().queueAnswer(2);
    window->close();
    flushDeletes();
    ASSERT_FALSE(window.isNull());

    const QString saved = folder.filePath("kept.at");
    scriptedUi().queueAnswer(0);
    scriptedUi().queueAnswer(saved);
    window->close();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(QFile::exists(saved));
}

TEST_F(CrystalWindowTest, DiscardClosesAndSaveAsRetitles)
{
    QPointer<TCrystalWindow> first = openCrystalWindow(waterCrystal());
    first->crystal->modified = true;
    scriptedUi().queueAnswer(1);
    first->close();
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    TCrystalWindow* second = openCrystalWindow(waterCrystal());
    const QString path = folder.filePath("renamed.at");
    scriptedUi().queueAnswer(path);
    EXPECT_TRUE(second->saveCrystalAs());
    EXPECT_EQ(second->windowTitle(), "renamed");
    EXPECT_FALSE(second->crystal->modified);
    EXPECT_EQ(second->filePath, path);
}

TEST_F(CrystalWindowTest, CrystalDataEditKeepsTheDigitsOfTheFieldsLeftAlone)
{
    // A primitive rhombohedral-like cell in P1, with more digits than the
    // Crystal Data fields show (5.9353 and 28.05).
    TCrystal* crystal = waterCrystal();
    const double angle = 28.0491861 * M_PI / 180.0;
    crystal->a = crystal->b = crystal->c = 5.93526274;
    crystal->alpha = crystal->beta = crystal->gamma = angle;
    crystal->updateLatticeMetric();
    TCrystalWindow* window = openCrystalWindow(crystal);
    // Only alpha is typed.
    scriptedUi().queueDialog([](QDialog* d) {
        static_cast<TViewCrystalDataDialog*>(d)->alpha->setText("28.5");
        d->accept();
    });
    window->doCommandShowCrystalData();
    EXPECT_TRUE(window->crystal->modified);

    const QString saved = folder.filePath("rhombic.at");
    scriptedUi().queueAnswer(saved);
    ASSERT_TRUE(window->saveCrystalAs());
    openStructurePath(saved);
    ASSERT_EQ(crystalWindows().size(), 2);
    const TCrystal& back = *crystalWindows().last()->crystal;
    // The native file holds six decimals, read back in single precision
    // (the rounded texts were 5.9353 and 28.05).
    for (const double length : {back.a, back.b, back.c})
        EXPECT_NEAR(length, 5.93526274, 5e-6);
    EXPECT_NEAR(back.alpha * 180.0 / M_PI, 28.5, 5e-6);
    EXPECT_NEAR(back.beta * 180.0 / M_PI, 28.0491861, 5e-6);
    EXPECT_NEAR(back.gamma * 180.0 / M_PI, 28.0491861, 5e-6);
}

TEST_F(CrystalWindowTest, PictureHasEvenSizeAndTheBackgroundColour)
{
    TCrystalWindow* window = openCrystalWindow(waterCrystal());
    window->setWindowColor(5);
    window->resize(751, 621);
    QCoreApplication::processEvents();
    QImage picture;
    window->renderToImage(&picture);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width() % 2, 0);
    EXPECT_EQ(picture.height() % 2, 0);
    EXPECT_EQ(picture.pixelColor(1, 1), kBlueColor.toQColor());
}

TEST_F(CrystalWindowTest, AdvancedWindowSendsInfoToThePaneOrTheStatusBar)
{
    auto* window = new TAdvancedCrystalWindow(waterCrystal(), QString());
    EXPECT_TRUE(window->bottomDock->isHidden());
    EXPECT_TRUE(window->leftDock->isHidden());

    window->showInfo("d =\t2.5\nA");
    EXPECT_EQ(statusInfoLabel(window)->text(), "Info: d =    2.5 A");
    EXPECT_TRUE(window->infoPane->toPlainText().isEmpty());

    window->toggleBottomDockVisibillity();
    EXPECT_TRUE(window->statusBar()->isHidden());
    window->showInfo("first");
    window->showInfo("second\n");
    EXPECT_EQ(window->infoPane->toPlainText(), "Info: first\nInfo: second\n");

    window->toggleBottomDockVisibillity();
    EXPECT_FALSE(window->statusBar()->isHidden());
    delete window;
}

// The next icosahedral particle is offered in the element of the crystal a
// plain crystal window was last opened on; advanced windows leave it.
TEST_F(CrystalWindowTest, PlainWindowOffersItsElementForIcosahedralParticles)
{
    const ParticleParameters saved = icosahedralParticleParameters;
    icosahedralParticleParameters.atomicNumber = 26;
    auto* advanced = new TAdvancedCrystalWindow(new TCrystal(), QString());
    EXPECT_EQ(icosahedralParticleParameters.atomicNumber, 26);
    openCrystalWindow(new TCrystal());
    EXPECT_EQ(icosahedralParticleParameters.atomicNumber, 29);
    delete advanced;
    icosahedralParticleParameters = saved;
}

TEST_F(CrystalWindowTest, QuitStopsAtTheFirstRefusalAndAsksAgainNextTime)
{
    QPointer<TCrystalWindow> modified = openCrystalWindow(waterCrystal());
    QPointer<TCrystalWindow> plain = openCrystalWindow(waterCrystal());
    modified->crystal->modified = true;
    plain->crystal->modified = false;

    scriptedUi().queueAnswer(2); // Cancel
    EXPECT_FALSE(closeAllWindowsToQuit());
    flushDeletes();
    EXPECT_FALSE(gQuitting);
    EXPECT_FALSE(modified.isNull());
    EXPECT_FALSE(plain.isNull());

    scriptedUi().clear();
    scriptedUi().queueAnswer(1); // Discard
    EXPECT_TRUE(closeAllWindowsToQuit());
    flushDeletes();
    EXPECT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_TRUE(modified.isNull());
    EXPECT_TRUE(plain.isNull());
    EXPECT_TRUE(gCrystalWindowList.isEmpty());
}

// Alt+F4 reaches the window with Alt held: a crystal with unsaved changes
// asks all the same, and Alt+Shift closes every other window, each asking
// its own question. Quit asks every window with unsaved work, a text editor
// too, before it closes any; Cancel keeps them all. The program ends with
// its last window, an editor too.
TEST_F(CrystalWindowTest, ClosingNeverThrowsAwayUnsavedWork)
{
    static int ends = 0;
    ends = 0;
    frameworkHooks().quitProgram = [] { ++ends; };
    const QString crystalQuestion = "The Crystal 'water'\nhas been modified.\nDo you want to save your changes?";
    // The third window on water, named as its title calls it.
    const QString editedQuestion = "The Crystal 'water-2'\nhas been modified.\nDo you want to save your changes?";
    const QString editorQuestion = "The document 'untitled.txt'\nhas been modified.\nDo you want to save your changes?";
    const auto questions = [] {
        QStringList texts;
        for (const auto& call : scriptedUi().calls)
            if (call.kind == "question")
                texts << call.text;
        return texts;
    };

    QPointer<TCrystalWindow> scaled = openCrystalWindow(waterCrystal());
    scaled->show();
    const double a = scaled->crystal->a;
    scriptedUi().queueDialog([](QDialog* d) {
        for (const auto& [name, text] : {std::pair{"scalingA", "2"}, {"scalingB", "1"}, {"scalingC", "1"}})
            d->findChild<QLineEdit*>(name)->setText(text);
        d->accept();
    });
    scaled->doCommandScaleUnitCellVolume();
    ASSERT_NEAR(scaled->crystal->a, 2 * a, 1e-9);
    ASSERT_TRUE(scaled->crystal->modified);
    QPointer<TCrystalWindow> plain = openCrystalWindow(waterCrystal());
    QPointer<TCrystalWindow> edited = openCrystalWindow(waterCrystal());
    edited->crystal->modified = true;

    // Alt+F4: the window manager's close arrives with Alt held.
    QTest::keyPress(scaled->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(altKeyDown());
    scriptedUi().clear();
    scriptedUi().queueAnswer(2); // Cancel
    scaled->close();
    flushDeletes();
    ASSERT_FALSE(scaled.isNull());
    EXPECT_EQ(questions(), QStringList{crystalQuestion});
    EXPECT_NEAR(scaled->crystal->a, 2 * a, 1e-9);
    EXPECT_TRUE(scaled->crystal->modified);

    // Alt+Shift: the others close too, each asking its own question.
    QTest::keyPress(scaled->windowHandle(), Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(shiftKeyDown());
    scriptedUi().clear();
    scriptedUi().queueAnswer(2); // the other edited crystal: Cancel
    scriptedUi().queueAnswer(2); // this one: Cancel
    scaled->close();
    flushDeletes();
    QTest::keyRelease(scaled->windowHandle(), Qt::Key_Shift, Qt::AltModifier);
    QTest::keyRelease(scaled->windowHandle(), Qt::Key_Alt, Qt::NoModifier);
    ASSERT_FALSE(altKeyDown());
    EXPECT_EQ(questions(), (QStringList{editedQuestion, crystalQuestion}));
    EXPECT_EQ(edited->windowTitle(), "water-2");
    EXPECT_TRUE(plain.isNull());
    ASSERT_FALSE(scaled.isNull());
    ASSERT_FALSE(edited.isNull());
    EXPECT_TRUE(scaled->crystal->modified && edited->crystal->modified);

    // Quit: both crystals and the editor are asked before anything closes;
    // the editor's Cancel keeps every window.
    auto* editor = new TextEdit;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TextEdit> editorGuard = editor;
    editor->show();
    editor->textArea->insertPlainText("Lattice constant 5.431 A");
    scriptedUi().clear();
    scriptedUi().queueAnswer(1); // Discard
    scriptedUi().queueAnswer(1); // Discard
    scriptedUi().queueAnswer(2); // the editor: Cancel
    EXPECT_FALSE(closeAllWindowsToQuit());
    flushDeletes();
    EXPECT_EQ(questions(), (QStringList{crystalQuestion, editedQuestion, editorQuestion}));
    EXPECT_FALSE(gQuitting);
    EXPECT_FALSE(scaled.isNull());
    EXPECT_FALSE(edited.isNull());
    ASSERT_FALSE(editorGuard.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->textArea->document()->isModified());
    // The crystals answered Discard, but nothing closed: their changes stay
    // unsaved, and closing them later asks again.
    EXPECT_TRUE(scaled->crystal->modified && edited->crystal->modified);
    EXPECT_EQ(ends, 0);

    // The document windows closed, the editor keeps the program running;
    // its close (Discard) ends it.
    delete scaled.data();
    delete edited.data();
    flushDeletes();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);
    scriptedUi().clear();
    scriptedUi().queueAnswer(1); // Discard
    editor->close();
    QCoreApplication::processEvents();
    flushDeletes();
    EXPECT_TRUE(editorGuard.isNull());
    EXPECT_EQ(questions(), QStringList{editorQuestion});
    EXPECT_EQ(ends, 1);
}

