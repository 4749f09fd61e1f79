#pragma once

// Small crystals and interfaces for the interface tests.

#include <QPlainTextEdit>
#include <QString>
#include <memory>

#include "../../model/crystal/crystal_edits_support.h"
#include "model/annotations/selection.h"
#include "log_window_text.h"
#include "model/interface/interface.h"

// A P1 cubic cell of a angstroms with one atom of the element at the origin.
inline std::unique_ptr<TCrystal> cubicCrystal(double a, const char* name, int element = 29)
{
    auto crystal = std::make_unique<TCrystal>();
    buildTestCrystal(*crystal, a, a, a, {{element, 0.0, 0.0, 0.0}});
    crystal->setName(name);
    return crystal;
}

// The default relationship of two crystals ((100) || (100), [010] || [010],
// zone [001], interface plane (010)), W = H = 50.
inline InterfaceParameters defaultParameters(bool penetrating = false)
{
    InterfaceParameters p;
    p.orientation.drawPenetratingLattices = penetrating;
    return p;
}

// Two P1 cubic copper crystals of 4 A.
struct CubicPair {
    std::unique_ptr<TCrystal> a = cubicCrystal(4.0, "X");
    std::unique_ptr<TCrystal> b = cubicCrystal(4.0, "Y");
};

inline int atomsOf(const TInterface& interface, const TCrystal* grain)
{
    int n = 0;
    for (int i = 0; i < interface.displayCount; ++i)
        n += interface.displayAtoms[i].owner == grain;
    return n;
}

// A 2-D selection over the model rectangle [left, right] x [bottom, top].
inline std::unique_ptr<TSelection> modelRectangle(double left, double bottom, double right, double top)
{
    auto selection = std::make_unique<TSelection>(QPoint(0, 0), static_cast<TWindow*>(nullptr));
    selection->modelRect = DoubleRect{bottom, left, top, right};
    return selection;
}

