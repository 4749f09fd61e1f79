// The crystal window's file and edit commands and its menus: saving in
// other formats, Revert, Save Screen, printing, Copy / Paste / Duplicate,
// the 3-D selection commands and what each menu shows as it opens.

#include "../app/road_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <functional>
#include <memory>

#include "model/annotations/3d_selection.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "core/object_list.h"
#include "model/crystal/vantrel_structure_file.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "model/nano/shape.h"
#include "model/nano/nanotube_parameters.h"
#include "model/nano/icosahedral_particles.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/particle_parameters.h"
#include "model/crosssection/cross_section.h"
#include "model/interface/interface.h"
#include "ui/crosssection/cross_section_window.h"
#include "ui/interface/interface_window.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/frame/picture_saving.h"
#include "../../model/crystal/test_crystal_builder.h"

namespace {

// Drives a crystal window through its command methods, menu actions and mouse events, with the
// answers to its dialogs queued beforehand, and checks the crystal, the recorded dialog calls and
// the files left in a temporary folder. A test opens a window, queues an answer, runs the command
// that consumes it and then reads what was recorded. Answers must be queued before the command,
// since the dialog runs and ends inside it. Records add up until cleared, so tests that count
// calls or read the first one clear them between commands. The object clipboard and the stored
// open folder are shared beyond a single test.
class CrystalWindowFileAndEdit : public RoadPaletteTest
{
protected:
    void TearDown() override
    {
        // The object clipboard is global and outlives the fixture, so it is emptied as well; an
        // object copied in one test would otherwise still be there for Paste in the next.
        RoadPaletteTest::TearDown();
        clearObjectClipboard();
    }

    // A P1 cubic cell of 10 angstrom named N, seen along [001], shown.
    TCrystalWindow* open(const std::vector<CrystalTestSite>& sites, const QString& fileName = QString())
    {
        TCrystal* crystal = newCubicP1Crystal(10.0, sites);
        // The expected proposals and titles, such as N.cif, N.png and N-1, are built from this
        // name.
        crystal->setName("N");
        // An empty file name gives a crystal without a file; with a name, the menus and Save refer
        // to that file, although the sites still come from the caller and nothing is read from
        // disk.
        auto* window = new TCrystalWindow(crystal, fileName);
        window->resize(700, 600);
        window->show();
        // Delivers the pending show and resize events before a test reads atom pixels or sends
        // mouse events to the drawing area.
        QApplication::processEvents();
        return window;
    }
    // One copper atom at the cell's centre; the copy tests rely on its x of 0.5 to tell a changed
    // crystal from an untouched one.
    TCrystalWindow* openCopper() { return open({{29, 0.5, 0.5, 0.5}}); }

    QAction* action(TCrystalWindow* window, const char* name)
    {
        QAction* found = window->findChild<QAction*>(QLatin1String(name));
        // An ASSERT cannot be used in a function that returns a value, so a missing action is
        // recorded as a failure under its name and null is returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Emits the signal Qt sends before a menu pops up, so the window updates texts, checks and
    // enabled states with no menu on screen. Actions keep what the last call gave them: after
    // changing the crystal or the window, call this again before reading them.
    void showMenu(TCrystalWindow* window, const char* name)
    {
        QMenu* menu = window->findChild<QMenu*>(QLatin1String(name));
        ASSERT_NE(menu, nullptr) << name;
        emit menu->aboutToShow();
    }
    // Gives an empty array for a missing file as well as for an empty one, so a non-empty result
    // proves that something was written.
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A box drawn with the mouse around the pixel.
    void drawBoxAround(TCrystalDrawingArea* area, const QPoint& centre, int half)
    {
        // The tool has to be chosen before the press, because it decides what a drag in the
        // drawing area does.
        setCurrentTool(kSelection3DRectTool);
        auto send = [&](QEvent::Type type, const QPoint& at) {
            // Qt reports the buttons still down after the event: the left one during press and
            // move, none once it is released.
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                              Qt::NoModifier);
            // sendEvent delivers at once and does not take the event over, so the event can live
            // on the stack and the area has handled it on return.
            QCoreApplication::sendEvent(area, &event);
        };
        // The drag runs from corner to corner: centre (100, 100) with half 20 goes from (80, 80)
        // to (120, 120).
        send(QEvent::MouseButtonPress, centre - QPoint(half, half));
        send(QEvent::MouseMove, centre + QPoint(half, half));
        send(QEvent::MouseButtonRelease, centre + QPoint(half, half));
        // Without a selection the cut and create commands that follow would have nothing to work
        // on.
        ASSERT_NE(area->selection3D, nullptr);
    }
    // Cuts the screen position to whole pixels, 212.7 to 212, so that positions taken at different
    // times can be compared for equality.
    static QPoint pixelOf(const DisplayAtom& record) { return QPoint(int(record.screenX), int(record.screenY)); }

};

// In the 10 angstrom cell the atoms lie at 2 and 8 angstrom in x and y, all at one height. Seen
// along [001] they fall on four separate places, and a box of 20 pixels to each side of one atom
// leaves out the other three.
const std::vector<CrystalTestSite> kFourCorners = {
    {29, 0.2, 0.2, 0.5}, {29, 0.8, 0.2, 0.5}, {29, 0.8, 0.8, 0.5}, {29, 0.2, 0.8, 0.5}};

} // namespace

// A CIF save ties the crystal to the CIF file but leaves it modified. The next Save must neither
// write native data into that file nor put a native one beside it unasked.
TEST_F(CrystalWindowFileAndEdit, SaveAfterSaveAsCifAsksInsteadOfOverwritingBesideIt)
{
    TCrystalWindow* window = openCopper();
    // The crystal has to start out modified, or the later check that the CIF save keeps the flag
    // would prove nothing.
    ASSERT_TRUE(window->crystal->modified);

    // A failed write leaves the crystal's file as it was.
    scriptedUi().queueAnswer(folder.filePath("missing/folder/N.cif"));
    window->doCommandSaveAsCIFFile();
    EXPECT_FALSE(window->crystal->hasFile);
    EXPECT_EQ(scriptedUi().messages().size(), 1);

    const QString cif = folder.filePath("N.cif");
    scriptedUi().clear();
    // The answer has no suffix; the file is expected as N.cif, so the command has to add it.
    scriptedUi().queueAnswer(folder.filePath("N"));
    window->doCommandSaveAsCIFFile();
    ASSERT_TRUE(window->crystal->hasFile);
    EXPECT_EQ(window->crystal->fileInfo.absoluteFilePath(), cif);
    EXPECT_TRUE(window->crystal->modified); // only a native save clears it
    // One call means the save dialog alone, with no message after it.
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    // The crystal had no file when the dialog opened, so the proposal lies in the home folder.
    EXPECT_EQ(scriptedUi().calls[0].path, QDir::homePath() + "/N.cif");
    // Kept to show, byte for byte, that neither of the two Saves below touches the CIF file.
    const QByteArray written = bytesOf(cif);
    ASSERT_FALSE(written.isEmpty());

    // Save now asks for a native file: cancelled, nothing is written.
    scriptedUi().clear();
    // No answer is queued, which the scripted interaction takes as Cancel.
    window->doCommandSave();
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "save");
    // Beside the crystal's file, not in the last folder opened.
    EXPECT_EQ(scriptedUi().calls[0].path, folder.filePath("N.at"));
    EXPECT_EQ(bytesOf(cif), written);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"N.cif"});
    EXPECT_TRUE(window->crystal->modified);

    // Given a name, the native file is written and the window follows it.
    scriptedUi().queueAnswer(folder.filePath("native.at"));
    window->doCommandSave();
    EXPECT_FALSE(window->crystal->modified);
    EXPECT_EQ(window->crystal->fileInfo.fileName(), "native.at");
    EXPECT_EQ(bytesOf(cif), written);
}

TEST_F(CrystalWindowFileAndEdit, SaveAfterCuttingAtomsProposesTheWindowsOwnFile)
{
    // The last file was opened from another folder.
    QTemporaryDir elsewhere;
    // Points the stored folder away from the crystal's file, so a proposal taken from the setting
    // would differ from the one expected.
    QSettings().setValue("structurefile/opendirectory", elsewhere.path());
    const QString own = folder.filePath("corners.at");
    {
        std::unique_ptr<TCrystal> saved(newCubicP1Crystal(10.0, kFourCorners));
        // The writer gets its own copy of the path; own stays the exact string that the proposal
        // is compared with.
        QString path = own;
        ASSERT_TRUE(writeVantrelFile(*saved, path));
    }
    TCrystalWindow* window = open(kFourCorners, own);
    drawBoxAround(window->crystalArea, pixelOf(window->crystal->displayAtoms[0]), 20);
    window->doCommandCutAtomsInsideSelection();
    // This flag marks the crystal as no longer what its file holds; with it set, Save asks for a
    // name instead of writing straight over the file.
    ASSERT_TRUE(window->crystal->atomsEdited);

    // Save asks, proposing the window's own file; Enter, then Replace,
    // writes that file.
    scriptedUi().clear();
    scriptedUi().queueAnswer(own);
    // The file already exists, so a second question follows the save dialog, and 0 picks its
    // Replace button. Those are the two calls counted below.
    scriptedUi().queueAnswer(0);
    action(window, "actionSave")->trigger();
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Save File As");
    EXPECT_EQ(scriptedUi().calls[0].path, own);
    // Reads the file back from disk: four atoms less the one cut must leave three, which shows
    // that the old content was replaced.
    const std::unique_ptr<StructureFileRecord> reread(readStructureFile(own, kStructureFileNative));
    ASSERT_TRUE(reread->ok);
    EXPECT_EQ(reread->atomCount, 3);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"corners.at"});
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(window->crystal->modified);
    // Settings outlast the test. Left in place, the entry would name a folder that is deleted
    // together with elsewhere.
    QSettings().remove("structurefile/opendirectory");
}

TEST_F(CrystalWindowFileAndEdit, RevertRereadsTheFileAndKeepsTheCrystalOnFailure)
{
    TCrystalWindow* window = openCopper();
    QString native = folder.filePath("N.at");
    ASSERT_TRUE(writeVantrelFile(*window->crystal, native));
    // A ".dat" file of text: the native reader.
    const QString dat = folder.filePath("N.dat");
    ASSERT_TRUE(QFile::copy(native, dat));
    // Ties the crystal to the copy by hand; Revert takes the path from fileInfo.
    window->crystal->fileInfo = QFileInfo(dat);
    window->crystal->hasFile = true;

    // Stretches a from the 10 angstrom in the file to 12 as the unsaved change, with right angles
    // (asin 1 is 90 degrees). A crystal read again shows 10, a kept one 12.
    setTestCell(*window->crystal, 12.0, 10.0, 10.0, std::asin(1.0), std::asin(1.0), std::asin(1.0));
    window->crystal->modified = true;
    window->doCommandRevertToSaved();
    EXPECT_DOUBLE_EQ(window->crystal->a, 10.0);
    EXPECT_FALSE(window->crystal->modified);
    EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('|').toStdString();

    // A broken file, one that holds data in place of text, and a missing
    // one: a message each, the crystal unchanged.
    setTestCell(*window->crystal, 12.0, 10.0, 10.0, std::asin(1.0), std::asin(1.0), std::asin(1.0));
    window->crystal->modified = true;
    // The second content has a zero byte after its first line, so its length is passed explicitly;
    // QByteArray would otherwise stop at that byte.
    for (const QByteArray& bytes : {QByteArray("N\n225\n4 4\n"), QByteArray("N\n\0\x01\x02 garbage", 14)}) {
        scriptedUi().clear();
        writeFile("N.dat", bytes);
        window->doCommandRevertToSaved();
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        // Messages show paths with the platform's separators, so the expected path is converted
        // before the search.
        EXPECT_TRUE(scriptedUi().messages()[0].contains(QDir::toNativeSeparators(dat)))
            << scriptedUi().messages()[0].toStdString();
        EXPECT_DOUBLE_EQ(window->crystal->a, 12.0);
    }

    scriptedUi().clear();
    QFile::remove(dat);
    window->doCommandRevertToSaved();
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Unable to open file");
    EXPECT_DOUBLE_EQ(window->crystal->a, 12.0);
    // After a failed Revert the change is still unsaved, so the flag has to survive too.
    EXPECT_TRUE(window->crystal->modified);
}

TEST_F(CrystalWindowFileAndEdit, SaveScreenWritesGifAndReportsAFailedWrite)
{
    TCrystalWindow* window = openCopper();
    QImage picture;
    // Rendered directly from the window to give the size that the saved picture must have.
    window->renderToImage(&picture);

    const QString gif = folder.filePath("x.gif");
    scriptedUi().queueAnswer(gif);
    window->doCommandSaveScreen();
    // Without a file the home folder is proposed.
    EXPECT_EQ(scriptedUi().calls.at(0).path, QDir::homePath() + "/N.png");
    QImageReader reader(gif);
    // The reader checks the data as well as the suffix, so PNG data under a .gif name would not
    // pass. The proposal above ended in .png: the suffix the user gives picks the format.
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_EQ(reader.size(), picture.size());
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    // The folder does not exist, so the write fails; the message is expected to give the path and,
    // on a second line, the system's reason.
    const QString unwritable = folder.filePath("missing/x.png");
    scriptedUi().queueAnswer(unwritable);
    window->doCommandSaveScreen();
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Unable to save the file " + QDir::toNativeSeparators(unwritable)
                          + "\nNo such file or directory"});
}

TEST_F(CrystalWindowFileAndEdit, PrintCentresThePictureOnThePage)
{
    // Page 1000 x 800 at (50, 60) on a paper at (0, 0): a 400 x 200 picture
    // scaled by 2.5 to the page's width, a 100 x 400 one by 2 to its height,
    // each centred.
    EXPECT_EQ(printedPictureRect(QRectF(50, 60, 1000, 800), QRectF(0, 0, 1100, 900), QSize(400, 200)),
              QRectF(0, 150, 1000, 500));
    // Here 800/400 = 2 is smaller than 1000/100 = 10: the picture becomes 200 x 800, with (1000 -
    // 200) / 2 = 400 to its left.
    EXPECT_EQ(printedPictureRect(QRectF(50, 60, 1000, 800), QRectF(0, 0, 1100, 900), QSize(100, 400)),
              QRectF(400, 0, 200, 800));

    TCrystalWindow* window = openCopper();
    const QString pdf = folder.filePath("print.pdf");
    // Turns the dialog's own printer to a PDF file before accepting, so the test needs no real
    // printer and the output can be read back.
    scriptedUi().queueDialog([&pdf](QDialog* dialog) {
        QPrinter* printer = static_cast<QPrintDialog*>(dialog)->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        dialog->done(QDialog::Accepted);
    });
    window->doCommandPrint();
    EXPECT_TRUE(bytesOf(pdf).startsWith("%PDF"));
}

TEST_F(CrystalWindowFileAndEdit, CopyPasteAndDuplicateGiveIndependentCopies)
{
    TCrystalWindow* window = openCopper();
    window->doCommandCopy();
    ASSERT_EQ(gObjectClipboard->objects->count, 1);
    // Remembered to check after the pastes that the clipboard still holds this same object and has
    // not given it away.
    TObject* held = gObjectClipboard->objects->objectAtIndex(0);
    EXPECT_EQ(held->typeTag(), kObjectKindCrystal);
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_TRUE(action(window, "actionPaste")->isEnabled());

    window->doCommandPaste();
    window->doCommandPaste();
    ASSERT_EQ(crystalWindows().size(), 3);
    // The windows are listed in the order they were opened, with the copied one at 0.
    TCrystalWindow* first = crystalWindows()[1];
    TCrystalWindow* second = crystalWindows()[2];
    EXPECT_EQ(first->windowTitle(), "N-1");
    EXPECT_EQ(second->windowTitle(), "N-2");
    EXPECT_EQ(gObjectClipboard->objects->objectAtIndex(0), held);
    // Moves the atom in one copy; the second copy, the clipboard's object and the source must all
    // keep 0.5, so none of them shares its atoms.
    first->crystal->basisAtoms[0].x = 0.25;
    EXPECT_DOUBLE_EQ(second->crystal->basisAtoms[0].x, 0.5);
    EXPECT_DOUBLE_EQ(static_cast<TCrystal*>(held)->basisAtoms[0].x, 0.5);
    EXPECT_DOUBLE_EQ(window->crystal->basisAtoms[0].x, 0.5);

    // A setting of the window, not of the crystal: Duplicate has to carry it over as well.
    window->colorKind = 2;
    window->doCommandDuplicate();
    ASSERT_EQ(crystalWindows().size(), 4);
    EXPECT_EQ(crystalWindows()[3]->windowTitle(), "N-3");
    EXPECT_EQ(crystalWindows()[3]->colorKind, 2);
    EXPECT_NE(crystalWindows()[3]->crystal, window->crystal);

    // A shape joins the 2-D view, once per paste.
    auto* shape = new TShape;
    shape->addVertex(Vector3(0, 0, 0));
    // Takes the crystal's place on the clipboard, so Paste now adds to this window's display list
    // instead of opening a window.
    putObjectOnClipboard(shape);
    window->doCommandPaste();
    window->doCommandPaste();
    TDisplayObjectList* shown = window->crystalArea->displayList;
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->count, 2);
    // The pastes must differ from each other and from the shape itself, so what joins the list is
    // a fresh copy.
    EXPECT_NE(shown->objectAtIndex(0), shown->objectAtIndex(1));
    EXPECT_NE(shown->objectAtIndex(0), shape);
    EXPECT_EQ(crystalWindows().size(), 4);
}

TEST_F(CrystalWindowFileAndEdit, SelectionCommandsCutAndCopyTheAtomsOfABox)
{
    TCrystalWindow* window = open(kFourCorners);
    TCrystal* crystal = window->crystal;
    TCrystalDrawingArea* area = window->crystalArea;
    ASSERT_EQ(crystal->displayCount, 4);
    // Taken before any cut, so that the atom in the box can be recognised later by its place on
    // the screen.
    const QPoint inside = pixelOf(crystal->displayAtoms[0]);
    drawBoxAround(area, inside, 20);

    // A crystal of the atoms in the box: P1, one atom.
    window->doCommandCreateCrystalFromAtomsInSelection();
    ASSERT_EQ(crystalWindows().size(), 2);
    EXPECT_EQ(crystalWindows()[1]->crystal->basisAtomCount, 1);
    EXPECT_EQ(crystalWindows()[1]->crystal->spaceGroupNumber, 1);

    // With Alt the Edit menu offers, and Cut Atoms cuts, the atoms outside.
    window->altDown = true;
    showMenu(window, "menuEdit");
    EXPECT_EQ(action(window, "actionCut_Atoms")->text(), "Cut Atoms outside of Selection");
    EXPECT_TRUE(action(window, "actionCut_Atoms")->isEnabled());
    window->doCommandCutAtoms();
    int removed = 0;
    for (int i = 0; i < crystal->displayCount; ++i) {
        // Cut atoms keep their records and are marked as removed, so the loop still meets all
        // four. Adding the bool counts them: 4 less the one inside gives 3.
        const bool cut = crystal->displayAtoms[i].state == kAtomRemoved;
        removed += cut;
        if (pixelOf(crystal->displayAtoms[i]) == inside)
            EXPECT_FALSE(cut);
    }
    EXPECT_EQ(removed, 3);
    // The cut uses up the selection, which is why Cut Atoms is disabled when the menu opens again
    // below.
    EXPECT_EQ(area->selection3D, nullptr);
    window->altDown = false;
    showMenu(window, "menuEdit");
    EXPECT_EQ(action(window, "actionCut_Atoms")->text(), "Cut Atoms inside of Selection");
    EXPECT_FALSE(action(window, "actionCut_Atoms")->isEnabled());
}

TEST_F(CrystalWindowFileAndEdit, FileMenuFollowsTheCrystalsFileAndReappliesTheTools)
{
    TCrystalWindow* fresh = openCopper();
    // A newly made crystal counts as modified; cleared here to see the menu with nothing to save.
    fresh->crystal->modified = false;
    // Every tool is enabled first, so a disabled Add Atom button afterwards can only come from
    // opening the menu.
    enableAllTools();
    showMenu(fresh, "menuFILE");
    EXPECT_FALSE(palette->buttonForTool(kAddAtomTool)->isEnabled());
    EXPECT_EQ(action(fresh, "actionSave")->text(), "Save...");
    EXPECT_FALSE(action(fresh, "actionSave")->isEnabled());
    EXPECT_TRUE(action(fresh, "actionSave_As")->isEnabled());
    EXPECT_FALSE(action(fresh, "actionRevert_to_Saved")->isEnabled());
    fresh->crystal->modified = true;
    showMenu(fresh, "menuFILE");
    EXPECT_TRUE(action(fresh, "actionSave")->isEnabled());

    // No file is written at this path; the menu needs just the name. The labels must show Quartz,
    // the file's base name, and not N, the crystal's own.
    TCrystalWindow* quartz = open({{14, 0.47, 0.0, 0.0}}, folder.filePath("Quartz.cif"));
    quartz->crystal->modified = false;
    showMenu(quartz, "menuFILE");
    EXPECT_EQ(action(quartz, "actionSave")->text(), "Save \"Quartz\"");
    EXPECT_FALSE(action(quartz, "actionSave")->isEnabled());
    EXPECT_EQ(action(quartz, "actionSave_As")->text(), "Save \"Quartz\" As...");
    EXPECT_TRUE(action(quartz, "actionSave_As")->isEnabled());
    EXPECT_EQ(action(quartz, "actionRevert_to_Saved")->text(), "Revert \"Quartz\" To Saved");
    EXPECT_FALSE(action(quartz, "actionRevert_to_Saved")->isEnabled());
    EXPECT_EQ(action(quartz, "actionSave_As_CIF_File")->text(), "Save \"Quartz\" As CIF File...");
    EXPECT_EQ(action(quartz, "actionSlice_Unit_Cell_to_File")->text(), "Slice \"Quartz\" Unit Cell To Files...");
}

// A document made by a command (here a nanotube) has no file yet: both
// Save and Save As are offered, and each asks for a name and writes it.
TEST_F(CrystalWindowFileAndEdit, NewDocumentOffersSaveAndSaveAs)
{
    loadCovalentRadii();
    NanotubeParameters tube;
    tube.n[0] = 6;
    tube.m[0] = 6;
    tube.repeats[0] = 1;
    createNanotube(&tube);
    ASSERT_EQ(gCrystalWindowList.size(), 1);
    TCrystalWindow* window = gCrystalWindowList.first();
    ASSERT_FALSE(window->crystal->hasFile);

    struct Row {
        const char* action;
        const char* file;
    } rows[] = {{"actionSave_As", "as.at"}, {"actionSave", "save.at"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.action);
        // The row before has given the crystal a file. Without this reset, Save in the second row
        // would have a file to write to and need not ask.
        window->crystal->hasFile = false;
        window->crystal->modified = true;
        showMenu(window, "menuFILE");
        EXPECT_TRUE(action(window, "actionSave")->isEnabled());
        EXPECT_TRUE(action(window, "actionSave_As")->isEnabled());
        scriptedUi().clear();
        scriptedUi().queueAnswer(folder.filePath(r.file));
        action(window, r.action)->trigger();
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(scriptedUi().calls[0].kind, "save");
        EXPECT_TRUE(window->crystal->hasFile);
        EXPECT_FALSE(window->crystal->modified);
        EXPECT_FALSE(bytesOf(folder.filePath(r.file)).isEmpty());
    }
}

// Every command that opens a crystal without a file: Save As proposes the
// crystal's own name, and pressing Save there writes that file and titles
// the window after it.
TEST_F(CrystalWindowFileAndEdit, NewCrystalsProposeTheirOwnNameInSaveAs)
{
    // Crystals without a file get their proposal in this folder, so accepting it as it stands
    // writes inside the test's own folder.
    QSettings().setValue("structurefile/opendirectory", folder.path());
    // Owned by the test; the cross-section and interface rows hand out plain pointers to the
    // grains, which therefore have to outlive those windows.
    std::unique_ptr<TCrystal> grainA(newCubicP1Crystal(4.0, {{29, 0.0, 0.0, 0.0}}));
    std::unique_ptr<TCrystal> grainB(newCubicP1Crystal(4.0, {{28, 0.0, 0.0, 0.0}}));
    grainA->setName("X");
    grainB->setName("Y");

    const struct {
        const char* command;
        std::function<void()> run;
        QString proposed;
    } rows[] = {
        {"nanotube",
         [] {
             NanotubeParameters tube;
             tube.n[0] = 8;
             tube.m[0] = 8;
             tube.repeats[0] = 1;
             createNanotube(&tube);
         },
         "C-C Nanotube8_8"},
        {"icosahedral particle",
         [] {
             ParticleParameters particle{2, 26, 3.0f, false, false};
             createIcosahedralParticle(particle);
         },
         "IcosahedralUnitN2"},
        {"octahedral particle", [&] { createOctahedralParticleWindow(openCopper(), 2); }, "Octahedral Particle"},
        {"paste",
         [&] {
             TCrystalWindow* source = openCopper();
             source->doCommandCopy();
             source->doCommandPaste();
         },
         "N"},
        {"duplicate", [&] { openCopper()->doCommandDuplicate(); }, "N"},
        {"duplicate of a name with separators",
         [&] {
             TCrystalWindow* source = openCopper();
             // A slash and a backslash cannot be part of a file name here; the proposal has an
             // underscore for each, so Cu/Ni\fcc becomes Cu_Ni_fcc.
             source->crystal->setName("Cu/Ni\\fcc");
             source->doCommandDuplicate();
         },
         "Cu_Ni_fcc"},
        {"atoms in a 3-D selection",
         [&] {
             TCrystalWindow* source = open(kFourCorners);
             drawBoxAround(source->crystalArea, pixelOf(source->crystal->displayAtoms[0]), 20);
             source->doCommandCreateCrystalFromAtomsInSelection();
         },
         "untitled"},
        {"cross-section Make Crystal",
         [&] {
             auto* section = new TCrossSectionWindow(new TCrossSection(grainA.get(), CrossSectionParameters()));
             // The new crystal is named after this title, with "Crystal Defined From " in front,
             // so it must be set before the command runs.
             section->setWindowTitle("Cross Section of X");
             section->doCommandCreateCrystal();
             delete section; // before the crystal it shows
         },
         "Crystal Defined From Cross Section of X"},
        {"interface Make Crystal",
         [&] {
             auto* window = new TInterfaceWindow(new TInterface(grainA.get(), grainB.get(), InterfaceParameters()));
             window->setWindowTitle("Interface X-Y");
             window->doCommandCreateCrystal();
             delete window;
         },
         "Crystal Defined From Interface X-Y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const qsizetype before = crystalWindows().size();
        row.run();
        // Some rows first open a source window and so add two, which is why the count is not
        // compared with an exact number. The crystal under test is in the newest window.
        ASSERT_GT(crystalWindows().size(), before);
        TCrystalWindow* made = crystalWindows().last();
        ASSERT_FALSE(made->crystal->hasFile);

        const QString proposed = folder.filePath(row.proposed + ".at");
        scriptedUi().clear();
        scriptedUi().queueAnswer(proposed); // the user presses Save
        made->doCommandSaveAs();
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(scriptedUi().calls[0].title, "Save File As");
        EXPECT_EQ(scriptedUi().calls[0].path, proposed);
        EXPECT_FALSE(bytesOf(proposed).isEmpty());
        // The title follows the saved file without its suffix: a pasted crystal that would be
        // titled N-1 is called N once saved as N.at.
        EXPECT_EQ(made->windowTitle(), row.proposed);
        EXPECT_EQ(made->crystal->fileInfo.absoluteFilePath(), proposed);
        // Rows that propose the same name do not meet a file of that name.
        QFile::remove(proposed);
    }
    // Hidden files are listed too, so a temporary file left by a save, or one written under
    // another name, would show up.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(CrystalWindowFileAndEdit, EditCommandsAndOtherMenus)
{
    TCrystalWindow* window = openCopper();
    TCrystal* crystal = window->crystal;
    showMenu(window, "menuEdit");
    // The state of a fresh window: with no atom selected, no annotation and no 3-D box, the last
    // three commands have nothing to act on.
    const struct {
        const char* name;
        const char* text;
        bool enabled;
    } edit[] = {{"actionCopy", "Copy Crystal", true},
                {"actionDuplicate", "Duplicate Crystal", true},
                {"actionSelect_All", "Select Visible Atoms", true},
                {"actionDeselectAllAtoms", "Deselect All Atoms", false},
                {"actionUndo", "Undo Last Annotation", false},
                {"actionCut_Atoms", "Cut Atoms inside of Selection", false}};
    for (const auto& e : edit) {
        EXPECT_EQ(action(window, e.name)->text(), e.text);
        EXPECT_EQ(action(window, e.name)->isEnabled(), e.enabled) << e.name;
    }
    EXPECT_TRUE(action(window, "actionLoad_Background_Image")->isEnabled());

    // Select Visible Atoms without a selection takes every atom; Deselect
    // returns them.
    action(window, "actionSelect_All")->trigger();
    EXPECT_EQ(crystal->displayAtoms[0].state, kAtomSelected);
    // The menu has to open again before the next trigger: Deselect was disabled when it last
    // opened, and triggering a disabled action does nothing.
    showMenu(window, "menuEdit");
    EXPECT_TRUE(action(window, "actionDeselectAllAtoms")->isEnabled());
    action(window, "actionDeselectAllAtoms")->trigger();
    EXPECT_EQ(crystal->displayAtoms[0].state, kAtomNormal);
    EXPECT_FALSE(crystal->hasSelectedAtoms);

    // Undo removes the newest annotation; the menu item is connected.
    auto* older = new TObject;
    auto* newer = new TObject;
    // Added oldest first; Undo has to take the last one and leave the first.
    crystal->addAnnotation(older);
    crystal->addAnnotation(newer);
    showMenu(window, "menuEdit");
    EXPECT_TRUE(action(window, "actionUndo")->isEnabled());
    action(window, "actionUndo")->trigger();
    ASSERT_EQ(crystal->annotations->count, 1);
    EXPECT_EQ(crystal->annotations->objectAtIndex(0), older);

    // The octahedral particle: a cubic group, or a metrically cubic P1 cell.
    const double right = std::asin(1.0);
    // Group 225 is enough even with b at 10.5. For group 1 the cell's own lengths decide: 10, 10,
    // 10 passes and 10, 10.5, 10 does not.
    const struct {
        int group;
        double a, b;
        bool enabled;
    } cubic[] = {{225, 10.0, 10.5, true}, {1, 10.0, 10.0, true}, {1, 10.0, 10.5, false}};
    for (const auto& c : cubic) {
        crystal->spaceGroupNumber = int16_t(c.group);
        setTestCell(*crystal, c.a, c.b, 10.0, right, right, right);
        showMenu(window, "menuCommands");
        EXPECT_EQ(action(window, "actionCreateOctahedralParticleFromCube")->isEnabled(), c.enabled) << c.group;
    }

    showMenu(window, "menuDisplay_Style");
    EXPECT_TRUE(action(window, "actionBall_and_Stick")->isChecked());
    // Kind 3 is the red background; Red must then be checked and Black not.
    window->colorKind = 3;
    showMenu(window, "menuBackground_color");
    EXPECT_TRUE(action(window, "actionRed")->isChecked());
    EXPECT_FALSE(action(window, "actionBlack")->isChecked());
    // 1 shows the reciprocal lattice, for which OpenGL is not offered. The field is set by hand
    // here, without the view command, and goes back to 0, the real lattice, before the window is
    // taken down.
    crystal->latticeView = 1;
    showMenu(window, "menuDisplay_Option");
    EXPECT_FALSE(action(window, "actionUse_OpenGL")->isEnabled());
    showMenu(window, "menuView");
    EXPECT_TRUE(action(window, "actionReciprocal_Lattice")->isChecked());
    EXPECT_TRUE(action(window, "actionReciprocal_Lattice_Options")->isEnabled());
    crystal->latticeView = 0;
}
