#include "model/crystal/structure_file_saving.h"

#include "core/user_files.h"
#include "model/crystal/cif_writer.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/vantrel_structure_file.h"
#include "model/crystal/xyz_file.h"

#include <QDir>
#include <QFileInfo>

CrystalFileWriter structureFileWriterFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    const auto is = [&suffix](const char* s) { return suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    if (is("at"))
        return writeVantrelFile;
    if (is("cif"))
        return saveAsCIFFile;
    if (is("xyz"))
        return saveAsXYZFile;
    return nullptr;
}

QString structureFileSaveTarget(const QString& chosen)
{
    const QString target = withDefaultSuffix(chosen, QStringLiteral("at"));
    if (structureFileWriterFor(target))
        return target;
    showStructureFileMessage(QStringLiteral("Quarvex cannot save a crystal as %1: it writes structure (.at), "
                                            "CIF (.cif) and XYZ (.xyz) files.")
                                 .arg(QDir::toNativeSeparators(target)));
    return QString();
}
