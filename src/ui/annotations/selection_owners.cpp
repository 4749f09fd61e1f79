// The selections' constructors on the program's two kinds of view. A
// drawing area or window pointer converts to the owner interface only where
// its class is known, so these live beside the views rather than in the
// selections' own files.

#include "model/annotations/oval_selection.h"
#include "model/annotations/polygon_selection.h"
#include "ui/frame/window.h"
#include "ui/crystalview/drawing_area.h"

TSelection::TSelection(const QPoint& press, TDrawingArea* area) : TSelection(press, nullptr, area) {}

TSelection::TSelection(const QPoint& press, TWindow* owner) : TSelection(press, owner, nullptr) {}

TOvalSelection::TOvalSelection(const QPoint& press, TDrawingArea* area) : TOvalSelection(press, nullptr, area) {}

TOvalSelection::TOvalSelection(const QPoint& press, TWindow* owner) : TOvalSelection(press, owner, nullptr) {}

TPolygonSelection::TPolygonSelection(const QPoint& press, TDrawingArea* area) : TPolygonSelection(press, nullptr, area)
{
}

TPolygonSelection::TPolygonSelection(const QPoint& press, TWindow* owner) : TPolygonSelection(press, owner, nullptr)
{
}
