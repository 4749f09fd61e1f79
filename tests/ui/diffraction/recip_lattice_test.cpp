// The reciprocal-lattice object: defaults, reciprocal cell, table extents,
// structure factors of copper and silicon, copies, progress and the guards
// of the computation.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/thread_pool.h"
#include "model/crystal/microscope.h"
#include "diffraction_test_support.h"
#include "recorded_progress.h"
#include "scripted_user_interaction.h"

namespace {

// The entry is used unchecked, so the indices must lie within the table's extents. An index may be
// inside them and still have a potential of 0, when its g is beyond maxGVector.
double potentialOf(TRecipLattice& lattice, int h, int k, int l)
{
    return lattice.reflectionAt(h, k, l)->potential;
}

// The first and last rows are both SAD patterns and differ only in owner: in a pattern window the
// smallest structure factor is 0.1 and the spot size 0.3, for a crystal's own lattice they are
// 0.01 and 0.8.
TEST(RecipLattice, DefaultsByKindAndOwner)
{
    const struct {
        DiffractionPatternKind kind;
        bool patternWindow;
        const char* name;
        float maxG, minSF, spotSize;
        bool ring, kikuchi, holz, showHolz, caption;
        ColorRGB line, text;
    } cases[] = {
        {kSADPattern, true, "SAD Pattern", 2.0f, 0.1f, 0.3f, false, true, true, false, true, kGreenColor, kBlackColor},
        {kRingPattern, true, "Ring Pattern", 1.5f, 0.1f, 0.3f, true, false, false, false, false, kBlackColor,
         kBlackColor},
        {kKinematicalCBEDPattern, true, "Kinematical CBED Pattern", 4.0f, 0.01f, 0.3f, false, false, false, true,
         true, kGreenColor, kRedColor},
        {kSADPattern, false, "SAD Pattern", 2.0f, 0.01f, 0.8f, false, true, true, false, true, kGreenColor,
         kBlackColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the lattice so that it is destroyed after it: a crystal's own lattice
        // only refers to the crystal. In the window case it stays null, as the pattern takes over
        // the crystal it is given.
        std::unique_ptr<TCrystal> own(c.patternWindow ? nullptr : makeCopper());
        std::unique_ptr<TRecipLattice> lattice(c.patternWindow ? new TRecipLattice(makeCopper(), c.kind, true)
                                                               : new TRecipLattice(own.get(), c.kind));
        EXPECT_STREQ(lattice->name, c.name);
        EXPECT_EQ(lattice->typeTag(), kObjectKindRecipLattice);
        EXPECT_EQ(lattice->kind, c.kind);
        EXPECT_FLOAT_EQ(lattice->maxGVector, c.maxG);
        EXPECT_FLOAT_EQ(lattice->minStructureFactor, c.minSF);
        EXPECT_FLOAT_EQ(lattice->spotSizeFactor, c.spotSize);
        EXPECT_EQ(lattice->isRingPattern, c.ring);
        EXPECT_EQ(lattice->drawKikuchiLines, c.kikuchi);
        EXPECT_EQ(lattice->includeHOLZLines, c.holz);
        EXPECT_EQ(lattice->showHOLZLines, c.showHolz);
        EXPECT_EQ(lattice->drawZoneCaption, c.caption);
        EXPECT_EQ(lattice->lineColor, c.line);
        EXPECT_EQ(lattice->textColor, c.text);
        EXPECT_EQ(lattice->spotColor, kBlackColor);
        EXPECT_EQ(lattice->windowColor, kWhiteColor);
        EXPECT_EQ(lattice->cbedLineColor, kRedColor);
        EXPECT_FLOAT_EQ(lattice->cameraLength, 150.0f);
        EXPECT_NEAR(lattice->wavelength, 0.025078, 1e-6);
        EXPECT_EQ(lattice->centreX, -1);
        EXPECT_EQ(lattice->ownsCrystal, c.patternWindow);
        EXPECT_TRUE(lattice->isImageLike());
        // A QRect built from two points includes both corners, so this one is 32768 wide and high,
        // not 32767.
        EXPECT_EQ(lattice->bounds, QRect(QPoint(0, 0), QPoint(32767, 32767)));
        EXPECT_TRUE(lattice->drawArcs && lattice->drawCenterSpot && lattice->drawRightSideCircles);
        EXPECT_FALSE(lattice->indexDiffractionSpots || lattice->grayScale || lattice->doubleDiffraction);
    }
}

TEST(RecipLattice, MicroscopeSetsVoltageWavelengthAndDivergence)
{
    auto sad = makePattern(makeCopper());
    TMicroscope microscope;
    sad->setMicroscope(microscope);
    EXPECT_FLOAT_EQ(sad->voltage, 300.0f);
    // This is the relativistic wavelength of 300 kV electrons in angstroms. It is shorter than the
    // default of 0.025078 checked above, so the wavelength was recomputed along with the voltage.
    EXPECT_NEAR(sad->wavelength, 0.019686, 1e-6);
    EXPECT_FLOAT_EQ(sad->spotSizeFactor, 0.3f);
    auto ring = makePattern(makeCopper(), kRingPattern);
    ring->setMicroscope(microscope);
    // A ring pattern also starts at 0.3, so 0.15 can only come from the microscope. The same
    // microscope gives a ring pattern half of what it gives a SAD pattern.
    EXPECT_FLOAT_EQ(ring->spotSizeFactor, 0.15f);
}

TEST(RecipLattice, TableExtentsFollowTheLargestG)
{
    // The default crystal: cubic, a = 4 angstroms.
    auto lattice = makePattern(new TCrystal);
    // With a = 4, a* is 1/4. The default largest g of 2 spans 2 / 0.25 = 8 steps, and the extent
    // is one more, 9.
    EXPECT_FLOAT_EQ(lattice->aStar, 0.25f);
    EXPECT_EQ(lattice->hMax, 9);
    EXPECT_EQ(lattice->kMax, 9);
    EXPECT_EQ(lattice->lMax, 9);
    // Indices run from -9 to 9 on each axis, which makes 19 values and 6859 entries. The table is
    // a full box, although only a sphere of it lies within the largest g.
    EXPECT_EQ(lattice->entryCount(), 19 * 19 * 19);
    // Entries outside the largest g keep no potential.
    const Reflection* far = lattice->reflectionAt(9, 9, 9);
    // Here each component is 9 * 0.25 = 2.25, so g is about 3.9, beyond the limit of 2. The
    // indices and g squared are still filled in, as the next two checks show; only the potential
    // is left at 0.
    EXPECT_EQ(far->potential, 0.0f);
    EXPECT_EQ(far->h, 9);
    EXPECT_FLOAT_EQ(far->gSquared, 3 * 2.25f * 2.25f);
}

// Copper is face-centred cubic, so only indices that are all even or all odd give a potential. The
// strong list holds such reflections, and (100) and (110) stand for the mixed ones.
TEST(RecipLattice, CopperPotentialsAndSpacings)
{
    auto sad = makePattern(makeCopper());
    const struct {
        int h, k, l;
        double potential;
    } strong[] = {{0, 0, 0, 21.66}, {1, 1, 1, 11.70}, {2, 0, 0, 10.49}, {2, 2, 0, 7.74},
                  {3, 1, 1, 6.56},  {2, 2, 2, 6.24},  {4, 0, 0, 5.24}};
    for (const auto& s : strong)
        EXPECT_NEAR(potentialOf(*sad, s.h, s.k, s.l), s.potential, 0.005) << s.h << s.k << s.l;
    // The waves of the four atoms cancel only up to rounding, hence a small limit and not a
    // comparison with zero.
    EXPECT_LT(potentialOf(*sad, 1, 0, 0), 1e-3);
    EXPECT_LT(potentialOf(*sad, 1, 1, 0), 1e-3);
    EXPECT_NEAR(sad->maxStructureFactor, potentialOf(*sad, 0, 0, 0), 1e-6);
    // The inverse of g is the plane spacing in angstroms. For a cubic cell it is a / sqrt(h² + k²
    // + l²), here about 3.615 / 1.732 = 2.087.
    EXPECT_NEAR(1.0 / sad->reflectionAt(1, 1, 1)->gLength, 2.0871, 1e-4);
    EXPECT_NEAR(1.0 / sad->reflectionAt(2, 0, 0)->gLength, 1.8075, 1e-4);
    EXPECT_NEAR(1.0 / sad->reflectionAt(2, 2, 0)->gLength, 1.2781, 1e-4);

    // Ring patterns leave (000) out of the largest potential.
    auto ring = makePattern(makeCopper(), kRingPattern);
    // The value is that of (111) in the list above, the strongest reflection after (000).
    EXPECT_NEAR(ring->maxStructureFactor, 11.70, 0.005);
}

TEST(RecipLattice, SiliconPotentials)
{
    auto sad = makePattern(makeSilicon());
    // The potentials depend on the complete diamond cell of eight atoms. With fewer the forbidden
    // reflections would no longer cancel, so the test stops here.
    ASSERT_EQ(sad->crystal->unitCellAtomCount, 8);
    const struct {
        int h, k, l;
        double potential;
    } strong[] = {{0, 0, 0, 13.84}, {1, 1, 1, 5.51}, {2, 2, 0, 4.46}, {3, 1, 1, 2.53}, {4, 0, 0, 2.74}};
    for (const auto& s : strong)
        EXPECT_NEAR(potentialOf(*sad, s.h, s.k, s.l), s.potential, 0.005) << s.h << s.k << s.l;
    // In the diamond structure all-even indices need a sum divisible by 4. These add up to 2, 6
    // and 6 and vanish, while (220) and (400) above add up to 4. Copper does show (200) and (222),
    // so this checks the effect of the second set of atoms.
    for (const auto& forbidden : {std::array{2, 0, 0}, std::array{2, 2, 2}, std::array{4, 2, 0}})
        EXPECT_LT(potentialOf(*sad, forbidden[0], forbidden[1], forbidden[2]), 1e-3);
    EXPECT_NEAR(1.0 / sad->reflectionAt(1, 1, 1)->gLength, 3.1356, 1e-4);
    EXPECT_NEAR(1.0 / sad->reflectionAt(2, 2, 0)->gLength, 1.9201, 1e-4);
}

TEST(RecipLattice, CopiesAreDeepAndKeepTheZoom)
{
    auto sad = makePattern(makeCopper());
    sad->scaleBy(2.0);
    // Set after scaleBy(), so the copy is checked against exactly 300 whatever scaling does to the
    // camera length.
    sad->cameraLength = 300.0f;
    sad->setName("pattern");
    std::unique_ptr<TRecipLattice> copy(static_cast<TRecipLattice*>(sad->clone()));
    ASSERT_TRUE(copy);
    // The scale of 2 is not carried over: a copy starts at 1, and the zoom lives on in its camera
    // length.
    EXPECT_EQ(copy->scale, 1.0);
    EXPECT_FLOAT_EQ(copy->cameraLength, 300.0f);
    // Both patterns own their crystal and delete it, so a shared one would be deleted twice.
    EXPECT_NE(copy->crystal, sad->crystal);
    EXPECT_TRUE(copy->ownsCrystal);
    ASSERT_TRUE(copy->info);
    EXPECT_STREQ(copy->info->name, "pattern");
    ASSERT_EQ(copy->entryCount(), sad->entryCount());
    EXPECT_EQ(copy->reflectionAt(1, 1, 1)->potential, sad->reflectionAt(1, 1, 1)->potential);
}

// A table rebuilt in its window (after Edit pattern...) shows the progress
// window with Cancel of a new pattern's long table, never a bar of its own
// over the window's menus; Cancel keeps the table there was. A short one
// shows percentages on the information line.
TEST(RecipLattice, ProgressWindowOrPercentageInAWindow)
{
    // Copper at G = 2 has extents 8, 8, 8 and 4 atoms: the progress window;
    // at G = 1.2 extents 5, 5, 5: percentages on the information line.
    InfoWindow window;
    // Declared after the window, so it is destroyed first and does not outlive the window it
    // points to.
    auto lattice = makePattern(makeCopper());
    lattice->setWindow(&window);
    // The order matters: the completed run leaves a table of extent 8, which the cancelled run
    // must then keep.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        RecordedProgress progress;
        progress.cancelAt = cancel ? 0 : -1;
        bool sawBar = false;
        // The timer fires while recomputeReflections() handles events, so the search for a bar
        // takes place in the middle of the computation. The check after it can only see what is
        // left at the end.
        QTimer::singleShot(0, &window, [&] { sawBar = window.findChild<QProgressBar*>() != nullptr; });
        // Copper has a of about 3.615, so G = 2 gives 7 whole steps and an extent of 8, while 2.5
        // would give 9 and an extent of 10. An hMax of 8 after the cancelled run therefore means
        // the old table is still there.
        lattice->maxGVector = cancel ? 2.5f : 2.0f;
        // The result is true even after Cancel: it says that the lattice still exists, not that a
        // new table was computed.
        ASSERT_TRUE(lattice->recomputeReflections());
        EXPECT_EQ(lattice->hMax, 8);
        EXPECT_EQ(progress.views, 1);
        ASSERT_FALSE(progress.labels.isEmpty());
        EXPECT_TRUE(progress.labels[0].startsWith("Computing the structure factors of ")) << progress.labels[0].toStdString();
        EXPECT_FALSE(sawBar);
        EXPECT_EQ(window.findChild<QProgressBar*>(), nullptr);
        EXPECT_TRUE(window.infos.empty());
    }

    // A new recorder starts its count at zero, so views below speaks of the short computation
    // alone.
    RecordedProgress progress;
    lattice->maxGVector = 1.2f;
    ASSERT_TRUE(lattice->recomputeReflections());
    EXPECT_EQ(lattice->hMax, 5);
    EXPECT_EQ(progress.views, 0);
    // An extent of 5 gives 2 * 5 + 1 = 11 values of an index. There are 11 percentages, from 1/11
    // = 9% to 100%, and then an empty text that clears the line.
    ASSERT_EQ(window.infos.size(), 12u);
    EXPECT_EQ(window.infos.front(), "Calc. Struct. Factors 9%");
    EXPECT_EQ(window.infos[10], "Calc. Struct. Factors 100%");
    EXPECT_EQ(window.infos.back(), "");
}

// A crystal's own lattice goes with every change of the structure.
TEST(RecipLattice, CrystalEditsAndDeletionReleaseTheOwnLattice)
{
    std::unique_ptr<TCrystal> crystal(makeCopper());
    // Once stored here the lattice belongs to the crystal, hence the bare new. It was built
    // without the window flag, so it does not own the crystal in turn and neither deletes the
    // other twice.
    crystal->reciprocalLattice = new TRecipLattice(crystal.get(), kSADPattern);
    crystal->extendCrystal(2, 1, 1);
    EXPECT_EQ(crystal->reciprocalLattice, nullptr);
    // The edit above has released the lattice and cleared the pointer, so each way of losing it
    // needs a new one.
    crystal->reciprocalLattice = new TRecipLattice(crystal.get(), kSADPattern);
    crystal->rebuildLattice();
    EXPECT_EQ(crystal->reciprocalLattice, nullptr);
    crystal->reciprocalLattice = new TRecipLattice(crystal.get(), kSADPattern);
    crystal.reset(); // the sanitizer build reports a leak otherwise
}

// --- the guards of the computation ------------------------------------------------------------

// A 20 angstrom cubic P1 cell of three atoms (enough for the table sizes).
TCrystal* makeLargeCell()
{
    // Long axes make dense tables: a* is 1/20 = 0.05, so a largest g of 1 already spans 20 steps
    // along each axis. The bare pointer passes to the caller, here to makePattern().
    return makeCrystal(20, 20, 20, 90, 90, 90, {{8, 0.1, 0.2, 0.3}, {14, 0.5, 0.5, 0.5}, {26, 0.7, 0.1, 0.9}}, 1);
}

// The computation handles events while it runs, so a user's action can delete the very objects it
// works on. The three actions are carried out from a timer in the middle of it, and the return
// value tells the caller whether the lattice may still be touched.
TEST(RecipLattice, ComputationSurvivesWhatTheEventLoopDoes)
{
    enum Action { kDeleteLattice, kDeleteCrystal, kRecompute };
    for (Action action : {kDeleteLattice, kDeleteCrystal, kRecompute}) {
        SCOPED_TRACE(action);
        // Bare pointers are used because who deletes what depends on the action. The crystal owns
        // the lattice once it is linked below.
        TCrystal* crystal = makeCopper();
        auto* lattice = new TRecipLattice(crystal, kSADPattern);
        crystal->reciprocalLattice = lattice;
        lattice->maxGVector = 3.0f;
        bool refused = false;
        QTimer::singleShot(0, [&] {
            switch (action) {
            case kDeleteLattice:
                delete lattice;
                // The crystal would otherwise keep a pointer to the deleted lattice and delete it
                // again when it goes itself at the end of the round.
                crystal->reciprocalLattice = nullptr;
                break;
            // The lattice goes with its crystal, so both local pointers are dead from here on and
            // nothing below uses them for this action.
            case kDeleteCrystal: delete crystal; break;
            case kRecompute:
                // The nested call gives true because the lattice is alive, but it starts nothing.
                // isComputing() on both sides shows that the outer computation was running before
                // and still is.
                refused = lattice->isComputing() && lattice->recomputeReflections() && lattice->isComputing();
                break;
            }
        });
        const bool alive = lattice->recomputeReflections();
        EXPECT_EQ(alive, action == kRecompute);
        if (action == kRecompute) {
            EXPECT_TRUE(refused);
            // The outer computation went on to its end: 3 * 3.615 is 10.8, so 10 whole steps and
            // an extent of 11.
            EXPECT_EQ(lattice->hMax, 11);
            std::unique_ptr<TObject> copy(lattice->clone());
            EXPECT_TRUE(copy);
            delete crystal; // and its lattice
        } else if (action == kDeleteLattice) {
            delete crystal;
        }
    }
}

TEST(RecipLattice, ComputationRefusesCopiesAndHidesTheTable)
{
    auto lattice = makePattern(makeCopper());
    lattice->maxGVector = 3.0f;
    bool checked = false;
    // The checks run only when the timer fires inside the computation. The flag proves that they
    // did, since expectations never reached would pass unnoticed.
    QTimer::singleShot(0, [&] {
        checked = true;
        EXPECT_TRUE(lattice->isComputing());
        EXPECT_FALSE(lattice->hasTable());
        EXPECT_EQ(lattice->clone(), nullptr);
    });
    // The pick points into the table about to be replaced, so it has to be null afterwards or it
    // would refer to entries that are gone. Setting it after the timer is started is fine, as the
    // timer waits for events to be handled.
    lattice->pickedReflection = lattice->reflectionAt(1, 1, 1);
    ASSERT_TRUE(lattice->recomputeReflections());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(lattice->hasTable());
    EXPECT_EQ(lattice->pickedReflection, nullptr);
}

TEST(RecipLattice, TablesDoNotDependOnTheNumberOfThreads)
{
    // Whole rows shared out (the large cell), and rows cut into segments
    // when there are few of them (a needle-shaped cell), on 1 and 5 threads:
    // every entry equal bit for bit, the largest potential too.
    const struct {
        const char* what;
        // A function and not a crystal, because each run's pattern takes over the crystal it gets
        // and deletes it.
        TCrystal* (*make)();
        float maxG;
        DiffractionPatternKind kind;
    } cases[] = {
        {"rows", makeLargeCell, 1.0f, kSADPattern},
        {"segments", [] { return makeCrystal(30, 3, 3, 90, 95, 90, {{8, 0.1, 0.2, 0.3}, {26, 0.7, 0.4, 0.9}}, 1); },
         0.5f, kRingPattern},
    };
    ThreadPool& pool = ThreadPool::shared();
    // The pool is shared by the whole process, so its size is noted here and put back at the end.
    const int threads = pool.threadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Reflection> tables[2];
        float largest[2];
        for (int run = 0; run < 2; ++run) {
            pool.resize(run == 0 ? 1 : 5);
            auto lattice = makePattern(c.make(), c.kind);
            lattice->maxGVector = c.maxG;
            ASSERT_TRUE(lattice->recomputeReflections());
            // The entries are copied because the lattice and its table are gone when the run ends.
            tables[run].assign(lattice->reflections.begin(), lattice->reflections.end());
            largest[run] = lattice->maxStructureFactor;
        }
        // Guards against a hollow success, as two tiny or empty tables would be equal too.
        ASSERT_GT(tables[0].size(), 100u);
        ASSERT_EQ(tables[0].size(), tables[1].size());
        // Comparing bytes is stricter than comparing floats: it tells 0.0 from -0.0 and accepts a
        // NaN only if both tables hold the same one.
        EXPECT_EQ(std::memcmp(tables[0].data(), tables[1].data(), tables[0].size() * sizeof(Reflection)), 0);
        EXPECT_EQ(largest[0], largest[1]);
        EXPECT_GT(largest[0], 0.0f);
    }
    pool.resize(threads);
}

TEST(RecipLattice, BadRequestsGiveBoundedTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float maxG;
        bool message;
    } cases[] = {{"negative", -1.0f, false}, {"NaN", nan, false}, {"huge", 100.0f, true}};
    // One lattice goes through all the requests, so each must also recover from the state the one
    // before left behind.
    auto lattice = makePattern(makeLargeCell());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scriptedUi().clear();
        lattice->maxGVector = c.maxG;
        ASSERT_TRUE(lattice->recomputeReflections());
        // This also catches a NaN left in place, since NaN >= 0 is false.
        EXPECT_GE(lattice->maxGVector, 0.0f);
        EXPECT_LE(lattice->entryCount(), kMaxReflectionEntries);
        // Only the huge request is announced, and only once. Unlimited, 100 / 0.05 would be 2000
        // steps each way and some 4000³ = 6.4e10 entries.
        EXPECT_EQ(scriptedUi().messages().size(), c.message ? 1 : 0);
        if (!c.message)
            EXPECT_EQ(lattice->entryCount(), 27);
    }
}

TEST(RecipLattice, DegenerateCrystalsGiveNoNaN)
{
    // A cell of no volume: only (000), with no potential.
    TCrystal* crystal = makeCrystal(4, 4, 4, 90, 90, 90, {{29, 0, 0, 0}}, 1);
    // The length is zeroed after the crystal has been built, and the metric is then updated by
    // hand so that the lattice sees a cell whose volume is 0, where reciprocal lengths would
    // divide by zero.
    crystal->c = 0.0;
    crystal->updateLatticeMetric();
    auto flat = makePattern(crystal);
    // A single entry means extents of 0, less than the 27 entries a largest g of 0 gives for a
    // proper cell.
    ASSERT_EQ(flat->entryCount(), 1);
    EXPECT_EQ(flat->reflectionAt(0, 0, 0)->potential, 0.0f);
    EXPECT_FALSE(std::isnan(flat->maxStructureFactor));

    // An atom beyond uranium scatters nothing; the others still do.
    auto mixed = makePattern(makeSodiumChloride());
    // Uranium is 92, so 93 is the first number past the end. The table was already computed by
    // makePattern(), which is why it has to be recomputed after the change.
    mixed->crystal->cellAtoms[0].atomicNumber = 93;
    ASSERT_TRUE(mixed->recomputeReflections());
    for (const Reflection& r : mixed->reflections)
        ASSERT_TRUE(std::isfinite(r.potential));
    EXPECT_GT(mixed->reflectionAt(2, 0, 0)->potential, 1.0f);
}

} // namespace
