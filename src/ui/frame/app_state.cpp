#include "ui/frame/app_state.h"

#include <QGuiApplication>

bool gQuitting = false;
QuitStage gQuitStage = QuitStage::None;
QWidget* gToolWindow = nullptr;

bool altKeyDown()
{
    // On Linux the Alt key arrives as Qt::AltModifier (there is no Option key).
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

bool shiftKeyDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

FrameworkHooks& frameworkHooks()
{
    static FrameworkHooks hooks;
    return hooks;
}
