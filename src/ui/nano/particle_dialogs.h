#pragma once

// The two particle dialogs, one form: the number of shells, the bond length
// and the element of a particle record, and its two flags (a different
// element per shell, the computed vectors to the log), which every opening
// clears. The record is written only on OK, and only with an element.

#include <QDialog>

#include "model/nano/particle_parameters.h"

namespace Ui {
class TParticleDialog;
}

// The atoms of a particle of so many shells.
using ParticleAtomCount = double (*)(int cardinality);

class TParticleParametersDialog : public QDialog
{
    Q_OBJECT

public:
    ~TParticleParametersDialog() override;

public slots:
    // Refuses, with a message naming the field and the dialog left open, a
    // number of shells that is no whole number from 1 to the most a particle
    // may have, a bond distance outside 0.5 to 10 A, a symbol that names no
    // element, and (with the memory message) a particle the machine cannot
    // hold; otherwise stores cardinality, bond length, element, test and log
    // output and closes.
    void accept() override;

public:
    Ui::TParticleDialog* form = nullptr; // owned
    ParticleParameters* parameters = nullptr; // not owned
    // The particle kind's atom count (the shell growth's unless set).
    ParticleAtomCount atomCount = nullptr;

protected:
    // Fills the form from the record and clears the record's two flags.
    TParticleParametersDialog(ParticleParameters* record, QWidget* parent, const QString& title, int height);
};

class TCreateCubeOctahedralParticleDialog : public TParticleParametersDialog
{
    Q_OBJECT

public:
    TCreateCubeOctahedralParticleDialog(ParticleParameters* record, QWidget* parent);
};

class TCreateIcosahedralParticleDialog : public TParticleParametersDialog
{
    Q_OBJECT

public:
    TCreateIcosahedralParticleDialog(ParticleParameters* record, QWidget* parent);
};

// The application's particle commands: the dialog, modal and without a
// parent, on the command's record; on OK the particle in a new crystal window.
// The icosidodecahedral command uses the icosahedral dialog and record.
void runCubeOctahedralParticleCommand();
void runIcosahedralParticleCommand();
void runIcosidodecahedralParticleCommand();
