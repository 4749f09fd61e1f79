/*
 * Supplies constructors that just pass title and parent on to the Qt bases, and defaulted
 * destructors; no behaviour is added.
 */
#include "ui/interface/interface_control_pane.h"

TInterfaceControlPane::TInterfaceControlPane(QWidget* parent) : QWidget(parent) {}

TInterfaceControlPane::~TInterfaceControlPane() = default;

TInterfaceControlDockWidget::TInterfaceControlDockWidget(const QString& title, QWidget* parent)
    : QDockWidget(title, parent)
{
}

TInterfaceControlDockWidget::~TInterfaceControlDockWidget() = default;
