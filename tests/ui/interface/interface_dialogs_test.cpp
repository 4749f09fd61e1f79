#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "ui/app/open_commands.h"
#include "ui/crystalview/crystal_window.h"
#include "document_window_test.h"
#include "ui/interface/create_new_interface_dialog.h"
#include "ui/interface/edit_interface_dialog.h"
#include "ui/interface/interface_options_dialog.h"
#include "model/crystal/structure_file_record.h"
#include "interface_test_support.h"
#include "recorded_progress.h"
#include "scripted_user_interaction.h"
#include "../../model/crystal/test_crystal_builder.h"

namespace {

// A P1 cell with hexagonal axes: a = 3, c = 5, gamma 120 degrees.
std::unique_ptr<TCrystal> hexagonalCrystal(const char* name)
{
    auto crystal = std::make_unique<TCrystal>();
    const double right = std::asin(1.0);
    setTestCell(*crystal, 3.0, 3.0, 5.0, right, right, right * 4.0 / 3.0);
    setTestBasis(*crystal, {{30, 0.0, 0.0, 0.0}}, true);
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(1, false);
    crystal->updateViewMatrix();
    crystal->hexagonalAxes = true;
    crystal->setName(name);
    return crystal;
}

// A structure file of the cross-section fixtures, opened as a crystal of
// that name.
std::unique_ptr<TCrystal> structureFixture(const char* file, const char* name)
{
    QFile source(QDir::cleanPath(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crosssection/") +
                                 QString::fromLatin1(file) + QStringLiteral(".at")));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << file;
    const QByteArray text = source.readAll();
    auto crystal = std::make_unique<TCrystal>(new StructureFileRecord(text.constData(), kStructureFileNative));
    crystal->setName(name);
    return crystal;
}

template <typename W = QLineEdit>
W* child(QWidget* dialog, const char* name)
{
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void setBox(QWidget* dialog, const char* name, const char* text)
{
    child(dialog, name)->setText(QString::fromLatin1(text));
}

void setBoxes(QWidget* dialog, std::initializer_list<const char*> names, std::initializer_list<const char*> texts)
{
    auto text = texts.begin();
    for (const char* name : names)
        setBox(dialog, name, *text++);
}

bool sameIndices(const Vector4& v, double x, double y, double z, double w)
{
    return v.x == x && v.y == y && v.z == z && v.w == w;
}

class NewInterfaceDialogTest : public DocumentWindowTest
{
protected:
    TCrystalWindow* openCubic(const char* name) { return openCrystalWindow(cubicCrystal(4.0, name).release()); }
};

TEST_F(NewInterfaceDialogTest, OneCrystalWindowFillsBothListsAndOkBuildsTwoCopies)
{
    TCrystalWindow* window = openCubic("X");
    QStringList listsA, listsB, widths;
    scriptedUi().queueDialog([&](QDialog* dialog) {
        for (int i = 0; i < child<QComboBox>(dialog, "chooseCrystalA")->count(); ++i)
            listsA << child<QComboBox>(dialog, "chooseCrystalA")->itemText(i);
        for (int i = 0; i < child<QComboBox>(dialog, "chooseCrystalB")->count(); ++i)
            listsB << child<QComboBox>(dialog, "chooseCrystalB")->itemText(i);
        widths << child(dialog, "interfaceWidth")->text() << child(dialog, "interfaceHeight")->text();
        dialog->accept();
    });
    std::unique_ptr<TInterface> interface = createInterfaceFromDialog(nullptr);
    EXPECT_EQ(listsA, QStringList{window->windowTitle()});
    EXPECT_EQ(listsB, listsA);
    EXPECT_EQ(widths, (QStringList{"50", "50"}));
    EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
    ASSERT_NE(interface, nullptr);
    EXPECT_NE(interface->crystalA, window->crystal);
    EXPECT_NE(interface->crystalB, window->crystal);
    EXPECT_NE(interface->crystalA, interface->crystalB);
    EXPECT_STREQ(interface->crystalA->name, "X");
    EXPECT_STREQ(interface->crystalB->name, "X");
    EXPECT_TRUE(interface->orientationUsable);
    EXPECT_GT(atomsOf(*interface, interface->crystalA), 0);
    EXPECT_GT(atomsOf(*interface, interface->crystalB), 0);

    // Cancel builds nothing.
    EXPECT_EQ(createInterfaceFromDialog(nullptr), nullptr);
}

TEST_F(NewInterfaceDialogTest, TheCommandRunsTheDialogOnlyWithACrystalWindow)
{
    newInterfaceDocument();
    EXPECT_TRUE(scriptedUi().calls.empty());
    openCubic("X");
    newInterfaceDocument();
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "dialog");
    EXPECT_EQ(scriptedUi().calls[0].text, "TCreateNewInterfaceDialog");
}

// A deep interface (aluminium on itself along [1 1 60] in the plane
// (1 -1 0), which repeats only every 1/2 [1 1 60]): run to its end, every step of
// its build reports in one progress window and moves forward; cancelled at a
// report of any step, it stops there, builds nothing and leaves the dialog
// open. The steps are those the build reports, not a list of them here.
TEST_F(NewInterfaceDialogTest, ADeepBuildCancelledInAnyStepLeavesTheDialogOpenAndNothingBuilt)
{
    openCrystalWindow(newTestCrystal(4.0495, 4.0495, 4.0495, 90, 90, 90, {{13, 0, 0, 0}}, 225));
    auto build = [](int& result) {
        scriptedUi().clear();
        clearLog();
        scriptedUi().queueAnswer(0); // Build, when told the depth
        InterfaceParameters p;
        TCreateNewInterfaceDialog dialog(&p, nullptr);
        const std::pair<const char*, const char*> typed[] = {
            {"interfaceH", "1"}, {"interfaceK", "-1"}, {"interfaceL", "0"},       {"zoneAxisUH", "1"},
            {"zoneAxisVK", "1"}, {"zoneAxisWL", "60"}, {"interfaceWidth", "40"}, {"interfaceHeight", "40"}};
        for (const auto& [box, text] : typed)
            child<QLineEdit>(&dialog, box)->setText(QString::fromLatin1(text));
        dialog.accept();
        EXPECT_EQ(scriptedUi().calls.size(), 1u);
        if (!scriptedUi().calls.empty()) {
            EXPECT_EQ(scriptedUi().calls[0].kind, "question");
            EXPECT_EQ(scriptedUi().calls[0].title, "Quarvex");
        }
        result = dialog.result();
        return std::move(dialog.built);
    };

    RecordedProgress whole;
    int result = -1;
    ASSERT_NE(build(result), nullptr);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(whole.views, 1);
    // Placing the atoms, storing, sorting and projecting them at least.
    ASSERT_NO_FATAL_FAILURE(expectEveryStepAdvances(whole, 4));

    for (qsizetype i = 0; i < whole.labels.size(); ++i) {
        for (const int report : {1, int(whole.stepReports[i].size() / 2)}) {
            SCOPED_TRACE(QStringLiteral("%1, report %2").arg(whole.labels[i]).arg(report).toStdString());
            RecordedProgress cancelling;
            cancelling.cancelDuring = whole.labels[i];
            cancelling.cancelAtStepReport = report;
            EXPECT_EQ(build(result), nullptr);
            EXPECT_NE(result, QDialog::Accepted);
            // Stopped at the report Cancel answered: no later report.
            ASSERT_GT(cancelling.labels.size(), i);
            EXPECT_EQ(cancelling.labels.mid(0, i + 1), whole.labels.mid(0, i + 1));
            EXPECT_EQ(cancelling.stepReports[i].size(), report + 1);
            for (qsizetype later = i + 1; later < cancelling.stepReports.size(); ++later)
                EXPECT_TRUE(cancelling.stepReports[later].isEmpty()) << cancelling.labels[later].toStdString();
            EXPECT_TRUE(loggedText().contains("The interface's build was cancelled"));
        }
    }
}

TEST_F(NewInterfaceDialogTest, TheDialogProposesTheCrystalOfTheWindowItWasOpenedFrom)
{
    TCrystalWindow* windows[2] = {openCubic("X"), openCubic("Y")};
    // The second window first: the oldest is no longer what it proposes.
    for (TCrystalWindow* from : {windows[1], windows[0]}) {
        SCOPED_TRACE(from->windowTitle().toStdString());
        QString listedA, listedB;
        TCrystal* proposed = nullptr;
        scriptedUi().clear();
        scriptedUi().queueDialog([&](QDialog* dialog) {
            listedA = child<QComboBox>(dialog, "chooseCrystalA")->currentText();
            listedB = child<QComboBox>(dialog, "chooseCrystalB")->currentText();
            proposed = static_cast<TCreateNewInterfaceDialog*>(dialog)->parameters->crystalA;
            dialog->reject();
        });
        from->doCommandNewInterface();
        EXPECT_EQ(listedA, from->windowTitle());
        EXPECT_EQ(listedB, from->windowTitle());
        EXPECT_EQ(proposed, from->crystal);
    }
}

// Degenerate input stays in the dialog with a message; the record holds
// what was typed.
TEST_F(NewInterfaceDialogTest, OkRefusesWhatGivesNoBicrystal)
{
    openCubic("X");
    const struct {
        const char* what;
        std::initializer_list<const char*> boxes;
        std::initializer_list<const char*> texts;
        const char* message;
    } cases[] = {
        {"plane of A all zero", {"crystalA_PlaneH"}, {"0"}, "The indices of the plane of crystal A (X) must not all be 0: see \"Planes\" of crystal A."},
        {"direction of B all zero", {"crystalB_DirectionV"}, {"0"},
         "The indices of the direction of crystal B (X) must not all be 0: see \"Directions\" of crystal B."},
        {"zone axis all zero", {"zoneAxisWL"}, {"0"}, "The indices of a plane, a direction or an axis must not all be 0: see \"Zone Axis\"."},
        {"interface normal along the zone", {"interfaceK", "interfaceL"}, {"0", "1"},
         "The normal of the interface plane lies along the zone axis: see \"Interface Plane [HKL]\" and \"Zone Axis\"."},
        {"zone axis out of the interface plane", {"zoneAxisVK"}, {"1"},
         "The zone axis does not lie in the interface plane: see \"Interface Plane [HKL]\" and \"Zone Axis\"."},
        {"directions out of their planes", {"crystalA_DirectionU", "crystalB_DirectionU"}, {"1", "1"},
         "The direction of crystal A (X) does not lie in its plane: see \"Planes\" and \"Directions\" of crystal A."},
        // Each 0.057 degrees out of (100), to either side: each lies in its
        // plane within the tolerance, but the two angles differ by 0.115.
        {"angles differing", {"crystalA_DirectionU", "crystalA_DirectionV", "crystalB_DirectionU", "crystalB_DirectionV"},
         {"1", "1000", "-1", "1000"},
         "The angle between plane and direction of crystal A (X) differs from that of crystal B (X): see \"Planes\" and \"Directions\"."},
        // Display sizes that give no picture, named by their field.
        {"width 1e38", {"interfaceWidth"}, {"1e38"}, "\"Width [Å]\" must be a number from 1 to 10000."},
        {"width 10^6", {"interfaceWidth"}, {"1000000"}, "\"Width [Å]\" must be a number from 1 to 10000."},
        {"height 0", {"interfaceHeight"}, {"0"}, "\"Height [Å]\" must be a number from 1 to 10000."},
        {"height abc", {"interfaceHeight"}, {"abc"}, "\"Height [Å]\" must be a number from 1 to 10000."},
    };
    for (const auto& c : cases) {
        scriptedUi().clear();
        InterfaceParameters p;
        TCreateNewInterfaceDialog dialog(&p, nullptr);
        setBoxes(&dialog, c.boxes, c.texts);
        dialog.accept();
        EXPECT_EQ(dialog.result(), 0) << c.what;
        EXPECT_EQ(dialog.built, nullptr) << c.what;
        EXPECT_EQ(scriptedUi().messages(), QStringList{QString::fromUtf8(c.message)}) << c.what;
    }

    // The command opens no window for a refused size.
    scriptedUi().clear();
    const int windows = gWindowList.count;
    scriptedUi().queueDialog([](QDialog* dialog) {
        setBox(dialog, "interfaceWidth", "1e38");
        dialog->accept();
        EXPECT_TRUE(dialog->isVisible());
        dialog->reject();
    });
    newInterfaceDocument();
    EXPECT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_EQ(gWindowList.count, windows);
}

// Wurtzite ZnO, on hexagonal axes with its direction typed in four indices,
// over a garnet: the plane and direction of each crystal are checked before
// the two are compared, and a fault is named by the crystal that has it.
// Nothing is built on a refusal.
TEST_F(NewInterfaceDialogTest, PlaneAndDirectionFaultsNameTheirCrystal)
{
    openCrystalWindow(structureFixture("zno_wurtzite", "ZnO").release());
    openCrystalWindow(structureFixture("garnet", "garnet").release());
    const struct {
        const char* what;
        std::initializer_list<const char*> directionA; // u, v, w of [u v t w]
        std::initializer_list<const char*> directionB;
        const char* message; // null: the interface is built
    } cases[] = {
        {"A's direction out of its plane", {"2", "-1", "3"}, {"1", "-1", "0"},
         "The direction of crystal A (ZnO) does not lie in its plane: see \"Planes\" and \"Directions\" of crystal A."},
        {"B's direction out of its plane", {"2", "-1", "0"}, {"1", "0", "0"},
         "The direction of crystal B (garnet) does not lie in its plane: see \"Planes\" and \"Directions\" of crystal B."},
        {"A's direction along its normal", {"0", "0", "1"}, {"1", "-1", "0"},
         "The direction of crystal A (ZnO) lies along the normal of its plane: see \"Planes\" and \"Directions\" of crystal A."},
        {"B's direction along its normal", {"2", "-1", "0"}, {"1", "1", "1"},
         "The direction of crystal B (garnet) lies along the normal of its plane: see \"Planes\" and \"Directions\" of crystal B."},
        {"both directions along their normals", {"0", "0", "1"}, {"1", "1", "1"},
         "The direction of crystal A (ZnO) lies along the normal of its plane: see \"Planes\" and \"Directions\" of crystal A."},
        {"a valid pair", {"2", "-1", "0"}, {"1", "-1", "0"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scriptedUi().clear();
        int result = -1;
        Vector4 directionA;
        scriptedUi().queueDialog([&](QDialog* dialog) {
            child<QComboBox>(dialog, "chooseCrystalB")->setCurrentIndex(1);
            auto* fourIndexA = child<QCheckBox>(dialog, "fourIndexA");
            ASSERT_FALSE(fourIndexA->isHidden());
            fourIndexA->click();
            EXPECT_TRUE(child<QCheckBox>(dialog, "fourIndexB")->isHidden());
            setBoxes(dialog,
                     {"crystalA_PlaneH", "crystalA_PlaneK", "crystalA_PlaneL", "crystalB_PlaneH", "crystalB_PlaneK",
                      "crystalB_PlaneL"},
                     {"0", "0", "1", "1", "1", "1"});
            setBoxes(dialog, {"crystalA_DirectionU", "crystalA_DirectionV", "crystalA_DirectionW"}, c.directionA);
            setBoxes(dialog, {"crystalB_DirectionU", "crystalB_DirectionV", "crystalB_DirectionW"}, c.directionB);
            dialog->accept();
            result = dialog->result();
            directionA = static_cast<TCreateNewInterfaceDialog*>(dialog)->parameters->orientation.directionA;
        });
        // ZnO's c axis along the garnet's [1 1 1]: their common repeat is
        // deep, and the user agrees to it.
        scriptedUi().queueAnswer(0);
        std::unique_ptr<TInterface> interface = createInterfaceFromDialog(nullptr);
        if (c.message) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(scriptedUi().messages().join("|").toStdString(), c.message);
            EXPECT_EQ(interface, nullptr);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
            ASSERT_NE(interface, nullptr);
            EXPECT_STREQ(interface->crystalA->name, "ZnO");
            EXPECT_STREQ(interface->crystalB->name, "garnet");
            EXPECT_GT(atomsOf(*interface, interface->crystalA), 0);
            EXPECT_GT(atomsOf(*interface, interface->crystalB), 0);
            // [2 -1 -1 0] in three indices.
            EXPECT_TRUE(sameIndices(directionA, 3, 0, 0, 0));
        }
    }
}

TEST_F(NewInterfaceDialogTest, AnglesMustAgreeWithinATenthOfADegree)
{
    openCubic("X");
    // (100) with [010] is 90 degrees; [1 1000 0] is 0.057 off, [1 500 0] 0.115.
    const struct {
        const char* u;
        const char* v;
        bool passes;
    } cases[] = {{"0", "1", true}, {"1", "1000", true}, {"1", "500", false}};
    for (const auto& c : cases) {
        scriptedUi().clear();
        InterfaceParameters p;
        TCreateNewInterfaceDialog dialog(&p, nullptr);
        setBoxes(&dialog, {"crystalB_DirectionU", "crystalB_DirectionV"}, {c.u, c.v});
        dialog.accept();
        EXPECT_EQ(dialog.result(), c.passes ? 1 : 0) << c.v;
        EXPECT_EQ(scriptedUi().messages().isEmpty(), c.passes) << c.v;
    }
}

TEST_F(NewInterfaceDialogTest, RotationsAreStoredWithTheirSigns)
{
    openCubic("X");
    InterfaceParameters p;
    TCreateNewInterfaceDialog dialog(&p, nullptr);
    child<QRadioButton>(&dialog, "specifyAsAxisAngle")->setChecked(true);
    setBoxes(&dialog, {"rotationAngle", "rotationCrystalA", "rotationCrystalB"}, {"30", "5", "10"});
    dialog.accept();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(p.orientation.specifyAsPlaneDirection);
    EXPECT_EQ(p.orientation.rotationAngle, -30.0f);
    EXPECT_EQ(p.orientation.rotationCrystalA, 5.0f);
    EXPECT_EQ(p.orientation.rotationCrystalB, -10.0f);
    EXPECT_FALSE(p.fourIndexA);
    EXPECT_FALSE(p.fourIndexB);
    EXPECT_TRUE(child<QCheckBox>(&dialog, "fourIndexA")->isHidden());
    EXPECT_TRUE(child<QCheckBox>(&dialog, "fourIndexAB")->isHidden());
}

TEST_F(NewInterfaceDialogTest, FourIndexDirectionsDeriveTAndAreStoredInThreeIndices)
{
    openCrystalWindow(hexagonalCrystal("Zn").release());
    InterfaceParameters p;
    TCreateNewInterfaceDialog dialog(&p, nullptr);
    auto* fourIndexA = child<QCheckBox>(&dialog, "fourIndexA");
    ASSERT_FALSE(fourIndexA->isHidden());
    EXPECT_FALSE(child<QCheckBox>(&dialog, "fourIndexAB")->isHidden());
    EXPECT_TRUE(child(&dialog, "crystalA_DirectionT")->isHidden());

    // Ticking it shows t; with the zone relative to A the zone follows.
    fourIndexA->click();
    EXPECT_TRUE(p.fourIndexA);
    EXPECT_FALSE(child(&dialog, "crystalA_DirectionT")->isHidden());
    EXPECT_TRUE(child<QCheckBox>(&dialog, "fourIndexAB")->isChecked());
    EXPECT_FALSE(child(&dialog, "zoneAxisT")->isHidden());

    // u typed as 1 with v "0": t = -1; w never changes t; "1.5" counts as 0.
    setBoxes(&dialog, {"crystalA_DirectionU", "crystalA_DirectionV"}, {"", "0"});
    QTest::keyClicks(child(&dialog, "crystalA_DirectionU"), "1");
    EXPECT_EQ(child(&dialog, "crystalA_DirectionT")->text(), "-1");
    QTest::keyClicks(child(&dialog, "crystalA_DirectionW"), "2");
    EXPECT_EQ(child(&dialog, "crystalA_DirectionT")->text(), "-1");
    child(&dialog, "crystalA_DirectionV")->clear();
    QTest::keyClicks(child(&dialog, "crystalA_DirectionV"), "1.5");
    EXPECT_EQ(child(&dialog, "crystalA_DirectionT")->text(), "-1");

    // Same direction on both sides: [1 0 -1 1] is [2 1 1] in three
    // indices, which lies in (0 1 -1).
    child<QCheckBox>(&dialog, "fourIndexB")->click();
    setBoxes(&dialog,
             {"crystalA_DirectionU", "crystalA_DirectionV", "crystalA_DirectionW", "crystalB_DirectionU",
              "crystalB_DirectionV", "crystalB_DirectionW", "zoneAxisUH", "zoneAxisVK", "zoneAxisWL"},
             {"1", "0", "1", "1", "0", "1", "0", "0", "1"});
    setBoxes(&dialog,
             {"crystalA_PlaneH", "crystalA_PlaneK", "crystalA_PlaneL", "crystalB_PlaneH", "crystalB_PlaneK",
              "crystalB_PlaneL"},
             {"0", "1", "-1", "0", "1", "-1"});
    dialog.accept();
    EXPECT_EQ(dialog.result(), 1) << scriptedUi().messages().join("|").toStdString();
    EXPECT_TRUE(sameIndices(p.orientation.directionA, 2, 1, 1, 0));
    EXPECT_TRUE(sameIndices(p.orientation.directionB, 2, 1, 1, 0));
    EXPECT_TRUE(sameIndices(p.orientation.zoneAxis, 0, 0, 1, 0));
    EXPECT_TRUE(p.fourIndexA);
    EXPECT_TRUE(p.fourIndexB);

    // Unticking resets and hides t.
    fourIndexA->click();
    EXPECT_EQ(child(&dialog, "crystalA_DirectionT")->text(), "0");
    EXPECT_TRUE(child(&dialog, "crystalA_DirectionT")->isHidden());
}

TEST_F(NewInterfaceDialogTest, AHexagonalCrystalChosenInEitherListOffersTOnlyWhenTicked)
{
    // A cubic crystal first, then a hexagonal one chosen in both lists: each
    // row offers its 4 Index box, no t box until it is ticked, and ticking
    // works for a crystal chosen after the dialog opened.
    TCrystalWindow* cubic = openCubic("X");
    TCrystalWindow* zinc = openCrystalWindow(hexagonalCrystal("Zn").release());
    InterfaceParameters p;
    TCreateNewInterfaceDialog dialog(&p, nullptr);
    for (const char* list : {"chooseCrystalA", "chooseCrystalB"}) {
        auto* box = child<QComboBox>(&dialog, list);
        box->setCurrentIndex(box->findText(zinc->windowTitle()));
        ASSERT_EQ(box->currentText(), zinc->windowTitle());
    }
    for (const char* name : {"fourIndexA", "fourIndexB"})
        EXPECT_FALSE(child<QWidget>(&dialog, name)->isHidden()) << name;
    for (const char* name : {"crystalA_DirectionT", "crystalB_DirectionT", "labelT", "zoneAxisT"})
        EXPECT_TRUE(child<QWidget>(&dialog, name)->isHidden()) << name;

    child<QCheckBox>(&dialog, "fourIndexB")->click();
    EXPECT_TRUE(p.fourIndexB);
    EXPECT_FALSE(child(&dialog, "crystalB_DirectionT")->isHidden());
    EXPECT_FALSE(child<QWidget>(&dialog, "labelT")->isHidden());
    EXPECT_TRUE(child(&dialog, "crystalA_DirectionT")->isHidden());
    child<QCheckBox>(&dialog, "fourIndexA")->click();
    EXPECT_FALSE(child(&dialog, "crystalA_DirectionT")->isHidden());

    // Back to the cubic crystal for A: its row has no 4 Index box and no t.
    auto* listA = child<QComboBox>(&dialog, "chooseCrystalA");
    listA->setCurrentIndex(listA->findText(cubic->windowTitle()));
    EXPECT_TRUE(child<QWidget>(&dialog, "fourIndexA")->isHidden());
    EXPECT_TRUE(child(&dialog, "crystalA_DirectionT")->isHidden());
    EXPECT_FALSE(child<QWidget>(&dialog, "labelT")->isHidden()); // over B's t
}

// On hexagonal axes the plane (1 0 -1 0) is (100), whose normal is the
// direction [1 0 -1 0] = [210]: typed either way, the zone axis gives the
// same interface, a repeat of a sqrt(3) = 5.63 A along the view.
TEST_F(NewInterfaceDialogTest, AFourIndexZoneIsReadByTheRuleOfItsKind)
{
    openCrystalWindow(structureFixture("zno_wurtzite", "ZnO").release());
    const struct {
        const char* kind;
        Vector4 stored;
    } cases[] = {{"zoneAxisIsHKL", {1, 0, 0, 0}}, {"zoneAxisIsUVW", {2, 1, 0, 0}}};
    float depths[2] = {0.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].kind);
        scriptedUi().clear();
        Vector4 zone;
        QString t;
        scriptedUi().queueDialog([&](QDialog* dialog) {
            child<QRadioButton>(dialog, cases[i].kind)->setChecked(true);
            auto* fourIndexAB = child<QCheckBox>(dialog, "fourIndexAB");
            ASSERT_FALSE(fourIndexAB->isHidden());
            fourIndexAB->click();
            setBoxes(dialog, {"zoneAxisUH", "zoneAxisVK", "zoneAxisWL"}, {"", "0", "0"});
            QTest::keyClicks(child(dialog, "zoneAxisUH"), "1");
            t = child(dialog, "zoneAxisT")->text();
            // The basal plane holds the zone.
            setBoxes(dialog, {"interfaceH", "interfaceK", "interfaceL"}, {"0", "0", "1"});
            dialog->accept();
            zone = static_cast<TCreateNewInterfaceDialog*>(dialog)->parameters->orientation.zoneAxis;
        });
        std::unique_ptr<TInterface> interface = createInterfaceFromDialog(nullptr);
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join("|").toStdString();
        ASSERT_NE(interface, nullptr);
        EXPECT_EQ(t, "-1");
        EXPECT_TRUE(sameIndices(zone, cases[i].stored.x, cases[i].stored.y, cases[i].stored.z, 0));
        depths[i] = interface->blockDepth();
    }
    EXPECT_NEAR(depths[0], 3.253 * std::sqrt(3.0), 0.01);
    EXPECT_FLOAT_EQ(depths[0], depths[1]);
}

// --- options ---------------------------------------------------------------------------------

struct OptionsFixture {
    std::unique_ptr<TCrystal> a = cubicCrystal(4.0, "X"), b = cubicCrystal(4.0, "Y");
    InterfaceOptions o;
    OptionsFixture(float depthA, float depthB)
    {
        o.crystalA = a.get();
        o.crystalB = b.get();
        o.depthA = depthA;
        o.depthB = depthB;
    }
};

TEST(InterfaceOptionsDialog, RepeatsOfOneCrystalGiveTheDepthAndTheRepeatsOfTheOther)
{
    const struct {
        float depthA, depthB;
        const char* box;
        const char* typed;
        float depth;
        int repeatsA, repeatsB;
        bool fixed;
    } cases[] = {
        {10.5f, 2.6f, "numRepeatA", "3", 31.5f, 3, 12, true},
        {2.1f, 6.3f, "numRepeatA", "3", 6.3f, 3, 1, true}, // a quotient just below 1 counts as 1
        {10.5f, 2.6f, "numRepeatB", "x", 10.5f, 1, 1, false}, // no count: nothing changes
        {10.5f, 0.0f, "numRepeatA", "3", 10.5f, 1, 1, false}, // no repeat distance of B: nothing changes
    };
    for (const auto& c : cases) {
        OptionsFixture f(c.depthA, c.depthB);
        TInterfaceOptionsDialog dialog(&f.o, nullptr);
        auto* box = child(&dialog, c.box);
        box->clear();
        QTest::keyClicks(box, c.typed);
        EXPECT_FLOAT_EQ(f.o.depth, c.depth) << c.typed;
        EXPECT_EQ(f.o.numRepeatA, c.repeatsA) << c.typed;
        EXPECT_EQ(f.o.numRepeatB, c.repeatsB) << c.typed;
        EXPECT_EQ(child<QRadioButton>(&dialog, "fixedDepth")->isChecked(), c.fixed) << c.typed;
        EXPECT_EQ(child(&dialog, "depth")->text(), QString::number(c.depth, 'g', 5)) << c.typed;
        if (c.depthB == 0.0f)
            EXPECT_EQ(child(&dialog, "numRepeatB")->text(), "1");
    }
}

TEST(InterfaceOptionsDialog, LoadingShowsRoundedValuesThatOkStores)
{
    OptionsFixture f(2.5f, 4.0f);
    f.o.translationA = Vector4(12.345, 0.0, -1.0, 7.0);
    f.o.rotationA = 33.333f;
    f.o.rotationB = -30.0f;
    f.o.fixedDepth = true;
    f.o.numRepeatA = 2;
    f.o.numRepeatB = 1;
    f.o.depth = 99.0f;
    f.o.topCrystalIsA = false;
    TInterfaceOptionsDialog dialog(&f.o, nullptr);
    EXPECT_EQ(child(&dialog, "rotationB")->text(), "30");
    EXPECT_EQ(child(&dialog, "depth")->text(), "5"); // max(2 x 2.5, 1 x 4), not the 99 it came with
    EXPECT_EQ(child<QRadioButton>(&dialog, "topCrystalIsB")->text(), "Y");
    EXPECT_TRUE(child<QRadioButton>(&dialog, "topCrystalIsB")->isChecked());
    dialog.saveOptions();
    EXPECT_FLOAT_EQ(f.o.translationA.x, 12.3f);
    EXPECT_EQ(f.o.translationA.w, 7.0);
    EXPECT_FLOAT_EQ(f.o.rotationA, 33.33f);
    EXPECT_EQ(f.o.rotationB, -30.0f);
    EXPECT_FALSE(f.o.topCrystalIsA);
    EXPECT_TRUE(f.o.fixedDepth);

    // Typed 30 clockwise is held as -30.
    setBox(&dialog, "rotationB", "30");
    dialog.saveOptions();
    EXPECT_EQ(f.o.rotationB, -30.0f);

    // An automatic depth opens with one repeat of each.
    OptionsFixture automatic(2.5f, 4.0f);
    automatic.o.numRepeatA = 5;
    TInterfaceOptionsDialog second(&automatic.o, nullptr);
    EXPECT_EQ(child(&second, "numRepeatA")->text(), "1");
    EXPECT_EQ(child(&second, "depth")->text(), "4");
    EXPECT_TRUE(child<QRadioButton>(&second, "automaticDepth")->isChecked());
}

// A proximity beyond half the block's height would leave its grain without
// an atom: refused, naming the box; half the height itself is taken.
TEST(InterfaceOptionsDialog, ProximitiesStayWithinHalfTheBlock)
{
    const struct {
        const char* box;
        const char* typed;
        const char* message; // null: taken
    } cases[] = {
        {"proximityTop", "3.5", nullptr},
        {"proximityBottom", "-100", nullptr},
        {"proximityBottom", "3.6",
         "\"Closest Proximity of Atoms to the interface [Å]: Bottom\" must be a number from -100 to 3.5."},
        {"proximityTop", "50",
         "\"Closest Proximity of Atoms to the interface [Å]: Top\" must be a number from -100 to 3.5."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        scriptedUi().clear();
        OptionsFixture f(2.5f, 4.0f);
        f.o.blockHeight = 7.0f;
        TInterfaceOptionsDialog dialog(&f.o, nullptr);
        setBox(&dialog, c.box, c.typed);
        dialog.accept();
        if (c.message) {
            EXPECT_EQ(scriptedUi().messages(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

// --- edit ------------------------------------------------------------------------------------

TEST(EditInterfaceDialog, PlanesAndDirectionsAreCheckedOnOk)
{
    CubicPair pair;
    const struct {
        const char* planeB[3];
        const char* directionB[3];
        bool passes;
    } cases[] = {{{"1", "0", "0"}, {"0", "0", "1"}, true}, {{"1", "1", "0"}, {"1", "1", "1"}, false}};
    for (const auto& c : cases) {
        scriptedUi().clear();
        InterfaceParameters p = defaultParameters();
        p.crystalA = pair.a.get();
        p.crystalB = pair.b.get();
        TEditInterfaceDialog dialog(&p, nullptr);
        EXPECT_EQ(child<QRadioButton>(&dialog, "interfaceIsRelativeToB")->text(), "Relative to: Y");
        EXPECT_EQ(child<QRadioButton>(&dialog, "zoneAxisIsRelativeToA")->text(), "Relative to: X");
        setBoxes(&dialog, {"crystalA_DirectionU", "crystalA_DirectionV", "crystalA_DirectionW"}, {"0", "0", "1"});
        setBoxes(&dialog, {"crystalB_PlaneH", "crystalB_PlaneK", "crystalB_PlaneL"},
                 {c.planeB[0], c.planeB[1], c.planeB[2]});
        setBoxes(&dialog, {"crystalB_DirectionU", "crystalB_DirectionV", "crystalB_DirectionW"},
                 {c.directionB[0], c.directionB[1], c.directionB[2]});
        setBoxes(&dialog, {"zoneAxisUH", "zoneAxisVK", "zoneAxisWL"}, {"0", "1", "0"});
        setBox(&dialog, "interfaceK", "0");
        setBox(&dialog, "interfaceL", "1");
        dialog.accept();
        EXPECT_EQ(dialog.result(), c.passes ? 1 : 0);
        EXPECT_EQ(scriptedUi().messages().size(), c.passes ? 0 : 1);
        // The record holds the entries either way.
        EXPECT_EQ(p.orientation.planeB.y, c.passes ? 0.0 : 1.0);
    }
}

TEST(EditInterfaceDialog, ShowsAndStoresSignsIndicesAndFourIndexDirections)
{
    std::unique_ptr<TCrystal> hex = hexagonalCrystal("Zn");
    InterfaceParameters p;
    p.crystalA = p.crystalB = hex.get();
    p.fourIndexA = p.fourIndexB = true;
    p.orientation.planeA = Vector4(0.0, 0.0, 1.7, 0.0);
    p.orientation.directionA = Vector4(2.0, 1.0, 0.0, 0.0);
    p.orientation.planeB = Vector4(0.0, 0.0, 1.0, 0.0);
    p.orientation.directionB = Vector4(1.0, 0.0, 0.0, 0.0);
    p.orientation.rotationCrystalB = -45.0f;
    const InterfaceParameters stored = p;
    {
        TEditInterfaceDialog dialog(&p, nullptr);
        EXPECT_EQ(child(&dialog, "crystalA_PlaneL")->text(), "1");
        EXPECT_EQ(child(&dialog, "rotationCrystalB")->text(), "45");
        EXPECT_EQ(child(&dialog, "crystalA_DirectionU")->text(), "1");
        EXPECT_EQ(child(&dialog, "crystalA_DirectionV")->text(), "0");
        EXPECT_EQ(child(&dialog, "crystalA_DirectionTI")->text(), "-1");
        EXPECT_FALSE(child(&dialog, "crystalA_DirectionTI")->isHidden());
        EXPECT_EQ(child(&dialog, "crystalB_DirectionU")->text(), "0.666667");
        dialog.accept();
        EXPECT_EQ(dialog.result(), 1) << scriptedUi().messages().join("|").toStdString();
    }
    // A plain OK gives the stored three-index values back.
    EXPECT_TRUE(sameIndices(p.orientation.directionA, 2, 1, 0, 0));
    EXPECT_TRUE(sameIndices(p.orientation.directionB, 1, 0, 0, 0));
    EXPECT_TRUE(sameIndices(p.orientation.zoneAxis, 0, 0, 1, 0));
    EXPECT_EQ(p.orientation.planeA.z, 1.0);
    EXPECT_EQ(p.orientation.rotationCrystalB, stored.orientation.rotationCrystalB);

    // The axis-angle form: 45 typed is held as -45, and -45 shows 45.
    p.orientation.specifyAsPlaneDirection = false;
    p.orientation.rotationAngle = -45.0f;
    TEditInterfaceDialog dialog(&p, nullptr);
    EXPECT_EQ(child(&dialog, "rotationAngle")->text(), "45");
    EXPECT_EQ(child(&dialog, "crystalA_PlaneH")->text(), "1"); // the form's own texts
    EXPECT_EQ(child(&dialog, "crystalA_DirectionW")->text(), "1");
    setBox(&dialog, "rotationAngle", "30");
    setBox(&dialog, "rotationCrystalB", "10");
    dialog.accept();
    EXPECT_EQ(p.orientation.rotationAngle, -30.0f);
    EXPECT_EQ(p.orientation.rotationCrystalB, -10.0f);
}

// A zone given as a plane is shown in four indices by the plane rule,
// (100) as (1 0 -1 0), and read back by it.
TEST(EditInterfaceDialog, AFourIndexPlaneZoneKeepsItsIndices)
{
    std::unique_ptr<TCrystal> hex = hexagonalCrystal("Zn");
    InterfaceParameters p;
    p.crystalA = p.crystalB = hex.get();
    p.fourIndexA = true;
    p.orientation.zoneAxisIsUVW = false;
    p.orientation.zoneAxis = Vector4(1.0, 0.0, 0.0, 0.0);
    p.orientation.interfacePlane = Vector4(0.0, 0.0, 1.0, 0.0);
    TEditInterfaceDialog dialog(&p, nullptr);
    QStringList shown;
    for (const char* name : {"zoneAxisUH", "zoneAxisVK", "zoneAxisWL", "zoneAxisTI"})
        shown << child(&dialog, name)->text();
    EXPECT_EQ(shown, (QStringList{"1", "0", "0", "-1"}));
    dialog.accept();
    EXPECT_EQ(dialog.result(), 1) << scriptedUi().messages().join("|").toStdString();
    EXPECT_TRUE(sameIndices(p.orientation.zoneAxis, 1, 0, 0, 0));

    // (1 1 -2 0) typed is the plane (110).
    setBoxes(&dialog, {"zoneAxisUH", "zoneAxisVK", "zoneAxisWL", "zoneAxisTI"}, {"1", "1", "0", "-2"});
    dialog.accept();
    EXPECT_TRUE(sameIndices(p.orientation.zoneAxis, 1, 1, 0, 0));
}

TEST(EditInterfaceDialog, RefusesAZoneAlongTheInterfaceNormal)
{
    CubicPair pair;
    InterfaceParameters p = defaultParameters();
    p.crystalA = pair.a.get();
    p.crystalB = pair.b.get();
    TEditInterfaceDialog dialog(&p, nullptr);
    setBoxes(&dialog, {"interfaceK", "interfaceL"}, {"0", "1"});
    dialog.accept();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(scriptedUi().messages(), QStringList{"The normal of the interface plane lies along the zone axis: see \"Interface Plane [HKL]\" and \"Zone Axis\"."});
}

} // namespace
