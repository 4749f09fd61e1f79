#pragma once

// What the 3-D window tests add to the shared document-window fixture:
// finding a form's control by object name.

#include <gtest/gtest.h>

#include <QWidget>

#include "document_window_test.h"

// The window's child of that class and name; a failure when there is none.
template <typename T>
T* formChild(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}
