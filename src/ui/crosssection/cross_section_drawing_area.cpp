/*
 * Connects the general slab drawing area to a TCrossSection. The overrides for fit, projection,
 * orientation and atom moves pass the call on to the section and do nothing without a model.
 */
#include "ui/crosssection/cross_section_drawing_area.h"

#include "model/crosssection/cross_section.h"
#include "ui/crosssection/cross_section_window.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"

TCrossSectionDrawingArea::TCrossSectionDrawingArea(TCrossSection* model_, TCrossSectionWindow* window_)
    : TSlabDrawingArea(model_, window_)
{
}

TCrossSectionDrawingArea::~TCrossSectionDrawingArea() = default;

TCrossSection* TCrossSectionDrawingArea::section() const
{
    // The constructor accepts only a TCrossSection, so the cast holds as long as model is not
    // replaced by another type; a null model stays null.
    return static_cast<TCrossSection*>(model);
}

void TCrossSectionDrawingArea::fitModelToView(int width, int height)
{
    if (model)
        section()->fitToViewSize(float(width), float(height));
}

void TCrossSectionDrawingArea::projectModel()
{
    if (model)
        section()->projectAtoms();
}

void TCrossSectionDrawingArea::resetModelOrientation()
{
    if (model)
        section()->resetOrientation();
}

void TCrossSectionDrawingArea::moveSelectedModelAtoms(float dx, float dy, float dz)
{
    if (model)
        section()->moveSelectedAtoms(dx, dy, dz);
}

TObject* TCrossSectionDrawingArea::latticeObject() const
{
    // Null until the crystal has a reciprocal lattice, which TCrossSectionWindow::setLatticeView
    // makes when it is first needed.
    TCrossSection* s = section();
    return s && s->crystal ? s->crystal->reciprocalLattice : nullptr;
}
