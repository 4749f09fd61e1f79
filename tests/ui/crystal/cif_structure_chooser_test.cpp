// The five-region layout of the CIF structure windows.

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "ui/crystal/cif_structure_chooser.h"

TEST(BorderLayout, CentreTakesWhatTheEdgesLeave)
{
    QWidget host;
    // The layout is on the heap because setLayout makes the host its owner, so the test deletes
    // nothing.
    auto* layout = new BorderLayout(0);
    auto* centre = new QWidget;
    layout->addWidget(centre, BorderLayout::Center);
    host.setLayout(layout);
    layout->setGeometry(QRect(0, 0, 400, 300));
    EXPECT_EQ(centre->geometry(), QRect(0, 0, 400, 300));

    auto* top = new QLabel("North");
    auto* left = new QLabel("West");
    layout->addWidget(top, BorderLayout::North);
    layout->addWidget(left, BorderLayout::West);
    // The same rectangle is given again so that the two new edges get placed. North spans the full
    // width, while West starts below it, at y = topHeight.
    layout->setGeometry(QRect(0, 0, 400, 300));
    const int topHeight = top->sizeHint().height();
    const int leftWidth = left->sizeHint().width();
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, topHeight));
    EXPECT_EQ(left->geometry(), QRect(0, topHeight, leftWidth, 300 - topHeight));
    EXPECT_EQ(centre->geometry(), QRect(leftWidth, topHeight, 400 - leftWidth, 300 - topHeight));
    EXPECT_EQ(layout->count(), 3);
    // Three items fill indices 0 to 2, so index 3 tests the null result that ends a walk over a
    // QLayout.
    EXPECT_EQ(layout->itemAt(3), nullptr);
}
