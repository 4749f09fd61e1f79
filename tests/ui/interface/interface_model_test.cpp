/*
 * Builds TInterface objects from small test crystals and checks the state they end up in: options,
 * orientation matrices, depths, atom counts and the texts shown to the user. The constructor does
 * the whole build, including its questions and messages, so a test sets up its parameters and any
 * scripted answers before creating the object. The user is played by scriptedUi(), whose recorded
 * calls are shared between builds; tests clear it before a build whose dialogs they examine. A
 * build that is refused, declined or cancelled still yields an object, one with a displayCount of
 * 0.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <memory>

#include "../../model/crystal/test_crystal_builder.h"
#include "core/system_memory.h"
#include "core/task_progress.h"
#include "model/crystal/crystal.h"
#include "interface_test_support.h"
#include "scripted_user_interaction.h"

namespace {

// Compares only the upper-left 3x3 part, the rotation; the fourth row and column are not looked
// at.
void expectIdentity(const Matrix4& m, double tolerance = 1e-9)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, tolerance) << i << "," << j;
}

} // namespace

TEST(InterfaceModel, DefaultsOptionsAndComparisons)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    EXPECT_STREQ(interface.name, "Interface X-Y");
    EXPECT_EQ(interface.typeTag(), kObjectKindInterface);
    EXPECT_EQ(interface.blockWidth, 50.0f);
    EXPECT_EQ(interface.blockHeight, 50.0f);
    EXPECT_EQ(interface.depth, 10.0f);
    EXPECT_EQ(interface.minDistance, 1.5f);
    EXPECT_EQ(interface.buildMode, 3);
    // The interface works on a crystal object other than the one passed in, and its parameters
    // must point to that same object, not to the caller's.
    EXPECT_NE(interface.crystalA, pair.a.get());
    EXPECT_EQ(interface.parameters.crystalA, interface.crystalA);
    EXPECT_EQ(interface.elementTypeCount, pair.a->elementTypeCount + pair.b->elementTypeCount);

    // Options read and written back unchanged, B's negated rotation too.
    InterfaceOptions o;
    // The second round trip starts from what getOptions returned, not from the edited values, so a
    // value that drifts with each pass would show in the last read.
    interface.getOptions(o);
    o.rotationB = -12.5f;
    o.translationA = Vector4(1, 2, 3, 0);
    o.proximityTop = 0.75f;
    interface.setOptions(o);
    InterfaceOptions again;
    interface.getOptions(again);
    interface.setOptions(again);
    InterfaceOptions last;
    interface.getOptions(last);
    EXPECT_EQ(last.rotationB, -12.5f);
    EXPECT_EQ(interface.parameters.orientation.rotationCrystalB, -12.5f);
    EXPECT_EQ(last.translationA, Vector4(1, 2, 3, 0));
    EXPECT_EQ(last.proximityTop, 0.75f);
    EXPECT_EQ(last.depthA, 4.0f);

    // With the same indices, switching the axis from a direction to a plane normal is not a
    // difference: in a cubic lattice the direction [hkl] is parallel to the normal of (hkl).
    // Changing an index is one.
    InterfaceOrientation changed = interface.parameters.orientation;
    changed.zoneAxisIsUVW = false;
    EXPECT_FALSE(interface.orientationDiffers(changed));
    changed.zoneAxis.z = 2.0;
    EXPECT_TRUE(interface.orientationDiffers(changed));
    EXPECT_FALSE(interface.dimensionsDiffer(50.0f, 50.0f));
    EXPECT_TRUE(interface.dimensionsDiffer(50.0f, 40.0f));
}

TEST(InterfaceGeometry, RelationshipFrameAndDepths)
{
    const auto a = cubicCrystal(1.0, "A"), b = cubicCrystal(1.0, "B");
    TInterface interface(a.get(), b.get(), defaultParameters());
    // Two equal cubes in the default orientation have coinciding axes, so the zone axis keeps its
    // indices when expressed in B.
    expectIdentity(interface.relationshipMatrix);
    EXPECT_EQ(interface.zoneAxisInB, Vector4(0, 0, 1, 0));
    EXPECT_EQ(interface.viewFrameX, Vector4(1, 0, 0, 0));
    EXPECT_EQ(interface.viewFrameY, Vector4(0, 1, 0, 0));
    EXPECT_EQ(interface.viewFrameZ, Vector4(0, 0, 1, 0));

    // The axis-angle form turns A's vectors by the typed angle into B.
    InterfaceParameters turned = defaultParameters();
    turned.orientation.specifyAsPlaneDirection = false;
    // The stored angle has the opposite sign to the typed one.
    turned.orientation.rotationAngle = -90.0f; // 90 typed
    TInterface rotated(a.get(), b.get(), turned);
    Vector4 inB;
    Matrix4 rt;
    // For a rotation the transpose is also the inverse. A quarter turn must carry x wholly onto
    // the y line; fabs accepts either sense of it.
    transposedMatrix(rotated.relationshipMatrix, rt);
    transformVector(inB, rt, Vector4(1, 0, 0, 0));
    EXPECT_NEAR(std::fabs(inB.y), 1.0, 1e-6);
    EXPECT_NEAR(inB.x, 0.0, 1e-6);

    // Repeats 4.05 (A) and 5.43 (B): D is their shortest common repeat
    // within the tolerance, 44 repeats of B, which 59 of A pass by 0.03 A.
    const auto aluminium = cubicCrystal(4.05, "Al", 13), silicon = cubicCrystal(5.43, "Si", 14);
    scriptedUi().clear();
    // The constructor asks its question while it runs, so the answer has to be queued first. With
    // none queued the build counts as declined.
    scriptedUi().queueAnswer(0); // Build the deep interface
    TInterface mixed(aluminium.get(), silicon.get(), defaultParameters());
    EXPECT_NEAR(mixed.blockDepth(), 44 * 5.43, 1e-4);
    // Both grains get the same depth, 238.92, although only B repeats there exactly. A's nearest
    // repeat is 59 * 4.05 = 238.95, hence its 0.03 offset, and 0.03 / 238.92 gives the 0.013 % in
    // the text.
    EXPECT_NEAR(mixed.grainDepthA, 44 * 5.43, 1e-4);
    EXPECT_NEAR(mixed.grainDepthB, 44 * 5.43, 1e-4);
    EXPECT_NEAR(mixed.depthOffA, 0.03, 1e-6);
    EXPECT_EQ(mixed.depthMismatchText(), "The depth, 238.920 \u00c5, is 0.030 \u00c5 (0.013 %) off the lattice vector "
                                         "[0 0 59] of grain A (Al): the atoms at its far face repeat those at its "
                                         "near face only to within that.");
    InterfaceOptions o;
    mixed.getOptions(o);
    // A fixed depth is taken as typed and not moved to a repeat: 12 lies between 2 * 5.43 = 10.86
    // and 3 * 4.05 = 12.15 and is a multiple of neither.
    o.fixedDepth = true;
    o.depth = 12.0f;
    mixed.setOptions(o);
    mixed.applyOptions();
    EXPECT_EQ(mixed.blockDepth(), 12.0f);
    EXPECT_EQ(mixed.grainDepthA, 12.0f);
    EXPECT_EQ(mixed.grainDepthB, 12.0f);
}

// The result has whole components but need not be in lowest terms: (3, 4) becomes (6, 8). The zero
// vector comes back unchanged and still counts as whole.
TEST(InterfaceGeometry, ReduceDirectionToIntegers)
{
    const struct {
        Vector4 in, out;
        bool whole;
    } cases[] = {
        {{0.5, 0.25, 0, 7}, {2, 1, 0, 0}, true},
        {{2, 3, 0, 0}, {2, 3, 0, 0}, true},
        {{3, 4, 0, 0}, {6, 8, 0, 0}, true}, // the factors accumulate: 2, then 6
        {{0, 0, 0, 0}, {0, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        // The function rewrites its argument in place, so each case works on a copy.
        Vector4 v = c.in;
        EXPECT_EQ(reduceDirectionToIntegers(v), c.whole);
        EXPECT_EQ(v, c.out) << v.x << " " << v.y << " " << v.z;
    }
}

TEST(InterfaceGeometry, DegenerateOrientationsAreRefused)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    // The count from the default parameters is the baseline: after each refusal the atoms must be
    // the same in number and at the same address, which shows that nothing was rebuilt.
    ASSERT_EQ(interface.displayCount, 169);
    const AtomSite* atoms = interface.cellAtoms;

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(InterfaceOrientation&);
        const char* message;
    };
    const Case cases[] = {
        {"zone [0 0 0]", [](InterfaceOrientation& o) { o.zoneAxis = Vector4(); },
         "The indices of a plane, a direction or an axis must not all be 0: see \"Zone Axis\"."},
        {"interface normal along the zone", [](InterfaceOrientation& o) { o.interfacePlane = Vector4(0, 0, 1, 0); },
         "The normal of the interface plane lies along the zone axis: see \"Interface Plane [HKL]\" and \"Zone Axis\"."},
        {"direction along its plane's normal", [](InterfaceOrientation& o) { o.directionA = Vector4(1, 0, 0, 0); },
         "The direction of crystal A (X) lies along the normal of its plane: see \"Planes\" and \"Directions\" of crystal A."},
        {"direction out of its plane", [](InterfaceOrientation& o) { o.directionB = Vector4(1, 1, 0, 0); },
         "The direction of crystal B (Y) does not lie in its plane: see \"Planes\" and \"Directions\" of crystal B."},
        {"zone axis out of the interface plane", [](InterfaceOrientation& o) { o.zoneAxis = Vector4(0, 1, 1, 0); },
         "The zone axis does not lie in the interface plane: see \"Interface Plane [HKL]\" and \"Zone Axis\"."},
        {"zone axis as a plane normal out of the interface plane",
         [](InterfaceOrientation& o) {
             // Read as a plane normal of B, (1 0 0) has the dot product 1 with (1 1 0), so it is
             // not in the interface plane. It is not parallel to that normal either, which would
             // bring the other message.
             o.zoneAxisIsUVW = false;
             o.zoneAxis = Vector4(1, 0, 0, 0);
             o.zoneAxisIsRelativeToA = false;
             o.interfacePlane = Vector4(1, 1, 0, 0);
         },
         "The zone axis does not lie in the interface plane: see \"Interface Plane [HKL]\" and \"Zone Axis\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes one copy of the current orientation, so cases do not add up as long as
        // a refusal leaves the parameters alone.
        InterfaceOrientation o = interface.parameters.orientation;
        c.change(o);
        scriptedUi().clear();
        EXPECT_FALSE(interface.setOrientation(o, false));
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message});
        EXPECT_FALSE(interface.orientationDiffers(interface.parameters.orientation));
        EXPECT_EQ(interface.displayCount, 169);
        EXPECT_EQ(interface.cellAtoms, atoms);
    }
    // A new interface with such an orientation stays empty.
    InterfaceParameters bad = defaultParameters();
    bad.orientation.zoneAxis = Vector4();
    scriptedUi().clear();
    TInterface empty(pair.a.get(), pair.b.get(), bad);
    EXPECT_EQ(empty.displayCount, 0);
    EXPECT_EQ(scriptedUi().messages().size(), 1);
}

TEST(InterfaceModel, ADeepInterfaceIsToldBeforeItIsBuiltAndItsBuildCanBeCancelled)
{
    // Aluminium on aluminium seen along [1 1 60] in the plane (1 -1 0): the
    // face-centred lattice repeats every 1/2 [1 1 60], 121.5 A, and the
    // interface is that deep.
    std::unique_ptr<TCrystal> aluminium(newTestCrystal(4.0495, 4.0495, 4.0495, 90, 90, 90, {{13, 0, 0, 0}}, 225));
    aluminium->setName("Al");
    InterfaceParameters deep = defaultParameters();
    // The axis must lie in the interface plane to be accepted: 1 * 1 + 1 * (-1) + 60 * 0 = 0.
    deep.orientation.zoneAxis = Vector4(1, 1, 60, 0);
    deep.orientation.interfacePlane = Vector4(1, -1, 0, 0);
    deep.interfaceWidth = deep.interfaceHeight = 100.0f;

    // Declined: nothing is placed.
    scriptedUi().clear();
    // No answer is queued, so the question is declined.
    TInterface declined(aluminium.get(), aluminium.get(), deep);
    // An ASSERT, because calls[0] is read next and must exist.
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    const QString asked = scriptedUi().calls[0].text;
    EXPECT_EQ(scriptedUi().calls[0].kind, "question");
    const QRegularExpressionMatch depth = QRegularExpression(R"(^The interface will be ([0-9.]+) Å deep: )").match(asked);
    ASSERT_TRUE(depth.hasMatch()) << asked.toStdString();
    EXPECT_GT(depth.captured(1).toDouble(), double(TInterface::kAskedDepth));
    EXPECT_TRUE(asked.contains("1/2 [1 1 60] of A")) << asked.toStdString();
    EXPECT_EQ(declined.displayCount, 0);
    EXPECT_EQ(declined.cellAtoms, nullptr);

    // Agreed, then cancelled in the progress window: no atoms, and the log
    // says so; the progress counted the cells of both grains.
    int updates = 0;
    qint64 total = 0;
    // The factory is global and this lambda refers to local variables, so the previous one is kept
    // and put back right after the build.
    const ProgressViewFactory before =
        setProgressViewFactory([&](const QString& label, qint64 rows) -> std::unique_ptr<ProgressView> {
            EXPECT_EQ(label, "Building the interface");
            total = rows;
            // A local struct cannot use the enclosing function's variables, so it reaches the
            // counter through a pointer. The first update raises it to 1, and 1 < 1 is false,
            // which cancels the build.
            struct Cancelling : ProgressView {
                int* updates;
                // The first report, at once, is cancelled: how many more a
                // build makes depends on the machine's speed.
                bool update(qint64) override { return ++*updates < 1; }
            };
            auto view = std::make_unique<Cancelling>();
            view->updates = &updates;
            return view;
        });
    scriptedUi().clear();
    clearLog();
    scriptedUi().queueAnswer(0); // Build
    TInterface cancelled(aluminium.get(), aluminium.get(), deep);
    setProgressViewFactory(before);
    // Once an update has returned false, the build must not report again.
    EXPECT_EQ(updates, 1);
    EXPECT_GT(total, 1000);
    EXPECT_EQ(cancelled.displayCount, 0);
    EXPECT_TRUE(loggedText().contains("The interface's build was cancelled: it holds no atoms"));

    // A shallow interface asks nothing.
    CubicPair pair;
    scriptedUi().clear();
    TInterface shallow(pair.a.get(), pair.b.get(), defaultParameters());
    EXPECT_TRUE(scriptedUi().calls.empty());
    EXPECT_GT(shallow.displayCount, 0);
}

// A size that makes millions of atoms is told before anything is judged or
// built, naming the size and the count, whatever memory the machine has:
// declined, nothing is built and nothing refused; agreed, the memory decides.
TEST(InterfaceModel, ABuildOfMillionsOfAtomsIsToldBeforeTheMemoryIsJudged)
{
    CubicPair pair;
    InterfaceParameters p = defaultParameters();
    // This is 40,000 times the area of the default 50 x 50 block, whose 169 atoms scale to about
    // 6.8 million.
    p.interfaceWidth = p.interfaceHeight = 10000.0f;
    // Fixes the memory figures at 256 MiB while this object lives, so the outcome does not depend
    // on the machine.
    const ScopedMemoryFigures memory(qint64(256) << 20);

    scriptedUi().clear();
    TInterface declined(pair.a.get(), pair.b.get(), p);
    // The question must be the only call: a memory message here would mean that the memory was
    // judged before the user answered.
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    const auto& asked = scriptedUi().calls[0];
    EXPECT_EQ(asked.kind, "question");
    EXPECT_EQ(asked.title, "Quarvex");
    const QRegularExpressionMatch count =
        QRegularExpression(R"(^The interface of 10000 x 10000 Å \(Width x Height\), .* places up to ([0-9]+) atoms)")
            .match(asked.text);
    ASSERT_TRUE(count.hasMatch()) << asked.text.toStdString();
    EXPECT_GT(count.captured(1).toDouble(), TInterface::kAskedAtoms);
    EXPECT_EQ(declined.displayCount, 0);

    scriptedUi().clear();
    scriptedUi().queueAnswer(0); // Build
    TInterface agreed(pair.a.get(), pair.b.get(), p);
    // The question answered above is not among messages(), so the single entry is the refusal for
    // lack of memory that follows the agreement.
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].startsWith("There is not enough memory")) << scriptedUi().messages()[0].toStdString();
    EXPECT_EQ(agreed.displayCount, 0);
}
