// Command codes and the forwarding of commands to the current window.

#include "road_test_support.h"

#include "ui/frame/command_codes.h"
#include "core/four_char_code.h"

namespace {

// Records the window commands it receives.
class RecordingWindow : public TWindow
{
public:
    QStringList received;
    void doCommandCut() override { received << "cut"; }
    void doCommandSelectAll() override { received << "selectAll"; }
    void doCommandSaveAsCIFFile() override { received << "saveCIF"; }
    void doCommandFindCrystalSurface() override { received << "surface"; }
};

// Packs the first four characters with the first in the highest byte, so "cut " becomes
// 0x63757420. The text needs at least four characters, and a trailing space is part of the code.
std::int32_t codeOf(const char* text)
{
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<unsigned char>(text[i]);
    return static_cast<std::int32_t>(code);
}

} // namespace

using CommandCodesTest = RoadTest;

TEST_F(CommandCodesTest, WindowCodesReachTheCurrentWindow)
{
    auto* window = new RecordingWindow;
    gCurrentWindow = window;
    // Eight codes go in and five entries come out: "sall" and "salA" both select all, while
    // "zzzz", "edIn" and "slic" add nothing to the list.
    for (const char* code : {"cut ", "sall", "salA", "sCIF", "Srfc", "zzzz", "edIn", "slic"})
        handleCommandCode(codeOf(code));
    EXPECT_EQ(window->received, (QStringList{"cut", "selectAll", "selectAll", "saveCIF", "surface"}));

    // The window object outlives this reset, so its list can show that a code sent with no current
    // window leaves the count at 5.
    gCurrentWindow = nullptr;
    handleCommandCode(fourCharCode("cut "));
    EXPECT_EQ(window->received.size(), 5);
}

TEST_F(CommandCodesTest, ApplicationCodesRunApplicationCommands)
{
    // Recounts the whole call log each time, so the expected numbers are running totals: 1 after
    // "new ", 2 after "data".
    auto asked = [] {
        int n = 0;
        for (const auto& call : scriptedUi().calls)
            n += call.kind == "dialog" && call.text == "TViewCrystalDataDialog";
        return n;
    };
    handleCommandCode(fourCharCode("new "));
    ASSERT_EQ(crystalWindows().size(), 1);
    EXPECT_EQ(asked(), 1);

    // 'data' goes to the crystal window that is now current.
    handleCommandCode(fourCharCode("data"));
    EXPECT_EQ(asked(), 2);

    // 'open' asks for a file; cancelling opens nothing.
    handleCommandCode(fourCharCode("open"));
    // Stops the test here if the log is empty, because back() needs an element.
    ASSERT_FALSE(scriptedUi().calls.empty());
    EXPECT_EQ(scriptedUi().calls.back().text, "Open Structure File");
    EXPECT_EQ(crystalWindows().size(), 1);
}
