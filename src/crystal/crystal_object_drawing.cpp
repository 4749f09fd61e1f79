// Pasted display records and the 2-D drawing operations of crystal objects.
// The painting bodies are still empty: the 2-D drawing of atoms, bonds,
// lattice lines and pasted atoms is written separately and replaces them.

#include <QVector>

#include "crystal/crystal_object.h"

void TCrystalObject::setUpPastedDisplayAtoms()
{
    if (!pastedAtoms)
        return;
    if (!pastedDisplayAtoms)
        createPastedDisplayAtoms();
    for (int i = 0; i < pastedAtoms->count; ++i) {
        const AtomSite* pasted = pastedAtoms->at(i);
        DisplayAtom* d = pastedDisplayAtoms->at(i);
        if (!pasted || !d)
            continue;
        d->cellAtomIndex = i;
        d->atom.replaceShape(nullptr);
        d->atom = *pasted;
        d->atom.state = kAtomSelected;
        d->owner = this;
        d->viewX = pasted->x;
        d->viewY = pasted->y;
        d->viewZ = pasted->z;
        d->state = kAtomSelected;
    }
}

void TCrystalObject::sortPastedAtomsByDepth()
{
    if (!pastedDisplayAtoms || pastedDisplayAtoms->count < 2)
        return;
    // Shell sort by view depth; the records move as a whole (their polyhedra
    // with them) and equal depths keep their order.
    QVector<DisplayAtom*> records;
    for (int i = 0; i < pastedDisplayAtoms->count; ++i)
        records.append(pastedDisplayAtoms->at(i));
    const int count = static_cast<int>(records.size());
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < count; ++i) {
            for (int j = i - gap; j >= 0 && records[j + gap]->viewZ < records[j]->viewZ; j -= gap)
                std::swap(records[j], records[j + gap]);
        }
    }
    int i = 0;
    for (TLinkedListNode<DisplayAtom>* node = pastedDisplayAtoms->first; node && i < count; node = node->next)
        node->item = records[i++];
    pastedDisplayAtoms->resetCursor();
}

void TCrystalObject::drawPastedAtoms(QPainter*) {}
void TCrystalObject::drawDisplayList(QPainter*) {}
void TCrystalObject::drawAtomDisc(QPainter*, DisplayAtom*) {}
void TCrystalObject::drawAtomCircle(QPainter*, int, int, int, const ColorRGB*) {}
void TCrystalObject::drawAtomOutline(QPainter*, DisplayAtom*) {}
void TCrystalObject::drawAtomBonds(QPainter*, int16_t, int) {}
void TCrystalObject::drawLatticeLines(QPainter*, int) {}
