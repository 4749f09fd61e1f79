// The particle dialogs and the commands that run them, the windows the
// particles open in, the octahedral test particle and the crystal window's
// octahedral particle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "ui/frame/command_codes.h"
#include "ui/frame/log_window.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/four_char_code.h"
#include "core/system_memory.h"
#include "core/user_files.h"
#include "core/object_list.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/crystalview/crystal_window.h"
#include "model/nano/icosahedral_particles.h"
#include "model/nano/octahedral_particles.h"
#include "ui/nano/create_nanotube_dialog.h"
#include "ui/nano/particle_dialogs.h"
#include "model/nano/shape.h"
#include "dialog_test_support.h"
#include "scripted_user_interaction.h"

namespace {

QString text(QDialog* dialog, const char* name)
{
    return field<QLineEdit>(dialog, name)->text();
}

// A dialog script: fill the fields named, then OK.
ScriptedUserInteraction::DialogScript typeAndAccept(std::vector<std::pair<const char*, QString>> fields,
                                                    bool test = false, bool log = false)
{
    return [=](QDialog* d) {
        for (const auto& [name, value] : fields)
            field<QLineEdit>(d, name)->setText(value);
        field<QCheckBox>(d, "test")->setChecked(test);
        field<QCheckBox>(d, "logOutput")->setChecked(log);
        clickButton(d, QDialogButtonBox::Ok);
    };
}

class ParticleCommands : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadCovalentRadii(); }
    void SetUp() override
    {
        savedCube = cubeOctahedralParticleParameters;
        savedIco = icosahedralParticleParameters;
    }
    void TearDown() override
    {
        // Deleting a window deletes the top-level widgets it owns (menus,
        // pop-ups): collect first, then delete what is still there.
        QList<QPointer<QWidget>> octahedral;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Octahedral")
                octahedral << w;
        for (const QPointer<QWidget>& w : octahedral)
            delete w.data();
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cubeOctahedralParticleParameters = savedCube;
        icosahedralParticleParameters = savedIco;
    }
    static QStringList titles()
    {
        QStringList out;
        for (TCrystalWindow* w : gCrystalWindowList)
            out << w->windowTitle();
        return out;
    }
    ParticleParameters savedCube{}, savedIco{};
};

} // namespace

TEST(ParticleDialogs, OpenOnTheRecords)
{
    ParticleParameters cubeRecord = cubeOctahedralParticleParameters;
    ParticleParameters icoRecord = icosahedralParticleParameters;
    cubeRecord.test = cubeRecord.logOutput = true;
    TCreateCubeOctahedralParticleDialog cube(&cubeRecord, nullptr);
    TCreateIcosahedralParticleDialog ico(&icoRecord, nullptr);
    struct Row {
        QDialog* dialog;
        const char* title;
        QSize size;
        const char* cardinality;
    };
    for (const Row& r : {Row{&cube, "Create Cube-Octahedral Particle", {297, 218}, "5"},
                         Row{&ico, "Create Icosahedral Particle", {297, 217}, "2"}}) {
        SCOPED_TRACE(r.title);
        r.dialog->show();
        EXPECT_EQ(r.dialog->windowTitle(), r.title);
        // At least the form's width, and wide enough that no text is cut.
        EXPECT_EQ(r.dialog->height(), r.size.height());
        EXPECT_GE(r.dialog->width(), r.size.width());
        EXPECT_EQ(r.dialog->minimumSize(), r.dialog->maximumSize());
        for (const char* box : {"test", "logOutput"})
            EXPECT_GE(field<QCheckBox>(r.dialog, box)->width(), field<QCheckBox>(r.dialog, box)->sizeHint().width())
                << box;
        EXPECT_EQ(field<QGroupBox>(r.dialog, "parametersGroup")->title(), "Adjustable Parameters");
        EXPECT_EQ(text(r.dialog, "cardinality"), r.cardinality);
        EXPECT_EQ(text(r.dialog, "bondLength"), "3");
        EXPECT_EQ(text(r.dialog, "symbol"), "Fe");
        for (const char* box : {"test", "logOutput"}) {
            EXPECT_FALSE(field<QCheckBox>(r.dialog, box)->isChecked());
            EXPECT_EQ(field<QCheckBox>(r.dialog, box)->font().pointSize(), 8);
        }
        // Tab order: cardinality, bond distance, symbol, test, the buttons.
        QWidget* w = field<QWidget>(r.dialog, "cardinality");
        for (const char* next : {"bondLength", "symbol", "test"}) {
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
            EXPECT_EQ(w->objectName(), next);
        }
    }
    // Each opening clears both flags in the record.
    EXPECT_FALSE(cubeRecord.test);
    EXPECT_FALSE(cubeRecord.logOutput);
    EXPECT_EQ(field<QCheckBox>(&cube, "test")->text(), "Test Integrity of Particle (different element per shell)");
}

TEST(ParticleDialogs, OkStoresAndRefusesUnknownElements)
{
    loadCovalentRadii();
    struct Row {
        QString symbol;
        int atomicNumber; // -1: refused
    };
    // The symbol whole, blanks around it aside: "Fe2" is no iron, "Np" no nitrogen.
    const Row rows[] = {{"au", 79}, {" Fe ", 26}, {"U", 92}, {"", -1}, {"Xx", -1}, {"Fe2", -1},
                        {"Np", -1}, {QString(40, 'C'), -1}, {"3", -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.symbol.toStdString());
        scriptedUi().clear();
        ParticleParameters record{4, 6, 2.5f, false, false};
        TCreateIcosahedralParticleDialog d(&record, nullptr);
        d.show();
        field<QLineEdit>(&d, "cardinality")->setText("7");
        field<QLineEdit>(&d, "bondLength")->setText("2.25");
        field<QLineEdit>(&d, "symbol")->setText(r.symbol);
        field<QCheckBox>(&d, "test")->setChecked(true);
        clickButton(&d, QDialogButtonBox::Ok);
        if (r.atomicNumber > 0) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(record.atomicNumber, r.atomicNumber);
            EXPECT_EQ(record.cardinality, 7);
            EXPECT_EQ(record.bondLength, 2.25f);
            EXPECT_TRUE(record.test);
            EXPECT_TRUE(scriptedUi().messages().isEmpty());
        } else {
            EXPECT_TRUE(d.isVisible());
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_EQ(scriptedUi().messages(),
                      QStringList{QStringLiteral("\"Chemical Element [Symbol]\" must be the symbol of an element "
                                                 "from H to U: \"%1\" %2.")
                                      .arg(r.symbol.trimmed(),
                                           r.symbol == "Np" ? QStringLiteral("names the element Np (Z = 93); Quarvex "
                                                                             "holds the elements up to uranium (Z = 92)")
                                                            : QStringLiteral("names no element"))});
            EXPECT_EQ(record.atomicNumber, 6);
            EXPECT_EQ(record.cardinality, 4);
            EXPECT_EQ(record.bondLength, 2.5f);
            EXPECT_FALSE(record.test);
        }
    }

    // Cancel stores nothing.
    ParticleParameters record{4, 6, 2.5f, false, false};
    TCreateCubeOctahedralParticleDialog d(&record, nullptr);
    field<QLineEdit>(&d, "cardinality")->setText("9");
    field<QLineEdit>(&d, "symbol")->setText("Au");
    field<QCheckBox>(&d, "logOutput")->setChecked(true);
    clickButton(&d, QDialogButtonBox::Cancel);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(record.cardinality, 4);
    EXPECT_EQ(record.atomicNumber, 6);
    EXPECT_FALSE(record.logOutput);
}

// A number of shells or a bond distance that gives no picture is refused,
// naming the field: the dialog stays open and the record keeps its values.
// So is a particle the machine cannot hold, with the memory message.
TEST(ParticleDialogs, OkRefusesShellsAndBondDistancesThatGiveNoParticle)
{
    loadCovalentRadii();
    const QString shells = "\"Number of shells\" must be a whole number from 1 to 170.";
    const QString bond = QString::fromUtf8("\"Bond Distance [Å]\" must be a number from 0.5 to 10.");
    const struct {
        const char* field;
        const char* typed;
        QString message;
    } rows[] = {
        {"cardinality", "-1", shells},
        {"cardinality", "0", shells},
        {"cardinality", "abc", shells},
        {"cardinality", "3.5", shells},
        {"cardinality", "171", shells},
        {"bondLength", "1e38", bond},
        {"bondLength", "0", bond},
        {"bondLength", "nan", bond},
        {"bondLength", "-1", bond},
        {"bondLength", "0.1", bond},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.field << " " << r.typed);
        scriptedUi().clear();
        ParticleParameters record{4, 6, 2.5f, false, false};
        TCreateCubeOctahedralParticleDialog d(&record, nullptr);
        d.show();
        field<QLineEdit>(&d, r.field)->setText(r.typed);
        clickButton(&d, QDialogButtonBox::Ok);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(scriptedUi().messages(), QStringList{r.message}) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_EQ(record.cardinality, 4);
        EXPECT_EQ(record.bondLength, 2.5f);
    }

    // The icosidodecahedral particle grows faster with its shells.
    ParticleParameters record{2, 26, 3.0f, false, false};
    scriptedUi().clear();
    scriptedUi().queueDialog([](QDialog* d) {
        field<QLineEdit>(d, "cardinality")->setText("16");
        clickButton(d, QDialogButtonBox::Ok);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    icosahedralParticleParameters = record;
    handleCommandCode(fourCharCode("IcDo"));
    EXPECT_EQ(scriptedUi().messages(), QStringList{"\"Number of shells\" must be a whole number from 1 to 15."});
    EXPECT_EQ(icosahedralParticleParameters.cardinality, 2);
    EXPECT_TRUE(gCrystalWindowList.isEmpty());
}

TEST_F(ParticleCommands, CodesOpenParticleWindows)
{
    // Cancel builds nothing.
    scriptedUi().queueDialog([](QDialog* d) { d->reject(); });
    handleCommandCode(fourCharCode("COct"));
    EXPECT_TRUE(gCrystalWindowList.isEmpty());

    // The initial record twice, the second title numbered.
    for (int i = 0; i < 2; ++i) {
        scriptedUi().queueDialog([](QDialog* d) {
            EXPECT_EQ(d->parent(), nullptr);
            EXPECT_TRUE(d->isModal());
            EXPECT_EQ(d->windowTitle(), "Create Cube-Octahedral Particle");
            clickButton(d, QDialogButtonBox::Ok);
        });
        handleCommandCode(fourCharCode("COct"));
    }
    EXPECT_EQ(titles(), QStringList({"Cube-OctahedralN5", "Cube-OctahedralN5-1"}));
    TCrystalWindow* window = gCrystalWindowList.first();
    EXPECT_EQ(window->crystal->basisAtomCount, 561);
    EXPECT_EQ(window->colorKind, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->crystal->shapeMode, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A plain crystal window takes its first element for the icosahedral record.
    EXPECT_EQ(icosahedralParticleParameters.atomicNumber, 26);

    // The icosahedral and icosidodecahedral commands share one dialog and record.
    scriptedUi().queueDialog([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Create Icosahedral Particle");
        EXPECT_EQ(text(d, "cardinality"), "2");
        clickButton(d, QDialogButtonBox::Ok);
    });
    handleCommandCode(fourCharCode("Icos"));
    scriptedUi().queueDialog([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Create Icosidodecahedral Particle");
        clickButton(d, QDialogButtonBox::Ok);
    });
    handleCommandCode(fourCharCode("IcDo"));
    ASSERT_EQ(gCrystalWindowList.size(), 4);
    EXPECT_EQ(gCrystalWindowList[2]->windowTitle(), "IcosahedralUnitN2");
    EXPECT_EQ(gCrystalWindowList[2]->crystal->basisAtomCount, 55);
    EXPECT_EQ(gCrystalWindowList[3]->windowTitle(), "icosidodecahedraN2");
    EXPECT_EQ(gCrystalWindowList[3]->crystal->basisAtomCount, 361);

    // Test mode on an icosahedral particle: the centre is oxygen, and so
    // becomes the element offered next; the flag is cleared at the next opening.
    scriptedUi().queueDialog(typeAndAccept({{"cardinality", "1"}}, true));
    handleCommandCode(fourCharCode("Icos"));
    EXPECT_EQ(gCrystalWindowList.last()->windowTitle(), "IcosahedralUnitN1");
    EXPECT_EQ(icosahedralParticleParameters.atomicNumber, 8);
    EXPECT_TRUE(icosahedralParticleParameters.test);
    scriptedUi().queueDialog([](QDialog* d) {
        EXPECT_EQ(text(d, "symbol"), "O");
        EXPECT_FALSE(field<QCheckBox>(d, "test")->isChecked());
        d->reject();
    });
    handleCommandCode(fourCharCode("Icos"));
    EXPECT_FALSE(icosahedralParticleParameters.test);
    EXPECT_EQ(gCrystalWindowList.size(), 5);
}

TEST_F(ParticleCommands, LogAndSizeMessages)
{
    scriptedUi().queueDialog(typeAndAccept({{"cardinality", "1"}, {"bondLength", "1"}}, false, true));
    handleCommandCode(fourCharCode("IcDo"));
    ASSERT_TRUE(gLogWindow);
    EXPECT_TRUE(gLogWindow->isVisible());
    const QString log = gLogWindow->textEdit->toPlainText();
    EXPECT_TRUE(log.contains("1\t30\t-0.8090\t0.5000\t-0.3090\tL = 1.00\n30\nIcosahedral unit radius = 1.00\n"));
    EXPECT_EQ(titles(), QStringList{"icosidodecahedraN1"});

    // Too large for a particle: the builder refuses it with a message, no
    // window, the cursor back.
    ParticleParameters huge = cubeOctahedralParticleParameters;
    {
        const ScopedMemoryFigures scarce(qint64(1) << 20);
        huge.cardinality = 1000;
        createCubeOctahedralParticle(huge);
        huge.cardinality = 40;
        createIcosidodecahedralParticle(huge);
    }
    EXPECT_EQ(scriptedUi().messages(), QStringList(2, "There is not enough memory for a particle; 1.0 MB can still be given."))
        << scriptedUi().messages().join(" | ").toStdString();
    EXPECT_EQ(gCrystalWindowList.size(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ParticleCommands, OctahedralTestParticleWindow)
{
    createOctahedralTestParticle(10.0f);
    QFile file(QDir::homePath() + "/test.xyz");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("231\nTest\nCu 0.000000 0.000000 -15.000000\n"));

    TWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "Octahedral")
            window = qobject_cast<TWindow*>(w);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->kind, kPlainWindowKind);
    ASSERT_TRUE(window->displayList);
    auto* shape = dynamic_cast<TShape*>(window->displayList->objectAtIndex(0));
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->isSelected());
    // The octahedron's corners, 5 from its centre, well inside the window.
    const double smaller = std::min(window->width(), window->height());
    EXPECT_LT(shape->scale * 5.0, smaller / 2.5);
    EXPECT_GT(shape->scale * 5.0, smaller / 5.0);
    EXPECT_EQ(shape->displayMatrix[0][3], window->width() / 2);
    EXPECT_EQ(gCrystalWindowList.size(), 0);
}

TEST_F(ParticleCommands, OctahedralParticleOfACrystalWindow)
{
    TCrystalWindow* source = openCrystalWindow(new TCrystal());
    // Two planes for half the height: 25 atoms.
    scriptedUi().queueAnswer("2");
    runOctahedralParticleCommand(source);
    ASSERT_EQ(gCrystalWindowList.size(), 2);
    auto* particle = qobject_cast<TAdvancedCrystalWindow*>(gCrystalWindowList.last());
    ASSERT_TRUE(particle);
    EXPECT_EQ(particle->windowTitle(), "Octahedral Particle");
    EXPECT_EQ(particle->crystal->basisAtomCount, 25);
    EXPECT_EQ(particle->colorKind, 1);
    EXPECT_TRUE(particle->isVisible());
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls.front().text, "Enter # Planes for half-Height");

    // A count that gives no particle is refused, naming the prompt, and
    // asked again with what was typed; Cancel then builds nothing.
    scriptedUi().clear();
    for (const char* typed : {"abc", "-1", "0", "2.5", "1e38"})
        scriptedUi().queueAnswer(QString::fromLatin1(typed));
    runOctahedralParticleCommand(source);
    EXPECT_EQ(scriptedUi().messages(),
              QStringList(5, "\"# Planes for half-Height\" must be a whole number from 1 to 1000."));
    const auto prompts = std::count_if(scriptedUi().calls.begin(), scriptedUi().calls.end(),
                                       [](const auto& call) { return call.kind == "text"; });
    EXPECT_EQ(prompts, 6);
    EXPECT_EQ(gCrystalWindowList.size(), 2);
    scriptedUi().clear();

    EXPECT_EQ(createOctahedralParticleWindow(source, 1)->windowTitle(), "Octahedral Particle-1");
    // No atom taken: nothing; far too many: a message.
    EXPECT_EQ(createOctahedralParticleWindow(source, -1), nullptr);
    {
        const ScopedMemoryFigures scarce(qint64(1) << 20);
        EXPECT_EQ(createOctahedralParticleWindow(source, 100000), nullptr);
    }
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"There is not enough memory for a particle; 1.0 MB can still be given."});
    EXPECT_EQ(gCrystalWindowList.size(), 3);
}

// The test particle's file in the home folder may be one of the user's own:
// replaced only after a question (Cancel keeps it, and the octahedron is
// shown all the same), while the file the program wrote last is replaced
// without one, unless the user changed it since.
TEST_F(ParticleCommands, OctahedralTestParticleAsksBeforeReplacingTheUsersFile)
{
    const QString path = QDir::homePath() + "/test.xyz";
    const auto bytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(text);
    };
    const auto questions = [] {
        QStringList texts;
        for (const auto& call : scriptedUi().calls)
            if (call.kind == "question")
                texts << call.text;
        return texts;
    };
    const QStringList asked = {"test.xyz already exists.\nDo you want to replace it?"};
    QFile::remove(path);
    write("2\nthe user's own\nO 0 0 0\nH 1 0 0\n");
    const QByteArray users = bytes();

    struct Step {
        const char* what;
        QVariant answer;       // to the question, if asked
        QStringList questions; // asked
        QByteArray starts;     // the file after the step
    };
    const Step steps[] = {
        {"the user's file, Cancel", 1, asked, users},
        {"the user's file, dismissed", QVariant(), asked, users},
        {"the user's file, Replace", 0, asked, "231\nTest\n"},
        {"the program's own file", QVariant(), {}, "1\nTest\nCu 0.000000 0.000000 0.000000\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        scriptedUi().clear();
        if (s.answer.isValid())
            scriptedUi().queueAnswer(s.answer);
        createOctahedralTestParticle(QByteArray(s.what) == "the program's own file" ? 0.5f : 10.0f);
        EXPECT_EQ(questions(), s.questions);
        EXPECT_EQ(scriptedUi().messages(), QStringList());
        EXPECT_TRUE(bytes().startsWith(s.starts)) << bytes().left(60).toStdString();
    }
    // Changed by the user since the program wrote it: the user's again.
    write("Cu 9 9 9\n");
    const QByteArray changed = bytes();
    scriptedUi().clear();
    createOctahedralTestParticle(10.0f);
    EXPECT_EQ(questions(), asked);
    EXPECT_EQ(bytes(), changed);
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown += w->windowTitle() == "Octahedral" && w->isVisible();
    EXPECT_EQ(shown, 5);
}

// Every refusal of a particle or a tube for memory names what could not be
// held and what can still be given, whether the dialog counted the atoms
// first or the build stopped: the free memory is injected, so the figures
// do not depend on the machine. (A build refused by its size alone, past
// what an atom list may hold, names the thing: the tests of those builds.)
TEST_F(ParticleCommands, MemoryRefusalsNameWhatCouldNotBeHeldAndWhatCanStillBeGiven)
{
    const int windows = gCrystalWindowList.size();
    const QString given = QStringLiteral("; 1.0 MB can still be given.");
    const auto atoms = [&](double count, const char* what) {
        return QStringLiteral("There is not enough memory for %1 atoms of %2 (%3)")
                   .arg(count, 0, 'f', 0)
                   .arg(QLatin1String(what))
                   .arg(fileSizeText(qint64(2 * count * kCrystalBytesPerAtom))) +
               given;
    };
    // OK refused, then Cancel: the dialog stays open after a refusal.
    const auto refusedThenCancelled = [](std::vector<std::pair<const char*, QString>> fields) {
        return [fields](QDialog* d) {
            for (const auto& [name, value] : fields)
                field<QLineEdit>(d, name)->setText(value);
            clickButton(d, QDialogButtonBox::Ok);
            EXPECT_TRUE(d->isVisible());
            d->reject();
        };
    };
    ParticleParameters tenShells = cubeOctahedralParticleParameters;
    tenShells.cardinality = 10;
    const struct {
        const char* route;
        std::function<void()> run;
        QString message;
    } cases[] = {
        {"the Cube-Octahedral dialog",
         [&] {
             scriptedUi().queueDialog(refusedThenCancelled({{"cardinality", "10"}, {"bondLength", "2.5"}}));
             runCubeOctahedralParticleCommand();
         },
         atoms(3871, "a particle")},
        {"building a cube-octahedral particle", [&] { createCubeOctahedralParticle(tenShells); },
         atoms(3871, "a particle")},
        {"the Create Nanotube dialog",
         [&] {
             scriptedUi().queueDialog(refusedThenCancelled({{"parameterL", "1000"}}));
             runCreateNanotubeCommand();
         },
         atoms(280000, "a nanotube")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        scriptedUi().clear();
        {
            const ScopedMemoryFigures scarce(qint64(1) << 20);
            c.run();
        }
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message}) << scriptedUi().messages().join(" | ").toStdString();
        EXPECT_EQ(gCrystalWindowList.size(), windows);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}
