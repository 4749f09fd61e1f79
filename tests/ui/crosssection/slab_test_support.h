#pragma once

// Small crystals and sections for the cross-section tests.

#include <QPlainTextEdit>
#include <QString>
#include <memory>

#include "../../model/crystal/crystal_edits_support.h"
#include "log_window_text.h"
#include "model/crosssection/cross_section.h"

// A P1 cubic cell of a angstroms with one copper atom at the origin.
inline std::unique_ptr<TCrystal> cubicCrystal(double a = 4.0, const char* name = "Cube")
{
    auto crystal = std::make_unique<TCrystal>();
    buildTestCrystal(*crystal, a, a, a, {{29, 0.0, 0.0, 0.0}});
    crystal->setName(name);
    return crystal;
}

// Parameters of a W x H section along [h k l], one repeat deep unless a
// fixed depth is given.
inline CrossSectionParameters sectionParameters(double h, double k, double l, float width = 50.0f,
                                                float height = 50.0f, float fixedDepth = 0.0f)
{
    CrossSectionParameters p;
    p.zoneAxisH = h;
    p.zoneAxisK = k;
    p.zoneAxisL = l;
    p.width = width;
    p.height = height;
    if (fixedDepth > 0.0f) {
        p.useFixedDepth = true;
        p.depth = fixedDepth;
    }
    return p;
}

// The display record of the slab atom nearest to (x, y, z), or null.
inline DisplayAtom* recordAt(TCrossSection& section, double x, double y, double z)
{
    for (int i = 0; i < section.displayCount; ++i) {
        DisplayAtom& d = section.displayAtoms[i];
        if (std::fabs(d.atom.x - x) < 1e-3 && std::fabs(d.atom.y - y) < 1e-3 && std::fabs(d.atom.z - z) < 1e-3)
            return &d;
    }
    return nullptr;
}

inline QPoint screenPointOf(const DisplayAtom& d)
{
    return QPoint(static_cast<int>(d.screenX), static_cast<int>(d.screenY));
}

// Stands in for the window of a section: keeps what the section sends it.
class FakeSlabWindow : public SlabWindowLink
{
public:
    QWidget* linkWidget() override { return nullptr; }
    void showInfoText(const QString& text) override { infoLines.append(text); }
    void refillLayerBox() override { ++layerRefills; }
    void clearRemovedAtoms() override { removed.clear(); }
    void addRemovedAtom(const AtomSite& atom) override { removed.push_back(atom); }

    QStringList infoLines;
    int layerRefills = 0;
    std::vector<AtomSite> removed;
};
