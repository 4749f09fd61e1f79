#pragma once

// TInterfaceDrawingArea: the central widget of an interface window. The slab
// drawing area paints, converts and dispatches; this class answers with the
// interface's own fit, projection and view reset, tracks the mouse for the
// guide cursors, and adds what only a bicrystal has: the interface-profile
// tool, turning or moving one grain, both crystals' diffraction patterns
// zoomed together, and the previews of a precipitate of either crystal
// inside the 3-D selection.

#include "core/geometry.h"
#include "ui/crosssection/slab_drawing_area.h"

class TInterface;
class TInterfaceWindow;
class TRecipLattice;

class TInterfaceDrawingArea : public TSlabDrawingArea
{
    Q_OBJECT

public:
    TInterfaceDrawingArea(TInterface* model, TInterfaceWindow* window);
    ~TInterfaceDrawingArea() override;

    TInterface* interfaceModel() const;

    void fitModelToView(int width, int height) override;
    void projectModel() override;
    void resetModelOrientation() override;
    void moveSelectedModelAtoms(float dx, float dy, float dz) override;
    // Both dimming switches and both precipitate previews.
    void undimSelection() override;
    void redimSelection() override;
    // Both crystals' patterns in lattice view 1 or with Alt; the area's
    // scale stays as it is.
    void applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor, Qt::GestureState state) override;

    // Crystal A's atoms hidden inside the 3-D selection and B's outside it
    // (B previewed as a precipitate), and the other way round.
    bool previewBPrecipitate = false;
    bool previewAPrecipitate = false;
    // From the rotation centre to the press, then to the last drag position.
    Vector4 pressVector;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    void toolPress(int tool, QMouseEvent* event, const QPoint& p) override;
    void toolDrag(int tool, QMouseEvent* event, float dx, float dy) override;
    void toolRelease(int tool, QMouseEvent* event) override;

    void addMainMenuHead(QMenu* menu) override;
    // The switches that show or hide each crystal.
    void addMainMenuDocumentEntries(QMenu* menu) override;
    // The precipitate previews and the precipitates of either crystal.
    void addSelectionMenuDocumentEntries(QMenu* menu) override;
    TObject* latticeObject() const override;
    // Floating pasted atoms stay where they are for the arrow and delete keys.
    bool keysMovePastedAtoms() const override;
    void discardSelection3D() override;
    // The old selection's dimming and previews are gone; every atom starts afresh.
    void startingSelection3DPolygon() override;

private:
    // The screen point the model turns its grains and view about.
    QPointF rotationCentre() const;
    // Pointer (and hand) drag with Alt on an empty spot: pasted atoms, the
    // selected atoms or else the selected grain move.
    void moveAtomsOrGrain(const QPoint& position, float dx, float dy, bool selectedAtomsFirst);
    // After a grain moved: atom states reset and the 3-D selection's dimming applied again.
    void refreshSelectionAfterRebuild();
    void zoomBothPatterns(double factor);
};
