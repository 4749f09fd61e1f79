#include "model/crystal/element_table.h"

#include <QFile>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/user_interaction.h"

// Covalent radii in angstroms, used until the radius file has been read (and
// afterwards for the elements the file does not list).
float gElementRadii[kElementCount] = {
    0.32f, 0.93f, 1.23f, 0.90f, 0.82f, 0.77f, 0.75f, 0.73f, 0.72f, 0.71f, // H  .. Ne
    1.54f, 1.36f, 1.18f, 1.11f, 1.06f, 1.02f, 0.99f, 0.98f, 2.03f, 1.74f, // Na .. Ca
    1.44f, 1.32f, 1.22f, 1.18f, 1.17f, 1.17f, 1.16f, 1.15f, 1.17f, 1.25f, // Sc .. Zn
    1.26f, 1.22f, 1.20f, 1.16f, 1.14f, 1.12f, 2.16f, 1.91f, 1.62f, 1.45f, // Ga .. Zr
    1.34f, 1.30f, 1.27f, 1.25f, 1.25f, 1.28f, 1.34f, 1.48f, 1.44f, 1.41f, // Nb .. Sn
    1.40f, 1.36f, 1.33f, 1.31f, 2.35f, 1.98f, 1.69f, 1.65f, 1.65f, 1.64f, // Sb .. Nd
    1.63f, 1.62f, 1.85f, 1.61f, 1.59f, 1.59f, 1.58f, 1.57f, 1.56f, 1.74f, // Pm .. Yb
    1.56f, 1.44f, 1.34f, 1.30f, 1.28f, 1.26f, 1.27f, 1.30f, 1.34f, 1.49f, // Lu .. Hg
    1.48f, 1.47f, 1.46f, 1.46f, 1.45f, 1.50f, 2.55f, 2.21f, 2.15f, 2.06f, // Tl .. Th
    2.00f, 1.96f};                                                        // Pa, U

namespace {

// A walk around the hue circle, about 6240 steps of 65535 per element, so
// neighbouring elements differ visibly before the radius file is read.
struct BuiltInColors {
    ColorRGB colors[kElementCount];

    BuiltInColors()
    {
        const int span = 65534;
        for (int i = 0; i < kElementCount; ++i) {
            const int position = (i * 6240) % (6 * span);
            const float f = static_cast<float>(position % span);
            const float low = 1.0f, high = 65535.0f;
            ColorRGB& c = colors[i];
            switch (position / span) {
            case 0: c = {high, low + f, low}; break;
            case 1: c = {high - f, high, low}; break;
            case 2: c = {low, high, low + f}; break;
            case 3: c = {low, high - f, high}; break;
            case 4: c = {low + f, low, high}; break;
            default: c = {high, low, high - f}; break;
            }
        }
    }
};

ColorRGB* builtInColors()
{
    static BuiltInColors table;
    return table.colors;
}

// The radius file holds one short line per element; anything far larger is
// not an element table.
constexpr qint64 kMaxRadiusFileSize = 1 << 20;

// Longest symbol text compared by the lookups; no element symbol comes close.
constexpr int kSymbolBufferLength = 31;

} // namespace

ColorRGB gElementColors[kElementCount] = {};

// Filled before main() so that atoms made during static initialisation of
// other files still get a sensible colour.
static const bool gBuiltInColorsInstalled = [] {
    std::memcpy(gElementColors, builtInColors(), sizeof gElementColors);
    return true;
}();

std::vector<ElementEntry*> gElementEntries;

const char* elementSymbolOf(int atomicNumber)
{
    return isValidAtomicNumber(atomicNumber) ? gElementSymbols[atomicNumber - 1] : "";
}

int foreignElementByte(const char* text)
{
    if (!text)
        return -1;
    for (const char* c = text; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte >= 0x7f)
            return byte;
    }
    return -1;
}

int atomicNumberOfSymbol(const char* symbol)
{
    if (!symbol || !*symbol || foreignElementByte(symbol) >= 0)
        return -1;
    char letters[kSymbolBufferLength + 1];
    int n = 0;
    while (n < kSymbolBufferLength && symbol[n] >= 'A' && symbol[n] <= 'z') {
        letters[n] = symbol[n];
        ++n;
    }
    letters[n] = '\0';
    if (n == 0 || n > 2)
        return -1;
    for (int z = 1; z <= kElementCount; ++z) {
        const char* candidate = gElementSymbols[z - 1];
        if (qstricmp(letters, candidate) == 0)
            return z;
    }
    return -1;
}

namespace {

// Neptunium to oganesson, in atomic-number order from 93.
const char* const kSymbolsBeyondTable[kLastKnownAtomicNumber - kElementCount] = {
    "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db",
    "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

} // namespace

int atomicNumberBeyondTable(const char* symbol)
{
    if (!symbol || !*symbol)
        return -1;
    for (int z = kElementCount + 1; z <= kLastKnownAtomicNumber; ++z)
        if (qstricmp(symbol, kSymbolsBeyondTable[z - kElementCount - 1]) == 0)
            return z;
    return -1;
}

const char* symbolBeyondTable(int atomicNumber)
{
    return atomicNumber > kElementCount && atomicNumber <= kLastKnownAtomicNumber
               ? kSymbolsBeyondTable[atomicNumber - kElementCount - 1]
               : "";
}

ElementReading readElementText(const QByteArray& text, ElementTextForm form)
{
    ElementReading reading;
    const QByteArray whole = text.trimmed();
    if (const int byte = whole.contains('\0') ? 0 : foreignElementByte(whole.constData()); byte >= 0) {
        reading.fault = QStringLiteral("holds the byte 0x%1, which no element symbol holds")
                            .arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        return reading;
    }
    qsizetype letters = 0;
    // The run of 'A' ... 'z' that the labels' suffix follows (as files
    // split their labels), compared with the symbols whole.
    while (letters < whole.size() && whole[letters] >= 'A' && whole[letters] <= 'z')
        ++letters;
    const QByteArray symbol = whole.left(letters);
    const bool alone = letters == whole.size();
    if (letters >= 1 && letters <= 2 && (alone || form == ElementTextForm::Label)) {
        for (int z = 1; z <= kElementCount; ++z)
            if (qstricmp(symbol.constData(), gElementSymbols[z - 1]) == 0) {
                reading.z = z;
                return reading;
            }
        if (const int beyond = atomicNumberBeyondTable(symbol.constData()); beyond > 0) {
            reading.beyondTable = beyond;
            reading.fault = QStringLiteral("names the element %1 (Z = %2); Quarvex holds the elements up to "
                                           "uranium (Z = %3)")
                                .arg(QLatin1String(symbolBeyondTable(beyond)))
                                .arg(beyond)
                                .arg(kElementCount);
            return reading;
        }
    }
    reading.fault = QStringLiteral("names no element");
    return reading;
}

ElementReading readElementText(const QString& text, ElementTextForm form)
{
    // A character Latin-1 cannot hold is as foreign as a damaged byte
    // (toLatin1 would make it a '?').
    for (const QChar c : text)
        if (c.unicode() > 0xff) {
            ElementReading reading;
            reading.fault = QStringLiteral("holds the character U+%1, which no element symbol holds")
                                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
            return reading;
        }
    return readElementText(text.toLatin1(), form);
}

namespace {

void clearEntries()
{
    for (ElementEntry* entry : gElementEntries)
        delete entry;
    gElementEntries.clear();
}

// The entries live until the program ends and are freed with it.
struct EntriesRelease {
    ~EntriesRelease() { clearEntries(); }
} gEntriesRelease;

// Reads one line's fields: the symbol (cut to 7 characters) and four numbers.
// False when the line does not hold five fields or a number is not finite.
bool parseEntryLine(const char* line, ElementEntry& entry)
{
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p)
        return false;
    int n = 0;
    while (*p && *p != ' ' && *p != '\t') {
        if (n < 7)
            entry.symbol[n++] = *p;
        ++p;
    }
    entry.symbol[n] = '\0';
    float radius = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
    if (std::sscanf(p, "%f %f %f %f", &radius, &red, &green, &blue) != 4)
        return false;
    if (!std::isfinite(radius) || !std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)
        || radius < 0.0f)
        return false;
    entry.radius = radius;
    entry.red = red * 65535.0f;
    entry.green = green * 65535.0f;
    entry.blue = blue * 65535.0f;
    return true;
}

} // namespace

int loadCovalentRadiiFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        userInteraction().showMessage(path, QStringLiteral("Unable to open file"),
                                      UserInteraction::kInformationIcon);
        return 0;
    }
    if (file.size() > kMaxRadiusFileSize) {
        userInteraction().showMessage(QStringLiteral("The element table %1 is too large to be read.").arg(path),
                                      QStringLiteral("Unable to read file"), UserInteraction::kInformationIcon);
        return 0;
    }
    const QByteArray text = file.read(kMaxRadiusFileSize); // Latin-1 bytes, taken as they are
    clearEntries();

    const char* c = text.constData();
    const char* end = c + text.size();
    for (;;) {
        while (c < end && (*c == ' ' || *c == '\r' || *c == '\n'))
            ++c;
        if (c >= end || *c == '\0')
            break;
        char line[256];
        int n = 0;
        while (c < end && *c != '\r' && *c != '\n' && *c != '\0') {
            if (n < 255)
                line[n++] = *c;
            ++c;
        }
        line[n] = '\0';

        auto* entry = new ElementEntry;
        if (!parseEntryLine(line, *entry)) {
            delete entry;
            break;
        }
        const int z = atomicNumberOfSymbol(entry->symbol);
        if (isValidAtomicNumber(z)) {
            gElementColors[z - 1] = {entry->red, entry->green, entry->blue};
            gElementRadii[z - 1] = entry->radius;
        }
        gElementEntries.push_back(entry);
    }
    return static_cast<int>(gElementEntries.size());
}

void loadCovalentRadii()
{
    loadCovalentRadiiFrom(QStringLiteral(":/Datafiles") + QStringLiteral("/CovalentRadii.txt"));
}

