#pragma once

// TLineConnect: a user-drawn bond between two atoms of a crystal,
// cross-section or interface, drawn either as a flat band (a normal line) or
// as a shaded tube, each half in the colour of the atom at its end. The
// connector tool makes them between picked atoms; the native structure file
// stores them by unit-cell atom index and position and makes them again when
// read. Each keeps its own look (LineConnectStyle), copied from the owner's
// current style when made and edited through its context menu.

#include "core/color.h"
#include "core/object.h"
#include "model/crystal/atom_site.h"

#include <cstdint>

class QAction;
class QMenu;
class TCrystalObject;

struct LineConnectStyle {
    int32_t connectorType = 0; // 0 normal line, 1 tube
    bool transparentTubes = false;
    bool polygonMesh = false; // OpenGL tubes as a wire mesh
    float lineWidth = 0.125f; // band width of a normal line, angstroms
    float tubeRadius = 1.125f; // relative to the larger atom radius
};

// The owner's current style (its five connector fields).
LineConnectStyle lineConnectStyleOf(const TCrystalObject& owner);

class TLineConnect : public TObject
{
public:
    // The tool's connector: each given atom copied (the second only with the
    // first), the lengths from their view positions, the owner's style.
    TLineConnect(const DisplayAtom* first, const DisplayAtom* second, TCrystalObject* owner);
    // A stored connector given by unit-cell atom indices only: the atoms'
    // cartesian positions become their view positions.
    TLineConnect(int index1, int index2, TCrystalObject* owner);
    // A stored connector with its saved cartesian positions (fractional when
    // the two lie closer than 1): an index whose atom no longer lies within
    // 0.1 A of its position is replaced by the first unit-cell atom that
    // does. An end that names no unit-cell atom of the owner stays unset.
    TLineConnect(int index1, int index2, Vector3 p1, Vector3 p2, const LineConnectStyle& style,
                 TCrystalObject* owner);
    ~TLineConnect() override;

    // Nothing for null; otherwise the end atom and both lengths.
    void setSecondAtom(const DisplayAtom* atom);

    // Only on crystals: within the tube's radius or the band's width of the
    // segment between the projected ends.
    bool contains(const QPoint& point) override;
    // The modal "Connector Options" menu; always true.
    bool contextMenu(QContextMenuEvent* event) override;
    void draw(QPainter* painter) override;
    void drawGL() override;

    // The "Connector Options" menu in the state of this connector's style;
    // chosen applies the item the user picked (null: nothing).
    void fillOptionsMenu(QMenu& menu);
    void applyOptionsChoice(QAction* chosen);

    LineConnectStyle style;
    bool firstSet = false;
    bool secondSet = false;
    DisplayAtom firstAtom;
    DisplayAtom secondAtom;
    double length = 0.0;          // angstroms
    double projectedLength = 0.0; // angstroms, in the viewing plane
    ColorRGB colour = kGreenColor;
    TCrystalObject* owner = nullptr; // not owned

private:
    // The two ends' drawing positions: pixels of the 2-D view, or scene
    // positions in the OpenGL view; rotated gets their view positions.
    void projectEnds(Vector3 ends[2], Vector3 rotated[2]);
    // The half's colour: its atom's, complemented when selected.
    ColorRGB halfColour(const DisplayAtom& atom) const;
    void takeCellAtom(DisplayAtom& copy, int index, const Vector3& cartesian);
};
