#pragma once

// The EMI file beside a SER series. Acquisition software writes one EMI
// file per acquisition (name.emi) and one SER file per signal of it
// (name_1.ser, name_2.ser, ...). The EMI holds no pixels the program reads,
// but its XML blocks (<ObjectInfo> ... </ObjectInfo>, between binary parts)
// say how the series was taken: the microscope mode and whether a camera
// recorded it, which is what tells a diffraction pattern (steps in 1/m)
// from an image (steps in m).

#include <QString>
#include <QStringList>

// The EMI file of the series a SER file belongs to: name.emi beside
// name_N.ser (suffix in either case); empty when there is none.
QString emiFileOfSeries(const QString& serPath);

// The SER files of the series an EMI file describes, as they lie beside it:
// name_1.ser, name_2.ser, ... in the order of their numbers.
QStringList seriesFilesOfEmi(const QString& emiPath);

// What the first <ObjectInfo> block of an EMI file says about the
// acquisition.
struct EmiAcquisition {
    bool read = false;  // the file held a block that names the mode
    QString mode;       // "TEM uP SA Zoom Diffraction", "STEM nP SA Zoom Diffraction", ...
    bool camera = false; // the block names the camera (CameraNamePath)
};
EmiAcquisition readEmiAcquisition(const QString& emiPath);

// Whether the images of a series hold reciprocal steps (1/m): in TEM mode
// when the mode is a diffraction mode; in STEM mode (whose mode names the
// diffraction lens setting of every scan) when a camera recorded them or
// they were taken over scan positions (scanSeries: the series' first
// dimension has more than one position and a unit).
bool emiMeansReciprocal(const EmiAcquisition& acquisition, bool scanSeries);
