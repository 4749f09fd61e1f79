#include <gtest/gtest.h>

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
