/*
 * Matches a file name's suffix to a writer function and settles the name a save will use. Both
 * save targets share one helper, which completes the name, tests it, and returns it or reports the
 * refusal. For crystals the test is the writer lookup itself, so an accepted name has a writer.
 */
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
    // Only the text after the last dot counts: "a.b.cif" gives "cif", but "Na0.8CoO2" gives
    // "8CoO2" and so no writer.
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

namespace {

// `chosen`, with `defaultSuffix` added when it has none, when `takes` its
// suffix; else empty, after "Quarvex cannot save <what> as <path>: it
// writes <writes>."
QString judgedSaveTarget(const QString& chosen, const QString& defaultSuffix, bool (*takes)(const QString&),
                         const QString& what, const QString& writes)
{
    // Completed before the test, since a bare name would fail it.
    const QString target = withDefaultSuffix(chosen, defaultSuffix);
    if (takes(target))
        return target;
    // The multi-argument arg() substitutes in one pass, so a "%3" inside the path stays literal.
    showStructureFileMessage(QStringLiteral("Quarvex cannot save %1 as %2: it writes %3.")
                                 .arg(what, QDir::toNativeSeparators(target), writes));
    return QString();
}

} // namespace

QString structureFileSaveTarget(const QString& chosen)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer.
    return judgedSaveTarget(
        chosen, QStringLiteral("at"), [](const QString& path) { return structureFileWriterFor(path) != nullptr; },
        QStringLiteral("a crystal"), QStringLiteral("structure (.at), CIF (.cif) and XYZ (.xyz) files"));
}

QString xyzViewSaveTarget(const QString& chosen)
{
    return judgedSaveTarget(
        chosen, QStringLiteral("xyz"),
        [](const QString& path) {
            return QFileInfo(path).suffix().compare(QLatin1String("xyz"), Qt::CaseInsensitive) == 0;
        },
        QStringLiteral("the view"), QStringLiteral("XYZ (.xyz) files"));
}
