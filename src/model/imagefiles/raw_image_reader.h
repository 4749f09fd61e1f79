#pragma once

// Importing headerless pixel data (.raw, .dat, .wav files): the user
// describes the values in TImportRawImageDialog, and the chosen part of the
// file becomes an image. An accepted import is remembered for the next one.

#include <QString>
#include <QtGlobal>
#include <cstdint>

class TImage;

// What the reader and the import dialog exchange.
struct RawImageParameters {
    QString fileName;         // complete base name, shown by the dialog
    qint64 fileLength = 0;    // bytes
    std::int32_t width = 0;   // on entry > 0 (with height) to offer a size instead of the guess
    std::int32_t height = 0;
    qint64 byteOffset = 0;    // bytes before the first value
    float angle = 90.0f;      // degrees
    std::int16_t bytesPerValue = 2; // of the proposed type; used for types outside 1 to 10
    std::int32_t pixelType = 4;     // PixelType 1 to 10
    bool swapBytes = false;         // values in the other byte order
};

// The choices of the last accepted import (program-wide).
struct RawImportMemory {
    qint64 fileLength = 0;
    std::int32_t width = 1024;
    std::int32_t height = 1024;
    qint64 byteOffset = 0;
    float angle = 90.0f;
    std::int32_t pixelType = 4;
    bool swapBytes = false;
};
extern RawImportMemory gRawImportMemory;

// Asks how to read the file and builds the image (owned by the caller);
// null when the user cancels or the choice needs bytes the file does not
// hold, or when the file cannot be opened (after a message naming the file).
TImage* readRawImageFile(const QString& path);
