#include "model/imagefiles/emi_metadata.h"

#include "core/bounded_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// A metadata block longer than this is no acquisition's description.
constexpr qint64 kMaxBlockBytes = qint64(16) << 20;

// The start of a pattern in bytes from an offset, or -1.
qint64 find(const unsigned char* bytes, qint64 size, qint64 from, const QByteArray& pattern)
{
    const auto* end = bytes + size;
    const auto* at = std::search(bytes + std::min(from, size), end, pattern.cbegin(), pattern.cend());
    return at == end ? -1 : at - bytes;
}

} // namespace

QString emiFileOfSeries(const QString& serPath)
{
    const QFileInfo ser(serPath);
    static const QRegularExpression numbered(QStringLiteral("^(.*)_\\d+$"));
    const QRegularExpressionMatch m = numbered.match(ser.completeBaseName());
    if (!m.hasMatch())
        return QString();
    for (const char* suffix : {".emi", ".EMI", ".Emi"}) {
        const QString emi = ser.dir().filePath(m.captured(1) + QLatin1String(suffix));
        if (QFileInfo(emi).isFile())
            return emi;
    }
    return QString();
}

QStringList seriesFilesOfEmi(const QString& emiPath)
{
    const QFileInfo emi(emiPath);
    const QString base = emi.completeBaseName();
    const QRegularExpression numbered(QStringLiteral("^%1_(\\d+)\\.ser$").arg(QRegularExpression::escape(base)),
                                      QRegularExpression::CaseInsensitiveOption);
    std::multimap<qulonglong, QString> found;
    const QStringList names = emi.dir().entryList(QDir::Files);
    for (const QString& name : names)
        if (const QRegularExpressionMatch m = numbered.match(name); m.hasMatch())
            found.emplace(m.captured(1).toULongLong(), name);
    QStringList out;
    for (const auto& [number, name] : found)
        out << name;
    return out;
}

EmiAcquisition readEmiAcquisition(const QString& emiPath)
{
    EmiAcquisition a;
    BoundedReader file;
    if (!file.open(emiPath))
        return a;
    const unsigned char* bytes = file.data();
    const QByteArray open("<ObjectInfo>"), close("</ObjectInfo>");
    const qint64 start = find(bytes, file.size(), 0, open);
    if (start < 0)
        return a;
    const qint64 stop = find(bytes, std::min(file.size(), start + kMaxBlockBytes), start, close);
    if (stop < 0)
        return a;
    const QByteArray block(reinterpret_cast<const char*>(bytes + start), stop + close.size() - start);

    // <ExperimentalDescription><Root><Data><Label>Mode</Label><Value>...</Value>
    // and <AcquireInfo><CameraNamePath>; a damaged block keeps what was read
    // before the damage.
    // The open elements are kept as a stack of the few names that matter,
    // with how many of them are AcquireInfo and ExperimentalDescription, so
    // that each element costs the same however deep it lies (a block of
    // nested elements is read in time in proportion to its length).
    enum Name : char { kOther, kData, kAcquireInfo, kDescription };
    QXmlStreamReader xml(block);
    std::vector<char> opened;
    int acquireInfoOpen = 0, descriptionOpen = 0;
    QString label, value;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            const Name code = name == QLatin1String("Data")                      ? kData
                              : name == QLatin1String("AcquireInfo")             ? kAcquireInfo
                              : name == QLatin1String("ExperimentalDescription") ? kDescription
                                                                                 : kOther;
            opened.push_back(code);
            acquireInfoOpen += code == kAcquireInfo;
            descriptionOpen += code == kDescription;
            if (name == QLatin1String("CameraNamePath") && acquireInfoOpen > 0)
                a.camera = true;
            if (descriptionOpen == 0)
                continue;
            if (code == kData) {
                label.clear();
                value.clear();
            } else if (name == QLatin1String("Label") || name == QLatin1String("Value")) {
                // Read to its end element, which is then not met as a token.
                const bool isLabel = name == QLatin1String("Label");
                (isLabel ? label : value) = xml.readElementText();
                opened.pop_back();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!opened.empty()) {
                if (opened.back() == kData && label == QLatin1String("Mode") && !a.read) {
                    a.mode = value.trimmed();
                    a.read = true;
                }
                acquireInfoOpen -= opened.back() == kAcquireInfo;
                descriptionOpen -= opened.back() == kDescription;
                opened.pop_back();
            }
        }
    }
    return a;
}

bool emiMeansReciprocal(const EmiAcquisition& acquisition, bool scanSeries)
{
    if (acquisition.mode.contains(QLatin1String("STEM")))
        return acquisition.camera || scanSeries;
    return acquisition.mode.contains(QLatin1String("Diffraction"));
}
