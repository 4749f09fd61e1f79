/*
 * Drives the ways a section leaves the program: XYZ files of its visible atoms, and saves or
 * slices of a unit cell defined by clicking on it. The cell tests follow one path: fix the view,
 * click origin, corner A and corner B, queue the replies to the coming dialogs, then call the save
 * or slice and read the files back. Replies have to be queued before the call, because the dialogs
 * are answered while it runs. Files go to a temporary directory that is removed with its object.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>

#include "model/annotations/unit_cell.h"
#include "scripted_user_interaction.h"
#include "slab_test_support.h"

namespace {

// A file that ends in a newline gives one empty last piece, so callers count one line more than
// was written. A file that can't be opened gives an empty list, which the size assertions of the
// callers catch before they index into it.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n');
}

// Clicks the unit-cell tool at the slab points (x, y) of the section.
void clickCell(TCrossSection& section, const std::vector<std::pair<double, double>>& points)
{
    // Points pass through slabToScreen and are rounded to whole pixels, so zoom and view centre
    // must be set before the clicks. The order matters too: origin, then corner A, then corner B.
    for (const auto& [x, y] : points) {
        const Vector3 s = section.slabToScreen(Vector3(x, y, 0));
        section.defineUnitCell(QPoint(int(std::lround(s.x)), int(std::lround(s.y))), false, false);
    }
}

} // namespace

// One of the four atoms is cut first, so both writers have to count and write three.
TEST(CrossSectionExport, XyzFilesOfVisibleAtoms)
{
    QTemporaryDir dir;
    const auto crystal = cubicCrystal(4.0);
    // 8 x 4 A, 1 A deep: atoms at x = 2, 6 and y = -2, 2 on the bottom face.
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1, 8.0f, 4.0f, 1.0f));
    ASSERT_EQ(section.displayCount, 4);
    section.displayAtoms[0].setState(kAtomRemoved);

    const QString path = dir.filePath("slab.xyz");
    ASSERT_TRUE(section.writeXYZFile(path));
    QStringList lines = linesOf(path);
    // Count, title and three atoms make five lines; the empty piece is the sixth.
    ASSERT_EQ(lines.size(), 6); // and the empty piece after the last newline
    EXPECT_EQ(lines[0], "3");
    EXPECT_EQ(lines[1], "xyz-file");
    for (int i = 2; i < 5; ++i) {
        const QStringList f = lines[i].split(' ');
        ASSERT_EQ(f.size(), 4);
        EXPECT_EQ(f[0], "Cu");
        // The file is centred on the block: with W = 8, the atoms at x = 2 and 6 come out at -2
        // and 2. Slab y is already centred and stays at -2 or 2.
        EXPECT_EQ(std::fabs(f[1].toDouble()), 2.0); // x - W/2
        EXPECT_EQ(std::fabs(f[2].toDouble()), 2.0);
        EXPECT_EQ(f[3].toDouble(), -0.5);           // z - D/2
    }

    // The view form halves the extent of the visible atoms on each axis.
    ASSERT_TRUE(section.writeViewXYZFile(path));
    lines = linesOf(path);
    EXPECT_EQ(lines[0], "3");
    for (int i = 2; i < 5; ++i) {
        const QStringList f = lines[i].split(' ');
        // The three atoms left still span 4 A on both axes, so 2 is taken off each coordinate: x =
        // 2 and 6 become 0 and 4, and y = -2 and 2 become -4 and 0.
        EXPECT_TRUE(f[1].toDouble() == 0.0 || f[1].toDouble() == 4.0) << lines[i].toStdString();
        EXPECT_TRUE(f[2].toDouble() == -4.0 || f[2].toDouble() == 0.0) << lines[i].toStdString();
    }

    scriptedUi().clear();
    // The directory "missing" is never created, so opening the file fails in both writers and each
    // reports it once.
    const QString unwritable = dir.filePath("missing/slab.xyz");
    EXPECT_FALSE(section.writeXYZFile(unwritable));
    EXPECT_FALSE(section.writeViewXYZFile(unwritable));
    ASSERT_EQ(scriptedUi().messages().size(), 2);
    for (const QString& message : scriptedUi().messages())
        EXPECT_TRUE(message.startsWith("Unable to save the file " + unwritable)) << message.toStdString();
}

// The click state counts the corners accepted so far: 1 after the origin, 2 after corner A, and 0
// again once corner B completes the cell.
TEST(CrossSectionExport, UnitCellClicks)
{
    const auto crystal = cubicCrystal(4.0);
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    // 10 pixels per angstrom from a whole-pixel origin: clicks land on whole angstroms.
    section.zoom = 10.0f;
    section.viewCentre = Vector3(100, 300, 0);
    section.constrainClicks = false; // free points
    // The log is compared as one whole text at the end, so it has to start empty.
    clearLog();
    scriptedUi().clear();

    // A second click on the origin is ignored.
    clickCell(section, {{10, 0}, {10, 0}});
    EXPECT_EQ(section.unitCellClickState, 1);
    // B on the line O-A or near it, on either side of the origin: refused
    // naming what to click, the next click replaces B.
    clickCell(section, {{20, 0}});
    // Angles are measured at the origin (10, 0) from edge A, which points along +x. B at (30, 0.5)
    // gives atan(0.5 / 20) = 1.43 degrees, and B at (0, -1) gives 180 - 5.71 = 174.29.
    const struct {
        std::pair<double, double> b;
        const char* said;
    } flat[] = {
        {{30, 0.5}, "too small: corner B makes 1.43\u00b0 with edge A, within 10\u00b0 of the line through the origin "
                    "and corner A, so the cell would be nearly flat."},
        {{30, 0}, "too small: corner B makes 0.00\u00b0 with edge A, within 10\u00b0 of the line through the origin "
                  "and corner A, so the cell would be flat."},
        {{0, 0}, "too large: corner B makes 180.00\u00b0 with edge A, within 10\u00b0 of the line through the origin "
                 "and corner A, so the cell would be flat."},
        {{0, -1}, "too large: corner B makes 174.29\u00b0 with edge A, within 10\u00b0 of the line through the "
                  "origin and corner A, so the cell would be nearly flat."},
    };
    for (const auto& f : flat) {
        SCOPED_TRACE(f.said);
        scriptedUi().clear();
        clickCell(section, {f.b});
        EXPECT_EQ(scriptedUi().messages().join("\n").toStdString(),
                  std::string("Unit Cell Angle is ") + f.said
                      + " Click a point for corner B off that line, between 10\u00b0 and 170\u00b0 from edge A. Press "
                        "Escape, or choose the Unit Cell tool again, to start over from a new origin.");
        // A refused B leaves the origin and corner A in place, which is why the loop can offer one
        // bad point after another without clicking them again.
        EXPECT_EQ(section.unitCellClickState, 2);
        EXPECT_FALSE(section.unitCellDefined);
    }
    scriptedUi().clear();
    // From the origin (10, 0) this B lies 10 A straight up, so gamma is 90 degrees. The third edge
    // isn't clicked; it comes out as the 4 A depth of the slab.
    clickCell(section, {{10, 10}});
    ASSERT_TRUE(section.unitCellDefined);
    EXPECT_EQ(section.unitCellClickState, 0);
    const TUnitCell& cell = *section.definedUnitCell;
    EXPECT_FLOAT_EQ(cell.lengthA, 10.0f);
    EXPECT_FLOAT_EQ(cell.lengthB, 10.0f);
    EXPECT_FLOAT_EQ(cell.lengthC, 4.0f);
    EXPECT_FLOAT_EQ(cell.gamma, 90.0f);
    EXPECT_EQ(loggedText(), "Origin of unit cell (10.00 Å, 0.00 Å)\n\n"
                            "Lattice parameter A = 10.00 Å, Position (20.00 Å, 0.00 Å)\n\n"
                            "Lattice parameter B = 10.00 Å\t Position (10.00 Å, 10.00 Å)\nAngle = 90.00 Deg.\n\n"
                            "Lattice parameter C = 4.00 Å\n\n");
}

// Copper at height 0 and oxygen at half height give two atom layers, 2 A apart in a 4 A cell.
TEST(CrossSectionExport, SlicesOfTheDefinedCell)
{
    QTemporaryDir dir;
    auto crystal = std::make_unique<TCrystal>();
    buildTestCrystal(*crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 0.5}});
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    // The view is fitted first, since the clicks are turned into pixels with it.
    section.fitToViewSize(880, 657);
    // A cell one lattice repeat wide on the atoms at (3, -2), (7, -2), (3, 2).
    clickCell(section, {{3, -2}, {7, -2}, {3, 2}});
    ASSERT_TRUE(section.unitCellDefined);
    // A dimmed atom is sliced like any other.
    for (int i = 0; i < section.displayCount; ++i)
        section.cellAtoms[i].opacity = 10.0f;

    scriptedUi().clear();
    int offered = 0;
    scriptedUi().queueDialog([&](QDialog* d) {
        // The value is read before the dialog is accepted, to catch the number of slices it
        // proposes by itself.
        offered = d->findChild<QSpinBox*>("numSlices")->value();
        d->accept();
    });
    // The slice number goes in front of the extension, so base_.at leads to base_0.at and
    // base_1.at.
    scriptedUi().queueAnswer(dir.filePath("base_.at"));
    section.sliceDefinedUnitCell();
    EXPECT_EQ(offered, 2);
    // Slicing uses up the defined cell, so the second part of the test has to click it again.
    EXPECT_EQ(section.definedUnitCell, nullptr);
    EXPECT_EQ(scriptedUi().messages(), QStringList());
    for (int s = 0; s < 2; ++s) {
        const QStringList lines = linesOf(dir.filePath(QString("base_%1.at").arg(s)));
        ASSERT_GT(lines.size(), 8) << s;
        EXPECT_EQ(lines[0], "Vantrel Structure File");
        EXPECT_EQ(lines[1], "1");
        // Two slices of a 4 A cell are 2 A high each.
        EXPECT_EQ(lines[2], "4.0 4.0 2.0 90.0 90.0 90.0");
        EXPECT_EQ(lines[6], "1 1");
        const QStringList atom = lines[7].split(' ');
        EXPECT_EQ(atom[1], s == 0 ? "Cu" : "O");
        // Heights are counted from the slice's own floor: the oxygen at 2 A in the cell is at 0 in
        // the second slice.
        EXPECT_EQ(atom[4].toDouble(), 0.0); // at the bottom of its slice
    }

    // One slice: the whole cell in one file.
    clickCell(section, {{3, -2}, {7, -2}, {3, 2}});
    ASSERT_TRUE(section.unitCellDefined);
    scriptedUi().queueDialog([](QDialog* d) {
        d->findChild<QSpinBox*>("numSlices")->setValue(1);
        d->accept();
    });
    scriptedUi().queueAnswer(dir.filePath("one_.at"));
    section.sliceDefinedUnitCell();
    EXPECT_EQ(scriptedUi().messages(), QStringList());
    const QStringList lines = linesOf(dir.filePath("one_0.at"));
    ASSERT_GT(lines.size(), 9);
    EXPECT_EQ(lines[2], "4.0 4.0 4.0 90.0 90.0 90.0");
    // Both atoms are now in the one file, and the oxygen keeps its height of 2 / 4 = 0.5.
    EXPECT_EQ(lines[6], "2 2");
    EXPECT_EQ(lines[7].split(' ').value(1), "Cu");
    EXPECT_EQ(lines[7].split(' ').value(4).toDouble(), 0.0);
    EXPECT_EQ(lines[8].split(' ').value(1), "O");
    EXPECT_EQ(lines[8].split(' ').value(4).toDouble(), 0.5);
    EXPECT_FALSE(QFile::exists(dir.filePath("one_1.at")));
}

TEST(CrossSectionExport, SlicesCarryEveryDigit)
{
    // An atom at a third of the cell's height, sliced whole: its height is
    // written with every digit, as Save Unit Cell writes it.
    QTemporaryDir dir;
    auto crystal = std::make_unique<TCrystal>();
    buildTestCrystal(*crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 1.0 / 3.0}});
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    clickCell(section, {{3, -2}, {7, -2}, {3, 2}});
    ASSERT_TRUE(section.unitCellDefined);
    scriptedUi().clear();
    scriptedUi().queueDialog([](QDialog* d) {
        // With a single slice the cell keeps its full height, so the fraction in the file is still
        // the third that was put in.
        d->findChild<QSpinBox*>("numSlices")->setValue(1);
        d->accept();
    });
    scriptedUi().queueAnswer(dir.filePath("third_.at"));
    section.sliceDefinedUnitCell();
    EXPECT_EQ(scriptedUi().messages(), QStringList());
    const QStringList lines = linesOf(dir.filePath("third_0.at"));
    ASSERT_GT(lines.size(), 9);
    // The whole line is compared, so the twelve decimals of the height and the short form of the
    // other numbers are fixed together.
    EXPECT_EQ(lines[8], "2 O 0.0 0.0 0.333333333333 0.5 1.0");
}

TEST(CrossSectionExport, ACellWithoutAtomsWritesNoFile)
{
    // A cell of free points between the atoms, which stand every 4
    // angstrom from (3, -2): no save or slice of it writes a file.
    QTemporaryDir dir;
    auto crystal = std::make_unique<TCrystal>();
    buildTestCrystal(*crystal, 4.0, 4.0, 4.0, {{29, 0.0, 0.0, 0.0}, {8, 0.0, 0.0, 0.5}});
    TCrossSection section(crystal.get(), sectionParameters(0, 0, 1));
    section.fitToViewSize(880, 657);
    // The corners must stay where they are clicked, away from any atom.
    section.constrainClicks = false;
    for (const char* name : {"empty.cif", "empty.at", "empty.xyz", "slices.at"}) {
        SCOPED_TRACE(name);
        // The cell covers x from 4 to 6 and y from -1 to 1, which leaves 1 A to the atoms at x = 3
        // and 7 and y = -2 and 2.
        clickCell(section, {{4, -1}, {6, -1}, {4, 1}});
        ASSERT_TRUE(section.unitCellDefined);
        scriptedUi().clear();
        scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
        scriptedUi().queueAnswer(dir.filePath(name));
        if (QString(name).startsWith("slices"))
            section.sliceDefinedUnitCell();
        else
            section.saveDefinedUnitCell();
        EXPECT_EQ(scriptedUi().messages(), QStringList{"Unit Cell contains no atoms"});
        // The directory is checked as a whole, because slicing would not use the queued name
        // unchanged.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // The cell is still there after a refused save; without removing it the next round would
        // not start from a fresh origin.
        section.deleteDefinedUnitCell();
    }
}

// The atomic numbers 1 to 3 serve as tags for the starting places. Height 0.1 starts in the second
// place, so tag 2 must arrive first with it.
TEST(CrossSectionExport, SortAtomsByZ)
{
    AtomSite atoms[3];
    const double z[3] = {0.5, 0.1, 0.3};
    for (int i = 0; i < 3; ++i) {
        atoms[i].z = z[i];
        atoms[i].atomicNumber = static_cast<int16_t>(i + 1);
    }
    sortAtomsByZ(atoms, 3);
    EXPECT_EQ(atoms[0].z, 0.1);
    EXPECT_EQ(atoms[1].z, 0.3);
    EXPECT_EQ(atoms[2].z, 0.5);
    EXPECT_EQ(atoms[0].atomicNumber, 2); // records move whole
}
