#pragma once

// Finding a generator dialog's controls by object name and pressing its
// buttons, as the dialog tests of this folder do.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest/QTest>

template <typename Widget>
Widget* field(QDialog* dialog, const char* name)
{
    auto* widget = dialog->findChild<Widget*>(name);
    EXPECT_TRUE(widget) << name;
    return widget;
}

inline void clickButton(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(field<QDialogButtonBox>(dialog, "buttonBox")->button(which), Qt::LeftButton);
}
