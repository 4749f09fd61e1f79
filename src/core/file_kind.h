#pragma once

// What kind of file a path names, decided in one place for every way a file
// is opened (the command line, the operating system, File > Open, File >
// Open Image, the recent files, a background picture, Revert), so that a
// file opens the same way by each of them and reopens from the recent list
// as it opened. The whole suffix decides, case ignored; where a suffix is
// shared, the file's first bytes do: ".dat" names raw image data and, by
// habit, native structure files too.

#include <QString>

#include <utility>
#include <vector>

enum class FileKind {
    Unknown,         // no reader takes its suffix
    NativeStructure, // .at (and a .dat file of text)
    XyzStructure,    // .xyz
    CifStructure,    // .cif, .mcif
    EmsStructure,    // .ems: its contents are not read
    RawImage,        // .raw, .wav (and a .dat file of binary data)
    Tiff,            // .tif, .tiff
    Dm3,             // .dm3
    Dm4,             // .dm4: told what it is, not read
    Ebn,             // .ebn
    Mrc,             // .mrc, .mrcs, .map
    Ser,             // .ser
    Emi,             // .emi: the description of a SER series, not read
    Hdf5,            // .h5, .hdf, .hdf5, .emd: the HDF5 inspector
};

// The suffixes the program opens files by (lower case, without the dot),
// each with its kind by the suffix alone (".dat" as raw image data).
const std::vector<std::pair<const char*, FileKind>>& fileKindSuffixes();

// The kind by the suffix alone, as fileKindSuffixes lists it.
FileKind fileKindOfSuffix(const QString& suffix);

// The kind of the file at path: by its whole suffix, and a ".dat" file by
// its first bytes: text (lines, and no control character but tabs, line
// and page breaks in its first 64 KB) is a native structure file, anything
// else raw image data. A file that cannot be read (missing, a folder, a
// pipe) is judged by its suffix alone, and nothing is read from it.
FileKind fileKindOf(const QString& path);

bool isStructureFileKind(FileKind kind);
bool isImageFileKind(FileKind kind);
