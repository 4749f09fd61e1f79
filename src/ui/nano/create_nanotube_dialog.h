#pragma once

// The "Create Nanotube" dialog: describes a nanotube wall by wall on its own
// copy of the twenty wall slots, recomputes and shows the dependent values
// after every edit, snaps typed diameters and chiral angles to the nearest
// tube that can be built, and writes the walls in use to the record on OK.

#include <QDialog>

#include "model/nano/nanotube_parameters.h"
#include "ui/frame/number_fields.h"

namespace Ui {
class TCreateNanotubeDialog;
}

class TCreateNanotubeDialog : public QDialog
{
    Q_OBJECT

public:
    TCreateNanotubeDialog(NanotubeParameters* parameters, QWidget* parent);
    ~TCreateNanotubeDialog() override;

public slots:
    void changedN(const QString& text);
    void changedM(const QString& text);
    void changedL(const QString& text);
    void changedNumWalls(const QString& text);
    void changedAngle(const QString& text);
    void changedRadius(const QString& text);
    void changedOptions(int index);
    void changedTranslation(const QString& text);
    void changedRotation(const QString& text);
    void subLatticeType1Edited(const QString& text);
    void subLatticeType2Edited(const QString& text);
    void wallDistanceChanged(double value);
    // Refuses, with a message naming the field, a current wall that cannot
    // be built; otherwise stores the walls in use and closes.
    void accept() override;

public:
    // The working copy; element w is wall w + 1.
    Ui::TCreateNanotubeDialog* form = nullptr; // owned
    int n[kNanotubeWallSlots] = {};
    int m[kNanotubeWallSlots] = {};
    int repeats[kNanotubeWallSlots] = {};
    int numberOfWalls = 1;
    int currentWall = 0;
    int baseN[kNanotubeWallSlots] = {};  // the smallest tube with the wall's chiral angle
    int baseM[kNanotubeWallSlots] = {};
    int wallIncrement[kNanotubeWallSlots] = {};
    int subLatticeType1[kNanotubeWallSlots] = {};
    int subLatticeType2[kNanotubeWallSlots] = {};
    float radius[kNanotubeWallSlots] = {};
    float translationLength[kNanotubeWallSlots] = {};
    float chiralAngle[kNanotubeWallSlots] = {};
    float baseRadius[kNanotubeWallSlots] = {};
    float diameter[kNanotubeWallSlots] = {};
    float wallDiameter[kNanotubeWallSlots] = {};
    float rotation[kNanotubeWallSlots] = {};
    float translation[kNanotubeWallSlots] = {};
    NanotubeParameters* parameters = nullptr; // not owned
    // The boxes as the dialog opened: one left alone is not judged again.
    OpeningTexts openingTexts;

private:
    // The four computations on the current wall.
    void computeDiameter();
    void computeTranslationLength();
    void computeBaseTube();
    void computeChiralAngle();
    // All four, in that order.
    void recomputeWall();
    // diameter + 2 x increment x base radius.
    void updateWallDiameter();

    // Field read-outs of the current wall.
    void showIndices();
    void showDiameter();
    void showChiralAngle();
    void showWallDiameter();
    void showLength();
    void showMinDistance();
    void showSpinBox();
    void showPlacement();
    void showElements();
    // diameter, chiral angle and wall diameter fields, the length and
    // base-radius labels, then the spin box.
    void refreshWallValues();
    // Indices, wall diameter, diameter, chiral angle, length, base radius.
    void showWall();
    // After a typed n or m: recompute, keep a base radius, refresh.
    void indicesEdited();
};

// The create-nanotube command: the dialog, modal and without a parent, on
// the program's record; on OK the tube in a new crystal window.
void runCreateNanotubeCommand();
