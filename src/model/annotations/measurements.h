#pragma once

// Measurements between picked atoms of a crystal, cross-section or
// interface view: the distance between two atoms, the angle at a vertex atom
// and the lattice plane through two atoms. Each keeps copies of the picked
// display records, computes its values when its atoms are set and draws
// itself over the 2-D view and over the OpenGL view of a crystal window. The
// measuring tools create them and hand them to the owner's annotations,
// which draw and delete them. A measurement has empty bounds, so clicks
// never hit it.

#include "core/color.h"
#include "core/object.h"
#include "model/crystal/atom_site.h"

class QWidget;

// The real and the projected (x-y) distance of two view positions, in
// single precision.
void viewDistances(const DisplayAtom& a, const DisplayAtom& b, double* distance, double* projected);
// The angle at m between the arms to a and c, in degrees (single
// precision); with onlyXY the depth is left out. An arm without length
// gives 0; the cosine is clamped to [-1, 1].
double angleAtVertex(const Vector3& a, const Vector3& m, const Vector3& c, bool onlyXY);

class TLineMeasurement : public TObject
{
public:
    TLineMeasurement(const DisplayAtom* first, const DisplayAtom* second);
    ~TLineMeasurement() override;

    // Nothing for null; otherwise the end atom and both distances.
    void setSecondAtom(const DisplayAtom* atom);

    void draw(QPainter* painter) override;
    void drawGL() override;

    bool firstSet = false;
    bool secondSet = false;
    DisplayAtom firstAtom;
    DisplayAtom secondAtom;
    double distance = 0.0;          // angstroms
    double projectedDistance = 0.0; // angstroms, in the viewing plane
    ColorRGB labelColour = kGreenColor;
};

class TAngleMeasurement : public TObject
{
public:
    TAngleMeasurement(const DisplayAtom* first, const DisplayAtom* vertex, const DisplayAtom* third);
    ~TAngleMeasurement() override;

    // The vertex; no computation.
    void setSecondAtom(const DisplayAtom* atom);
    // The third atom; both angles once the first two are set.
    void setThirdAtom(const DisplayAtom* atom);

    void draw(QPainter* painter) override;
    void drawGL() override;

    bool firstSet = false;
    bool secondSet = false;
    bool thirdSet = false;
    DisplayAtom firstAtom;
    DisplayAtom secondAtom; // the vertex
    DisplayAtom thirdAtom;
    double angle = 0.0;          // degrees
    double projectedAngle = 0.0; // degrees, in the viewing plane
    ColorRGB labelColour = kGreenColor;

private:
    void computeAngles();
};

class TPlaneMeasurement : public TObject
{
public:
    TPlaneMeasurement(const DisplayAtom* first, const DisplayAtom* second);
    ~TPlaneMeasurement() override;

    void setSecondAtom(const DisplayAtom* atom);
    void setPlane(double h, double k, double l, double fourth, float spacing);

    void draw(QPainter* painter) override;
    void drawGL() override;

    bool firstSet = false;
    bool secondSet = false;
    DisplayAtom firstAtom;
    DisplayAtom secondAtom;
    double dSpacing = 0.0;
    double planeIndices[4] = {0.0, 0.0, 0.0, 0.0};
    ColorRGB labelColour = kGreenColor; // kept; the plane label is drawn black

    // "[h, k, l] (d A)" with the indices rounded half away from zero.
    QString labelText() const;
};
