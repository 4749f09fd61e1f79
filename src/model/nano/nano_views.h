#pragma once

// What the nanostructure objects ask of the screen: a pop-up menu, the size
// of the view that shows them and a window for a computed volume. The
// application installs it at start-up; until then (and in tools and tests
// that install nothing) no menu shows, views have no size and volumes are
// not shown.

#include <QSize>
#include <QStringList>

#include <memory>

class TImage3D;
class TObjectOwner;

class NanoViews
{
public:
    virtual ~NanoViews();

    // A pop-up menu of the entries at the mouse pointer; the index of the
    // one chosen, -1 when none was.
    virtual int popUpMenu(const QStringList& entries) = 0;
    // The size of the owner's widget; empty without a widget.
    virtual QSize viewSize(TObjectOwner* owner) = 0;
    // Shows a new volume in an image window of its own, which takes it over.
    virtual void showVolume(std::unique_ptr<TImage3D> volume) = 0;
};

// The installed views (not owned), or null.
void setNanoViews(NanoViews* views);
NanoViews* nanoViews();
