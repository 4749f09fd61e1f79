#pragma once

// The bottom strip of an interface window and its dock. They add nothing to
// their Qt bases; the window fills the strip with the layer selector and the
// information label.

#include <QDockWidget>
#include <QWidget>

class TInterfaceControlPane : public QWidget
{
    Q_OBJECT

public:
    explicit TInterfaceControlPane(QWidget* parent = nullptr);
    ~TInterfaceControlPane() override;
};

class TInterfaceControlDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    TInterfaceControlDockWidget(const QString& title, QWidget* parent);
    ~TInterfaceControlDockWidget() override;
};
