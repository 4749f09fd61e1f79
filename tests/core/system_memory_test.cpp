#include <gtest/gtest.h>

#include <limits>

#include "core/system_memory.h"
#include "core/user_files.h"

// The headroom is the smallest of what the machine, the address-space limit
// and the control group's limit leave; a figure that cannot be told (-1)
// takes no part, and a limit already passed leaves nothing.
TEST(SystemMemory, HeadroomIsTheSmallestOfTheMachineAndTheLimits)
{
    constexpr qint64 G = qint64(1) << 30;
    struct Case {
        const char* what;
        MemoryFigures figures;
        qint64 headroom;
    };
    const Case cases[] = {
        {"nothing known", {}, -1},
        {"the machine alone", {20 * G}, 20 * G},
        {"ulimit -v 2 GB with 0.5 GB mapped", {20 * G, 2 * G, G / 2}, 3 * G / 2},
        {"a container's memory.max", {20 * G, -1, -1, 4 * G, 3 * G}, G},
        {"all three, the machine smallest", {G / 4, 2 * G, G / 2, 4 * G, 3 * G}, G / 4},
        {"an address space already past its limit", {20 * G, 2 * G, 3 * G}, 0},
        {"limits without the machine's figure", {-1, 2 * G, G}, G},
        {"a group whose use cannot be read", {20 * G, -1, -1, 4 * G, -1}, 4 * G},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memoryHeadroom(c.figures), c.headroom) << c.what;
}

TEST(SystemMemory, InjectedFiguresReplaceTheSystemsWhileTheyLive)
{
    const qint64 G = qint64(1) << 30;
    {
        const ScopedMemoryFigures limited(MemoryFigures{20 * G, 2 * G, G / 2});
        EXPECT_EQ(availableMemory(), 3 * G / 2);
        {
            const ScopedMemoryFigures inner(qint64(12345));
            EXPECT_EQ(availableMemory(), 12345);
        }
        EXPECT_EQ(availableMemory(), 3 * G / 2);
        // What a reader says when what it would build cannot be held.
        EXPECT_EQ(memoryProblem(QStringLiteral("its 512 x 512 x 2048 voxels"), 2 * G),
                  "There is not enough memory for its 512 x 512 x 2048 voxels (2.0 GB); 1.5 GB can still be given.");
        EXPECT_TRUE(memoryProblem(QStringLiteral("its voxels"), G).isEmpty());
    }
}

// The sentence of a failure names what could not be held when the program
// knows it, and what can still be given.
TEST(SystemMemory, OutOfMemorySaysWhatCouldNotBeHeld)
{
    const OutOfMemory atoms(QStringLiteral("5000000 atoms of a crystal"), qint64(3) << 30);
    EXPECT_EQ(notEnoughMemoryText(atoms, QStringLiteral("its structure"), qint64(1) << 30),
              "There is not enough memory for 5000000 atoms of a crystal (3.0 GB); 1.0 GB can still be given.");
    EXPECT_EQ(notEnoughMemoryText(atoms, QStringLiteral("its structure"), -1),
              "There is not enough memory for 5000000 atoms of a crystal (3.0 GB).");
    // A failure of the library names what the command was building, and
    // still what can be given.
    EXPECT_EQ(notEnoughMemoryText(std::bad_alloc(), QStringLiteral("its structure"), qint64(1) << 30),
              "There is not enough memory for its structure; 1.0 GB can still be given.");
    EXPECT_EQ(notEnoughMemoryText(std::bad_alloc(), QStringLiteral("its structure"), -1),
              "There is not enough memory for its structure.");
    EXPECT_STREQ(atoms.what(), "Out of Memory");
}

// Sizes in messages keep their figure below a megabyte: "0.0 MB can still
// be given" would say nothing.
TEST(SystemMemory, SizesAreWordedAtTheirScale)
{
    EXPECT_EQ(fileSizeText(64), "64 bytes");
    EXPECT_EQ(fileSizeText(12800), "12.5 KB");
    EXPECT_EQ(fileSizeText(qint64(300) << 20), "300.0 MB");
    EXPECT_EQ(fileSizeText(qint64(3) << 29), "1.5 GB");
}
