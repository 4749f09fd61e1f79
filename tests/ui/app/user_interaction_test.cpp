#include <gtest/gtest.h>

#include <QDialog>

#include "core/user_interaction.h"
#include "scripted_user_interaction.h"

TEST(UserInteraction, ScriptedAnswersAreReturnedInOrderThenCancel)
{
    scriptedUi().queueAnswer(7);
    scriptedUi().queueAnswer(QVariant());
    EXPECT_EQ(userInteraction().getInteger("t", "n", 0, 0, 10, 1), 7);
    EXPECT_FALSE(userInteraction().getInteger("t", "n", 0, 0, 10, 1).has_value());
    EXPECT_EQ(userInteraction().askQuestion("q", "t", {"Yes", "No"}, 0, 1), 1);
    userInteraction().showMessage("hello", "t", UserInteraction::kNoIcon);
    EXPECT_EQ(scriptedUi().messages(), QStringList{"hello"});
}

TEST(UserInteraction, DialogsRunThroughQueuedScriptsInTheOrderTheyOpen)
{
    QDialog outer;
    outer.setObjectName("Outer");
    QDialog inner;
    inner.setObjectName("Inner");
    int innerResult = -1;
    scriptedUi().queueDialog([&](QDialog* d) {
        EXPECT_EQ(d, &outer);
        EXPECT_TRUE(d->isVisible());
        innerResult = userInteraction().runDialog(&inner);
        d->accept();
    });
    scriptedUi().queueDialog([](QDialog* d) { d->reject(); });

    EXPECT_EQ(userInteraction().runDialog(&outer), 1);
    EXPECT_EQ(innerResult, 0);
    EXPECT_FALSE(outer.isVisible());
    // Nothing queued: cancelled.
    EXPECT_EQ(userInteraction().runDialog(&outer), 0);
    ASSERT_EQ(scriptedUi().calls.size(), 3u);
    EXPECT_EQ(scriptedUi().calls[1].text, "Inner");

    // Without an installed implementation every dialog is cancelled.
    UserInteraction* installed = setUserInteraction(nullptr);
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    EXPECT_EQ(userInteraction().runDialog(&outer), 0);
    setUserInteraction(installed);
}
