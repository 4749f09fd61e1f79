/*
 * Works out what overwriting an existing TIFF or MRC file would destroy and words it for the user.
 * The number of images the save will write is settled first, from the image's dynamic type and the
 * output type. The target on disk is then inspected against that number, and each kind of surplus
 * becomes one phrase. The phrases are joined into a sentence, and an empty list becomes an empty
 * string.
 */
#include "model/image/replaced_source.h"

#include "core/bounded_reader.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/imagefiles/tiff_reader.h"
#include "model/imagefiles/tiff_writer.h"

#include <QStringList>

#include <algorithm>

int imagesWrittenBySave(const TImage& image, int fileType)
{
    const bool whole = fileType == kImageFileMrc || isTiffFileType(fileType);
    if (!whole)
        return 1;
    // A member without a stack, like a section without a volume below, falls through to the count
    // of one.
    if (const auto* member = dynamic_cast<const TStackImage*>(&image); member && member->stack)
        return member->stack->imageCount();
    if (const auto* section = dynamic_cast<const TSectionImage*>(&image); section && section->volume)
        return section->volume->nz;
    return 1;
}

namespace {

QString counted(int n, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// What the file holds beyond `written` images and the metadata the writers
// keep, in words; empty when nothing.
QStringList contentsBeyond(const QString& path, int written)
{
    QStringList out;
    const int kind = imageFileTypeOfSuffix(path);
    if (isTiffFileType(kind)) {
        const TiffFileSummary tiff = summarizeTiffFile(path);
        if (!tiff.ok)
            return out;
        // A page the reader cannot read is never among those written.
        const int others = std::max(tiff.pages - written, tiff.unreadable);
        // With 9 pages, 1 written and 5 unreadable this is max(8, 5) = 8; with 9 written and 2
        // unreadable, max(0, 2) = 2, so unreadable pages still count.
        if (others > 0) {
            QString pages = counted(others, QStringLiteral("other page"), QStringLiteral("other pages"));
            if (tiff.unreadable > 0)
                pages += tiff.unreadable == others
                             ? (others == 1 ? QStringLiteral(" (one Quarvex cannot read)")
                                            : QStringLiteral(" (all of them pages Quarvex cannot read)"))
                             : QStringLiteral(" (%1 of them pages Quarvex cannot read)").arg(tiff.unreadable);
            out << pages;
        }
        if (tiff.omeXml)
            out << QStringLiteral("OME-XML metadata");
        else if (tiff.description)
            out << QStringLiteral("an image description");
    } else if (kind == kImageFileMrc) {
        BoundedReader file;
        MrcHeader header;
        // The header's section count is used only once the open and the read have succeeded; a
        // file failing either adds nothing.
        if (file.open(path) && header.read(file) && header.nz() > written)
            out << counted(header.nz() - written, QStringLiteral("other section"), QStringLiteral("other sections"));
    }
    return out;
}

} // namespace

QString replacedImageFileLoss(const QString& target, int written)
{
    const QStringList lost = contentsBeyond(target, written);
    if (lost.isEmpty())
        return QString();
    // The pronoun depends on the wording built above: "1 other page (one Quarvex cannot read)"
    // avoids the plural "pages" and so gets "it". Rewording those phrases can change the result.
    const bool one = lost.size() == 1 && !lost[0].contains(QLatin1String("pages")) &&
                     !lost[0].contains(QLatin1String("sections"));
    return QStringLiteral("It holds %1, which this save does not write: replacing the file loses %2.")
        .arg(lost.join(QStringLiteral(" and ")), one ? QStringLiteral("it") : QStringLiteral("them"));
}

QString replacedSourceLoss(const TImage& image, const QString& target, int fileType)
{
    return replacedImageFileLoss(target, imagesWrittenBySave(image, fileType));
}
