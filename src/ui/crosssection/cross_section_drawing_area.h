#pragma once

// TCrossSectionDrawingArea: the central widget of a cross-section window.
// The slab drawing area does the painting, conversions, tools, keys and
// menus; this class answers them with the cross-section's own fit,
// projection, orientation reset and atom moves.

#include "ui/crosssection/slab_drawing_area.h"

class TCrossSection;
class TCrossSectionWindow;

class TCrossSectionDrawingArea : public TSlabDrawingArea
{
    Q_OBJECT

public:
    TCrossSectionDrawingArea(TCrossSection* model, TCrossSectionWindow* window);
    ~TCrossSectionDrawingArea() override;

    TCrossSection* section() const;

    void fitModelToView(int width, int height) override;
    void projectModel() override;
    void resetModelOrientation() override;
    void moveSelectedModelAtoms(float dx, float dy, float dz) override;

protected:
    TObject* latticeObject() const override;
};
