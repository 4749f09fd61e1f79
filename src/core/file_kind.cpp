#include "core/file_kind.h"

#include "core/user_files.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Where a ".dat" file's first bytes are looked at: raw data betray
// themselves within a few bytes, text stays text.
constexpr qint64 kSniffedBytes = 64 * 1024;

// Text as a structure file holds it: no control character but tabs, line
// and page breaks, and lines (bytes without a break are data).
bool looksLikeText(const QByteArray& firstBytes)
{
    bool lineBreak = false;
    for (const char c : firstBytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' || byte == '\r')
            lineBreak = true;
        else if ((byte < 0x20 && byte != '\t' && byte != '\f' && byte != '\v') || byte == 0x7F)
            return false;
    }
    return lineBreak;
}

} // namespace

const std::vector<std::pair<const char*, FileKind>>& fileKindSuffixes()
{
    static const std::vector<std::pair<const char*, FileKind>> suffixes = {
        {"at", FileKind::NativeStructure}, {"dat", FileKind::RawImage}, {"xyz", FileKind::XyzStructure},
        {"cif", FileKind::CifStructure},   {"mcif", FileKind::CifStructure},   {"ems", FileKind::EmsStructure},
        {"raw", FileKind::RawImage},       {"wav", FileKind::RawImage},        {"tif", FileKind::Tiff},
        {"tiff", FileKind::Tiff},          {"dm3", FileKind::Dm3},             {"dm4", FileKind::Dm4},
        {"ebn", FileKind::Ebn},            {"mrc", FileKind::Mrc},             {"mrcs", FileKind::Mrc},
        {"map", FileKind::Mrc},            {"ser", FileKind::Ser},             {"emi", FileKind::Emi},
        {"h5", FileKind::Hdf5},            {"hdf", FileKind::Hdf5},            {"hdf5", FileKind::Hdf5},
        {"emd", FileKind::Hdf5},
    };
    return suffixes;
}

FileKind fileKindOfSuffix(const QString& suffix)
{
    for (const auto& [known, kind] : fileKindSuffixes())
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return kind;
    return FileKind::Unknown;
}

FileKind fileKindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    const FileKind bySuffix = fileKindOfSuffix(suffix);
    if (suffix.compare(QLatin1String("dat"), Qt::CaseInsensitive) != 0)
        return bySuffix;
    // Only a regular file is read: a pipe would block the open.
    QFile file(path);
    if (!openUserFile(file).isEmpty())
        return bySuffix;
    return looksLikeText(file.read(kSniffedBytes)) ? FileKind::NativeStructure : FileKind::RawImage;
}

bool isStructureFileKind(FileKind kind)
{
    return kind == FileKind::NativeStructure || kind == FileKind::XyzStructure || kind == FileKind::CifStructure ||
           kind == FileKind::EmsStructure;
}

bool isImageFileKind(FileKind kind)
{
    return kind != FileKind::Unknown && !isStructureFileKind(kind);
}
