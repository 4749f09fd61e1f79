// The About box (the start-up picture shown again) closes as a dialog does:
// by Escape and by Ctrl+W.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "ui/app/quarvex_application.h"

// Sends a real key press to the box, once for Escape and once for Ctrl+W, and expects it to be
// hidden after each. The test works on the global gApplication, so that object must be the running
// application and already hold its splashScreen.
TEST(AboutBox, EscapeAndCtrlWCloseIt)
{
    ASSERT_EQ(QCoreApplication::instance(), gApplication);
    ASSERT_NE(gApplication->splashScreen, nullptr);
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        gApplication->showAboutScreen();
        // Pending events run first, so the visibility check sees the box as shown.
        QCoreApplication::processEvents();
        ASSERT_TRUE(gApplication->splashScreen->isVisible());
        QTest::keyClick(gApplication->splashScreen, press.key, press.modifiers);
        QCoreApplication::processEvents();
        EXPECT_FALSE(gApplication->splashScreen->isVisible());
        gApplication->hideAboutScreen();
    }
}
