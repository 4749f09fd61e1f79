#pragma once

// The unit-cell tool of a slab window (a cross-section or an interface),
// checked as the user meets it: its marks and its log lines.

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

#include "core/tool_state.h"
#include "log_window_text.h"
#include "ui/crosssection/slab_window.h"

// clickCorner(0), (1) and (2) click the origin and the atoms one repeat
// along a and along b. The origin's mark is drawn; choosing the tool again
// drops it at once (the picture is the one before) and says so; a whole
// cell then logs each of its read-outs once.
inline void expectUnitCellToolStartsOverAndLogsOnce(TSlabWindow& window, const int32_t& step, const bool& defined,
                                                    const std::function<void(int)>& clickCorner,
                                                    const char* originLine)
{
    QImage before, marked, after;
    window.renderToImage(&before);
    setCurrentTool(kUnitCellTool);
    clearLog();
    clickCorner(0);
    window.renderToImage(&marked);
    EXPECT_NE(marked, before); // the origin's mark
    EXPECT_EQ(loggedText().count("Origin of unit cell"), 1);

    setCurrentTool(kUnitCellTool);
    window.renderToImage(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(loggedText().count("Unit Cell started over"), 1);

    clearLog();
    for (int corner = 0; corner < 3; ++corner)
        clickCorner(corner);
    ASSERT_TRUE(defined);
    const QString logged = loggedText();
    for (const char* line : {originLine, "Lattice parameter A = 4.00 Å", "Lattice parameter B = 4.00 Å",
                             "Lattice parameter C = 4.00 Å"})
        EXPECT_EQ(logged.count(line), 1) << line << "\n" << logged.toStdString();
}
