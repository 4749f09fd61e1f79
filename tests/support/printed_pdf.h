#pragma once

// What a PDF printed by the program holds, read from its bytes: the images
// it draws (their pixels unpacked from Qt's PDF writer's image objects) and
// whether it draws any text, so that a test sees what went onto the page
// without rendering it (no renderer's smoothing, the same on every machine).

#include <QByteArray>
#include <QImage>
#include <QRegularExpression>
#include <QString>

#include <cstring>
#include <vector>

struct PrintedImage {
    int width = 0;
    int height = 0;
    QImage pixels; // RGB888 or Grayscale8 as written; null when the data could not be unpacked
    QString problem;
};

// Every image object of the PDF (Qt writes each as "/Subtype /Image" with
// its /Width, /Height, /ColorSpace and, compressed, /Filter /FlateDecode).
inline std::vector<PrintedImage> printedImages(const QByteArray& pdf)
{
    std::vector<PrintedImage> images;
    const QRegularExpression number(QStringLiteral("/(Width|Height|BitsPerComponent) (\\d+)"));
    for (qsizetype at = pdf.indexOf("/Subtype /Image"); at >= 0; at = pdf.indexOf("/Subtype /Image", at + 1)) {
        PrintedImage image;
        const qsizetype stream = pdf.indexOf(">>\nstream\n", at);
        if (stream < 0) {
            image.problem = QStringLiteral("an image object without its stream");
            images.push_back(image);
            break;
        }
        const QString dictionary = QString::fromLatin1(pdf.mid(at, stream - at));
        int bits = 0;
        for (auto it = number.globalMatch(dictionary); it.hasNext();) {
            const auto match = it.next();
            const int value = match.captured(2).toInt();
            if (match.captured(1) == QLatin1String("Width"))
                image.width = value;
            else if (match.captured(1) == QLatin1String("Height"))
                image.height = value;
            else
                bits = value;
        }
        const bool rgb = dictionary.contains(QLatin1String("/DeviceRGB"));
        const bool grey = dictionary.contains(QLatin1String("/DeviceGray"));
        const qsizetype start = stream + 10;
        const qsizetype end = pdf.indexOf("\nendstream", start);
        if (bits != 8 || (!rgb && !grey) || end < 0) {
            image.problem = QStringLiteral("an image object of another kind: ") + dictionary.simplified();
        } else if (!dictionary.contains(QLatin1String("/FlateDecode"))) {
            image.problem = QStringLiteral("an image not stored without loss: ") + dictionary.simplified();
        } else {
            const int channels = rgb ? 3 : 1;
            const qsizetype size = qsizetype(image.width) * image.height * channels;
            // qUncompress takes zlib data after its expected size, 4 bytes big-endian.
            QByteArray packed(4, '\0');
            for (int i = 0; i < 4; ++i)
                packed[i] = char((size >> (8 * (3 - i))) & 0xff);
            packed += pdf.mid(start, end - start);
            const QByteArray data = qUncompress(packed);
            if (data.size() != size) {
                image.problem = QStringLiteral("image data of %1 bytes for %2").arg(data.size()).arg(size);
            } else {
                QImage pixels(image.width, image.height, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
                for (int row = 0; row < image.height; ++row)
                    std::memcpy(pixels.scanLine(row), data.constData() + qsizetype(row) * image.width * channels,
                                std::size_t(image.width) * channels);
                image.pixels = pixels;
            }
        }
        images.push_back(image);
    }
    return images;
}

// True when the PDF draws text: it holds a font (Qt's writer embeds every
// font it draws with; a page's empty font list is no font).
inline bool printedText(const QByteArray& pdf)
{
    return pdf.contains("/Type /Font");
}
