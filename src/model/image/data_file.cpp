/*
 * Builds the handle record with its QFile still unopened; on destruction isOpen decides whether
 * the stream or the QFile is closed.
 */
#include "model/image/data_file.h"

#include <QFile>
#include <QFileInfo>

TDataFile::TDataFile(const QString& p) : file(new QFile(p)), baseName(QFileInfo(p).completeBaseName()), path(p) {}

TDataFile::~TDataFile()
{
    if (isOpen) {
        if (stream) {
            std::fclose(stream);
            stream = nullptr;
        } else {
            file->close();
        }
        isOpen = false;
    }
    delete file;
}
