#include "model/crystal/cif_writer.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/space_group.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_text.h"

namespace {

constexpr double kEightPiSquared = 8.0 * 3.14159265358979323846 * 3.14159265358979323846;

// A CIF block code cannot be empty or hold blanks.
QByteArray blockCode(const TCrystal& crystal, const QString& fallbackName)
{
    QByteArray code(crystal.name, static_cast<qsizetype>(strnlen(crystal.name, sizeof crystal.name)));
    const qsizetype space = code.indexOf(' ');
    if (space >= 0)
        code.truncate(space);
    if (!code.isEmpty())
        return code;
    code = fallbackName.toLatin1();
    for (char& ch : code)
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')
            ch = '_';
    return code.isEmpty() ? QByteArray("untitled") : code;
}

} // namespace

QByteArray cifExportText(TCrystal& crystal, const QString& fallbackName)
{
    QByteArray out;
    appendFormat(out, "data_%s\n\n", blockCode(crystal, fallbackName).constData());
    appendFormat(out, "_cell_length_a\t%.4f\n", crystal.a);
    appendFormat(out, "_cell_length_b\t%.4f\n", crystal.b);
    appendFormat(out, "_cell_length_c\t%.4f\n", crystal.c);
    appendFormat(out, "_cell_angle_alpha\t%.2f\n", degreesOf(crystal.alpha));
    appendFormat(out, "_cell_angle_beta\t%.2f\n", degreesOf(crystal.beta));
    appendFormat(out, "_cell_angle_gamma\t%.2f\n", degreesOf(crystal.gamma));
    out.append("\n\n");

    const int group = crystal.spaceGroupNumber;
    const char* symbol = (group >= 1 && group <= kSpaceGroupCount) ? gSpaceGroupSymbols[group - 1] : "";
    appendFormat(out, "_symmetry_space_group_name_H-M\t'%s'\n", symbol);
    appendFormat(out, "_symmetry_Int_Tables_number\t%d\n\n", group);

    out.append("loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n");
    const int operatorCount = std::clamp<int>(crystal.symmetryOperatorCount, 0, kMaxSymmetryOperators);
    for (int i = 0; i < operatorCount; ++i) {
        const char* text = crystal.symmetryOperatorText[i];
        const QByteArray bounded(text, static_cast<qsizetype>(strnlen(text, kSymmetryOperatorTextSize)));
        appendFormat(out, "%ld  '%s'\n", static_cast<long>(i + 1), bounded.constData());
    }
    out.append("\n\n");

    out.append("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_thermal_displace_type\n"
               "_atom_site_occupancy\n");
    long row = 0;
    for (int i = 0; i < crystal.basisAtomCount && crystal.basisAtoms; ++i) {
        const AtomSite& atom = crystal.basisAtoms[i];
        if (!(atom.occupancy > 0.0))
            continue;
        const char* element = atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
        ++row;
        // The label is the element with the atom's own suffix ("Si1"); an
        // atom without one is numbered, so that every label names its row.
        QByteArray label(element);
        if (atom.labelSuffix[0] != '\0')
            label.append(atom.labelSuffix);
        else
            label.append(QByteArray::number(static_cast<qlonglong>(row)));
        // The column holds U; the crystal keeps B = 8 pi^2 U.
        appendFormat(out, "%s  %s  %f  %f  %f  %.6g  Uiso  %.2f\n", label.constData(), element, atom.x, atom.y,
                     atom.z, atom.B / kEightPiSquared, atom.occupancy);
    }
    out.append("\n\n");
    return out;
}

bool saveAsCIFFile(TCrystal& crystal, QString& path)
{
    forceFileSuffix(path, QStringLiteral("cif"));
    return writeStructureFile(path, cifExportText(crystal, QFileInfo(path).completeBaseName()));
}
