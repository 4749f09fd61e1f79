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

class TParticleParametersDialog : public QDialog
{
    Q_OBJECT

public:
    ~TParticleParametersDialog() override;

public slots:
    // Refuses, with a message, a symbol that names no element; otherwise
    // stores cardinality, bond length, element, test and log output and
    // closes.
    void accept() override;

public:
    Ui::TParticleDialog* form = nullptr; // owned
    ParticleParameters* parameters = nullptr; // not owned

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
