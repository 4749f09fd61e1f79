/*
 * Reads a text table of scattering coefficients into memory, one line per atomic number, and
 * computes electron scattering factors from it. The lines sit in one array shared by the whole
 * program, filled on first use from the built-in resource or replaced from a given file. They are
 * parsed only when a crystal's element types are filled in, which triggers the load itself; a
 * direct request for a line needs a load beforehand.
 */
#include "model/diffraction/scattering_factor_table.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/numeric.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"

namespace {

const QString kResourcePath = QStringLiteral(":/Datafiles/ScatteringFactors.txt");
// A real table is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = 1 << 20;

// Row n - 1 belongs to atomic number n, so the order of lines in the file is what assigns them to
// elements.
char gLines[kScatteringFactorLines][kScatteringFactorLineLength];
bool gLoaded = false;

bool loadFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        userInteraction().showMessage(path, QStringLiteral("Unable to open file"), UserInteraction::kInformationIcon);
        return false;
    }
    const QByteArray bytes = file.read(kMaxFileSize);
    file.close();
    // Latin-1 text: the bytes themselves, NUL-terminated for readTextLine
    // (an embedded NUL simply ends the text early).
    QByteArray text = bytes;
    text.append('\0');
    char* cursor = text.data();
    // Rows the text does not reach stay empty strings, which the parser later rejects.
    std::memset(gLines, 0, sizeof gLines);
    for (int n = 0; n < kScatteringFactorLines; ++n)
        if (!readTextLine(gLines[n], kScatteringFactorLineLength, &cursor))
            break;
    gLoaded = true;
    return true;
}

} // namespace

bool loadScatteringFactorLines()
{
    // A failed load leaves the flag false, so the next call tries again and shows the message
    // again.
    return gLoaded || loadFrom(kResourcePath);
}

bool reloadScatteringFactorLines(const QString& path)
{
    // The old table goes first, so after a failure no stale lines remain and the next ordinary
    // load falls back to the resource.
    gLoaded = false;
    std::memset(gLines, 0, sizeof gLines);
    return loadFrom(path);
}

const char* scatteringFactorLine(int atomicNumber)
{
    if (!gLoaded || atomicNumber < 1 || atomicNumber > kScatteringFactorLines)
        return nullptr;
    // Points into the shared array, so a reload changes the text behind it.
    return gLines[atomicNumber - 1];
}

bool parseScatteringFactorLine(const char* line, float a[4], float b[4], float* c)
{
    if (!line)
        return false;
    char token[8];
    float v[9];
    // All ten fields must convert: a leading word and nine numbers in the order a, b four times,
    // then c. The outputs are written only after every check has passed.
    if (std::sscanf(line, "%7s %f %f %f %f %f %f %f %f %f", token, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7], &v[8])
        != 10)
        return false;
    // sscanf accepts words such as "nan" and "inf" as numbers, so they are filtered here.
    for (float value : v)
        if (!std::isfinite(value))
            return false;
    for (int i = 0; i < 4; ++i) {
        a[i] = v[2 * i];
        b[i] = v[2 * i + 1];
    }
    *c = v[8];
    return true;
}

float electronScatteringFactor(const float a[4], const float b[4], float c, int atomicNumber, float s2)
{
    if (s2 == 0.0f)
        return kMottBetheConstant * (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] + c);
    // Sums the X-ray factor from four Gaussians and the constant; the Mott-Bethe relation then
    // divides its difference from the nuclear charge by s2.
    float fx = c;
    for (int i = 0; i < 4; ++i)
        fx += a[i] * std::exp(-b[i] * s2);
    return kMottBetheConstant * (static_cast<float>(atomicNumber) - fx) / s2;
}

// --- ScatteringFactorTable -------------------------------------------------------------------

void ScatteringFactorTable::resize(int types)
{
    // A negative count would wrap to a huge size in the cast. Each type owns four consecutive
    // entries in a and b, so index 2 starts at 8.
    const size_t n = static_cast<size_t>(types > 0 ? types : 0);
    a.assign(4 * n, 0.0f);
    b.assign(4 * n, 0.0f);
    c.assign(n, 0.0f);
    atomicNumber.assign(n, 0);
    usable.assign(n, 0);
}

// Returns how many element types have no usable coefficients.
int ScatteringFactorTable::fillFromCrystal(const TCrystal& crystal)
{
    resize(crystal.elementTypeCount);
    const bool loaded = loadScatteringFactorLines();
    for (int i = 0; i < crystal.basisAtomCount && crystal.basisAtoms; ++i) {
        const AtomSite& atom = crystal.basisAtoms[i];
        // Type indices count from 1. A type that no atom uses keeps atomic number 0, for which
        // there is no line, and so ends up unusable.
        if (atom.typeIndex >= 1 && atom.typeIndex <= typeCount())
            atomicNumber[static_cast<size_t>(atom.typeIndex - 1)] = atom.atomicNumber;
    }
    int unusable = 0;
    for (int t = 0; t < typeCount(); ++t) {
        const size_t ts = static_cast<size_t>(t);
        const bool ok = loaded
                        && parseScatteringFactorLine(scatteringFactorLine(atomicNumber[ts]), &a[4 * ts], &b[4 * ts],
                                                     &c[ts]);
        usable[ts] = ok ? 1 : 0;
        if (!ok)
            ++unusable;
    }
    return unusable;
}
