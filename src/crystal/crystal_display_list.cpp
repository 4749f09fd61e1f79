// The crystal's display list in its basic form: one record per unit-cell
// atom and cell of the shown block, placed at cell index plus fractional
// position. The crystal view projects the records and orients the view.

#include "crystal/crystal.h"

void TCrystal::buildDisplayList()
{
    const int64_t room = int64_t(numCellsA) * numCellsB * numCellsC * (int64_t(unitCellAtomCount) + boundaryImageCount);
    if (!displayAtoms || room <= 0) {
        displayCount = 0;
        return;
    }
    int count = 0;
    for (int i = 0; i < numCellsA; ++i)
        for (int j = 0; j < numCellsB; ++j)
            for (int k = 0; k < numCellsC; ++k)
                for (int n = 0; n < unitCellAtomCount && count < room; ++n) {
                    const AtomSite& atom = cellAtoms[n];
                    DisplayAtom& shown = displayAtoms[count++];
                    delete shown.atom.shape;
                    shown.atom = atom;
                    shown.atom.x = i + atom.x;
                    shown.atom.y = j + atom.y;
                    shown.atom.z = k + atom.z;
                    shown.cellAtomIndex = n;
                    shown.owner = this;
                    shown.state = atom.state;
                }
    displayCount = count;
}

void TCrystal::setZoneAxis(const Vector4& uvw)
{
    identityMatrix(orientationMatrix);
}

void TCrystal::projectDisplayList()
{
}
