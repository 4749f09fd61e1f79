#pragma once

// What the image writers need to know of an axis beyond its pixel size: the
// length its unit stands for, and where a map lies in its crystal frame.

#include <cstdint>

// Angstroms in one unit of length named by an axis's unit text ("A" or the
// angstrom sign, "pm", "nm", "um" or the micro sign with "m", "mm"); 0 for
// any other text (pixels, reciprocal units, units the file named).
double angstromsPerUnit(const char* unitText);
// A length on an axis in angstroms: converted from the axis's unit text
// when that names a length unit, else from the unit code's, else as it is.
float lengthInAngstroms(float length, const char* unitText, int unitCode);

// Where a map lies in its crystal frame: the index of its first voxel along
// x, y and z, and its origin in angstroms. Files that give one (MRC) keep it
// when the data are written back.
struct MapPlacement {
    std::int32_t start[3] = {0, 0, 0};
    float origin[3] = {0.0f, 0.0f, 0.0f};
};
