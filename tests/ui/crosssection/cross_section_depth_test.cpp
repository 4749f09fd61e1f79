// A cross-section n repeat distances deep, asked for in the new-cross-section
// dialog, holds the atoms of the closed box n x L deep: the reference counts
// are ASE's expansion of the same structure files
// (tools/cross_section_reference.py).

#include <gtest/gtest.h>

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextStream>
#include <cmath>
#include <map>
#include <memory>

#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "model/crystal/structure_file_record.h"
#include "scripted_user_interaction.h"
#include "slab_test_support.h"
#include "ui/dialogs/create_new_cross_section_dialog.h"

namespace {

struct ReferenceCase {
    QString crystal;
    double zone[3] = {0, 0, 0};
    int n = 0;
    float width = 0, height = 0;
    double depth = 0;
    int atoms = 0, nearFace = 0, farFace = 0;
};

struct ReferenceFrame {
    double x0 = 0, y0 = 0;
    double axes[3][3] = {}; // fractional components of the slab's unit x, y, z
};

struct Reference {
    std::vector<ReferenceCase> cases;
    std::map<QString, ReferenceFrame> frames;
};

Reference readReference()
{
    Reference reference;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/cross_section_reference.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (f.size() == 12 && f[0] == "case") {
            ReferenceCase c;
            c.crystal = f[1];
            for (int k = 0; k < 3; ++k)
                c.zone[k] = f[2 + k].toDouble();
            c.n = f[5].toInt();
            c.width = f[6].toFloat();
            c.height = f[7].toFloat();
            c.depth = f[8].toDouble();
            c.atoms = f[9].toInt();
            c.nearFace = f[10].toInt();
            c.farFace = f[11].toInt();
            reference.cases.push_back(c);
        } else if (f.size() == 16 && f[0] == "frame") {
            ReferenceFrame& frame = reference.frames[f[1]];
            frame.x0 = f[5].toDouble();
            frame.y0 = f[6].toDouble();
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    frame.axes[i][k] = f[7 + 3 * i + k].toDouble();
        }
    }
    return reference;
}

std::unique_ptr<TCrystal> readStructure(const QString& name)
{
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/") + name + QStringLiteral(".at"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray text = file.readAll();
    auto crystal = std::make_unique<TCrystal>(new StructureFileRecord(text.constData(), kStructureFileNative));
    crystal->setName(name);
    return crystal;
}

template <typename W>
W* child(QDialog& dialog, const char* name)
{
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

int atomsAtDepth(const TCrossSection& section, double z)
{
    int count = 0;
    for (int i = 0; i < section.displayCount; ++i)
        count += std::fabs(section.displayAtoms[i].atom.z - z) < 1e-4;
    return count;
}

} // namespace

// The depth label shows two decimals (3.25 for ZnO's a = 3.253 A, 11.56 for
// the garnet's 11.565 A); the slab is cut n x L deep all the same, so its far
// face holds as many atoms as its near face, and the whole box matches an
// independent count of the lattice sites in it.
TEST(CrossSectionDepth, NRepeatsDeepHoldsTheAtomsOfTheClosedBox)
{
    const Reference reference = readReference();
    ASSERT_EQ(reference.cases.size(), 6u);
    std::map<QString, std::unique_ptr<TCrystal>> crystals;
    for (const ReferenceCase& c : reference.cases) {
        SCOPED_TRACE(testing::Message() << c.crystal.toStdString() << " [" << c.zone[0] << " " << c.zone[1] << " "
                                        << c.zone[2] << "] n = " << c.n);
        std::unique_ptr<TCrystal>& crystal = crystals[c.crystal];
        if (!crystal)
            crystal = readStructure(c.crystal);
        ASSERT_GT(crystal->unitCellAtomCount, 0);

        // The dialog as the crystal window opens it, answered as a user would.
        CrossSectionParameters p;
        p.crystal = crystal.get();
        p.integralDepth = p.repeatDistance = float(crystal->directVectorLength(Vector4(0, 0, 1, 0)));
        TCreateNewCrossSectionDialog dialog(&p, nullptr);
        const char* zoneFields[3] = {"zoneAxisH", "zoneAxisK", "zoneAxisL"};
        for (int k = 0; k < 3; ++k)
            child<QLineEdit>(dialog, zoneFields[k])->setText(QString::number(c.zone[k]));
        child<QLineEdit>(dialog, "width")->setText(QString::number(c.width));
        child<QLineEdit>(dialog, "height")->setText(QString::number(c.height));
        child<QGroupBox>(dialog, "useFixedDepth")->setChecked(true);
        child<QRadioButton>(dialog, "integralDepthButton")->setChecked(true);
        child<QLineEdit>(dialog, "timesRepeatDistance")->setText(QString::number(c.n));
        // The label still shows two decimals.
        EXPECT_EQ(child<QLabel>(dialog, "integralDepth")->text(), QString::asprintf("%.2f", c.depth));
        scriptedUi().clear();
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << scriptedUi().messages().join("|").toStdString();
        dialog.saveParameters();
        EXPECT_NEAR(p.depth, c.depth, 1e-6);

        TCrossSection section(crystal.get(), p);
        EXPECT_NEAR(section.blockDepth(), c.depth, 1e-6 * c.depth);
        // The same frame and lattice offset as the reference, or its count
        // would be of another box.
        const ReferenceFrame& frame = reference.frames.at(c.crystal);
        EXPECT_NEAR(section.latticeOffset.x, frame.x0, 1e-4);
        EXPECT_NEAR(section.latticeOffset.y, frame.y0, 1e-4);
        for (int i = 0; i < 3; ++i) {
            Vector4 unit(i == 0, i == 1, i == 2, 0.0), f;
            transformVector(f, section.slabToFractional, unit);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(f[k], frame.axes[i][k], 1e-6) << "slab axis " << i << ", component " << k;
        }

        EXPECT_EQ(section.displayCount, c.atoms);
        EXPECT_EQ(atomsAtDepth(section, 0.0), c.nearFace);
        EXPECT_EQ(atomsAtDepth(section, section.blockDepth()), c.farFace);
        EXPECT_EQ(c.farFace, c.nearFace);
    }
}

// The lower face across the slab (y = -H/2) keeps the atoms that lie on it
// within the tolerance the upper face has: in a 4 A cubic lattice whose rows
// sit at y = -2 + 4j, a 12 A high box holds the rows at -6 and +6 alike,
// whether its height is exact or a hair larger or smaller.
TEST(CrossSectionDepth, LowerAndUpperFacesTakeTheSameTolerance)
{
    const auto crystal = cubicCrystal(4.0);
    for (const float height : {12.0f, 12.0004f, 11.9996f}) {
        SCOPED_TRACE(height);
        TCrossSection section(crystal.get(), sectionParameters(0, 0, 1, 8.0f, height));
        ASSERT_NEAR(section.latticeOffset.y, -2.0, 1e-6);
        int lower = 0, upper = 0;
        for (int i = 0; i < section.displayCount; ++i) {
            const float y = section.displayAtoms[i].atom.y;
            EXPECT_GE(y, -height / 2);
            EXPECT_LE(y, height / 2);
            lower += std::fabs(y + height / 2) < 1e-3f;
            upper += std::fabs(y - height / 2) < 1e-3f;
        }
        // Columns at x = 2 and 6, on both faces along the zone.
        EXPECT_EQ(upper, 4);
        EXPECT_EQ(lower, 4);
    }
}
