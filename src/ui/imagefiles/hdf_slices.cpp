// The HDF5 inspector's slices: the 2-D slice chosen by the selectors into the
// image view, values and strings into the table, and what the selection
// buttons take away (a calibrated copy, or a volume over the ticked
// dimensions read one slice at a time).

#include "ui/imagefiles/hdf_file_inspector_window.h"

#include "core/log.h"
#include "core/system_memory.h"
#include "model/imagefiles/reader_messages.h"
#include "model/image/array2d.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "ui/image/image_widget.h"

#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr hsize_t kMaxSide = 32767; // of an image, and the rows of the table

bool endsWithData(const std::string& path)
{
    return QString::fromStdString(path).endsWith(QLatin1String("data"), Qt::CaseInsensitive);
}

// The name of an image taken from a data set: its path below the file, or
// for a data set named "data" (the pixels of a data group) its group's name.
QString hdfImageTitle(const std::string& path)
{
    QString p = QString::fromStdString(path);
    while (p.startsWith('/'))
        p.remove(0, 1);
    const qsizetype slash = p.lastIndexOf('/');
    if (slash > 0 && p.mid(slash + 1).compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        const QString group = p.left(slash);
        return group.mid(group.lastIndexOf('/') + 1);
    }
    return p;
}

// "a x b x c"
QString shapeText(const std::vector<hsize_t>& dims)
{
    QStringList sides;
    for (hsize_t d : dims)
        sides << QString::number(qulonglong(d));
    return sides.join(QStringLiteral(" x "));
}

bool containsDim(const std::string& path)
{
    return QString::fromStdString(path).contains(QLatin1String("dim"), Qt::CaseInsensitive);
}

} // namespace

void THDFFileInspectorWindow::refreshDataSetView()
{
    HdfObjectEntry* entry = currentDataSet;
    if (!entry || !fileIndex || refuseChangedFile())
        return;
    try {
        H5::DataSet set = fileIndex->file.openDataSet(entry->path);
        H5::DataSpace space = set.getSpace();
        const HdfDataSetShape s = hdfDataSetShape(set, space);
        // A data set of more dimensions than there are selectors is described,
        // not shown.
        if (s.rank > selectorCount) {
            refuseSelection(QStringLiteral("It has %1 dimensions; Quarvex shows and takes slices of data sets of "
                                           "at most %2.")
                                .arg(s.rank)
                                .arg(selectorCount));
            return;
        }
        int complexDimension = -1;
        const bool join = joinState(entry, &complexDimension);
        std::vector<hsize_t> start(std::size_t(s.rank), 0), count(std::size_t(s.rank), 1);
        if (entry->currentIndex.size() < std::size_t(s.rank))
            entry->currentIndex.resize(std::size_t(s.rank), 1);
        for (int i = 0; i < s.rank; ++i) {
            const auto c = std::size_t(i);
            const int value = indexSpinBoxes[c]->value();
            start[c] = join && i == complexDimension ? 0 : hsize_t(std::max(value - 1, 0));
            count[c] = i < 2 ? s.dims[c] : 1;
            entry->currentIndex[c] = value;
        }
        space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());

        QString label;
        for (const HdfAttributeValue& a : entry->attributes)
            if (a.name.contains(QLatin1String("name"))) {
                label = a.value;
                break;
            }
        for (const HdfAttributeValue& a : entry->attributes)
            if (a.name.contains(QLatin1String("units"))) {
                label += " " + QString(a.value).remove('_');
                break;
            }
        const hsize_t first = s.rank > 0 ? s.dims[0] : 1, second = s.rank >= 2 ? s.dims[1] : 1;
        hsize_t m = s.rank < 2 ? first : first * second;
        const QString dockTitle =
            QString::fromStdString(entry->path) + " --- Double Click in Image to Load Images(s) ---";

        H5::PredType memory = H5::PredType::NATIVE_INT;
        int pixelType = 0;
        const bool number = s.typeClass == H5T_INTEGER || s.typeClass == H5T_FLOAT;
        if (number && hdfPixelType(s.typeClass, s.size, s.sign, memory, pixelType)) {
            const auto type = PixelType(pixelType);
            if (s.rank >= 2) {
                // Images stay within what an image holds (sides of 32767). The
                // selectors pick positions along the later dimensions only, so
                // no command cuts a smaller part out of the first two.
                if (first > kMaxSide || second > kMaxSide) {
                    refuseSelection(
                        QStringLiteral("Its slices are %1 x %2 values%3: an image holds at most %4 along a side, "
                                       "and the selectors choose only along the dimensions after the first two, so "
                                       "no part of it can be taken as an image.")
                            .arg(qulonglong(first))
                            .arg(qulonglong(second))
                            .arg(s.rank > 2 ? QStringLiteral(" (of %1)").arg(shapeText(s.dims)) : QString())
                            .arg(qulonglong(kMaxSide)));
                    return;
                }
                auto readImage = [&]() { return readHdfSliceImage(set, space, count, memory, type, columnMajor); };
                std::unique_ptr<TImage> image = readImage();
                if (join && complexDimension >= 0 && complexDimension < s.rank) {
                    start[std::size_t(complexDimension)] = 1;
                    space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
                    std::unique_ptr<TImage> imaginary = readImage();
                    image = std::make_unique<TImage>(*image, *imaginary);
                }
                // A part the file lost while it was read came as zeros.
                if (refuseChangedFile())
                    return;
                const bool sameSize = imageView->image && imageView->image->width == image->width &&
                                      imageView->image->height == image->height;
                imageView->setImage(image.release(), true);
                shownDataSet = entry;
                if (!sameSize)
                    imageView->resetView();
                showInDock(imageView);
                dataDock->setWindowTitle(dockTitle);
                imageView->update();
            } else if (s.rank == 1) {
                if (first > kMaxSide) {
                    refuseSelection(QStringLiteral("Its %1 values are more than the %2 rows the table shows.")
                                        .arg(qulonglong(first))
                                        .arg(qulonglong(kMaxSide)));
                    return;
                }
                H5::DataSpace memorySpace(int(count.size()), count.data());
                std::vector<unsigned char> buffer(std::size_t(m) * pixelTypeBytes(type));
                readHdfSelection(set, buffer.data(), memory, memorySpace, space);
                if (refuseChangedFile())
                    return;
                auto* values = new TImage(int(first), 1, buffer.data(), 90.0f, type);
                values->setTitle(label);
                showValueTable(values);
                showInDock(valueTable);
                valueTable->update();
            }
        } else if (s.typeClass == H5T_STRING) {
            const hsize_t columns = s.rank == 2 ? second : 1;
            if (first > kMaxSide || columns > kMaxSide) {
                refuseSelection(QStringLiteral("Its %1 strings are more than the table shows (%2 rows and columns).")
                                    .arg(shapeText(s.dims))
                                    .arg(qulonglong(kMaxSide)));
                return;
            }
            std::vector<QString> texts;
            try {
                texts = readHdfStrings(set, space, count, s, m);
            } catch (const H5::Exception& failure) {
                refuseFailedRead(entry, failure);
                return;
            }
            if (refuseChangedFile())
                return;
            valueTable->clear();
            valueTable->setRowCount(int(first));
            valueTable->setColumnCount(int(columns));
            for (hsize_t r = 0; r < first; ++r)
                for (hsize_t c = 0; c < columns; ++c) {
                    const std::size_t n = std::size_t(r * columns + c);
                    if (n < texts.size())
                        valueTable->setItem(int(r), int(c), new QTableWidgetItem(texts[n]));
                }
            if (dimLabelsCreated && containsDim(entry->path))
                valueTable->setHorizontalHeaderLabels({label});
            showInDock(valueTable);
            valueTable->update();
        } else if (s.typeClass == H5T_BITFIELD || s.typeClass == H5T_OPAQUE || s.typeClass == H5T_COMPOUND ||
                   s.typeClass == H5T_REFERENCE || s.typeClass == H5T_ENUM || s.typeClass == H5T_VLEN ||
                   s.typeClass == H5T_ARRAY) {
            imageView->setImage(nullptr, true);
            shownDataSet = entry;
            showInDock(imageView);
            dataDock->setWindowTitle(dockTitle);
            imageView->update();
        }
        enableSelectButtons(!imageView->isHidden() && shownDataSet == entry);
    } catch (const H5::Exception& failure) {
        // The view and the dock's title stay as they were; the buttons are
        // greyed, as what is in view is not what was asked for.
        refuseFailedRead(entry, failure);
    } catch (const std::bad_alloc& failure) {
        refuseSelection(QString());
        showMessage(QStringLiteral("%1 (data set %2): %3")
                        .arg(QDir::toNativeSeparators(sourcePath), QString::fromStdString(entry->path),
                             notEnoughMemoryText(failure, QStringLiteral("its slice"))));
    }
}

void THDFFileInspectorWindow::showValueTable(TImage* image)
{
    valueTable->clear();
    const int rows = std::int16_t(image->width), columns = std::int16_t(image->height);
    valueTable->setRowCount(std::max(rows, 0));
    valueTable->setColumnCount(std::max(columns, 0));
    const TArray2D& store = *image->store;
    const int stride = store.isComplex ? 2 : 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            QString text;
            text.setNum(store.data[(std::size_t(c) * store.width + std::size_t(r)) * stride], 'g', 6);
            valueTable->setItem(r, c, new QTableWidgetItem(text));
        }
    if (dimLabelsCreated && currentDataSet && containsDim(currentDataSet->path))
        valueTable->setHorizontalHeaderLabels({image->name});
    delete image;
}

TImage* THDFFileInspectorWindow::buildSelectedImage()
{
    HdfObjectEntry* entry = currentDataSet;
    if (!fileIndex || refuseChangedFile())
        return nullptr;
    if (!entry) {
        showRefusedFile(sourcePath, QStringLiteral("no data set is chosen to take an image from"));
        return nullptr;
    }
    try {
        H5::DataSet set = fileIndex->file.openDataSet(entry->path);
        if (entry->parent && entry->parent->isDataGroup && endsWithData(entry->path))
            readDimensionVectors(entry);
        // The steps and units of the first two dimensions, whatever their
        // vectors are named: the image's rows run along the first and its
        // columns along the second (the other way round in column-major
        // order).
        float steps[2] = {1.0f, 1.0f};
        int codes[2] = {kUnitPixels, kUnitPixels};
        if (const HdfDataGroup* group = dataGroupOf(entry))
            for (int j = 0; j < 2 && j < group->dimensionCount; ++j) {
                steps[j] = group->steps[std::size_t(j)];
                codes[j] = group->unitCodes[std::size_t(j)];
            }
        const int across = columnMajor ? 0 : 1, down = 1 - across;
        const float xStep = steps[0], yStep = steps[1];
        const QString title = hdfImageTitle(entry->path);
        int complexDimension = -1;
        const bool join = joinState(entry, &complexDimension);
        H5::DataSpace space = set.getSpace();
        const HdfDataSetShape s = hdfDataSetShape(set, space);

        int volumeDimension = -1;
        if (s.rank >= 3 && s.rank <= selectorCount) {
            for (int i = 2; i < s.rank && volumeDimension < 0; ++i)
                if (wholeDimensionBoxes[std::size_t(i)]->isChecked() && s.dims[std::size_t(i)] > 1)
                    volumeDimension = i;
            const HdfDataGroup* group = dataGroupOf(entry);
            if (volumeDimension >= 0 && group && volumeDimension < group->dimensionCount &&
                group->dimensionNames[std::size_t(volumeDimension)].compare(QLatin1String("complex"),
                                                                           Qt::CaseInsensitive) == 0)
                volumeDimension = -1;
        }

        if (volumeDimension >= 0) {
            HdfVolumeRequest request;
            request.join = join;
            request.complexDimension = complexDimension;
            request.columnMajor = columnMajor;
            request.xStep = xStep;
            request.yStep = yStep;
            for (int k = 0; k < s.rank; ++k) {
                request.index.push_back(indexSpinBoxes[std::size_t(k)]->value());
                request.wholeDimension.push_back(wholeDimensionBoxes[std::size_t(k)]->isChecked());
            }
            QString why;
            std::unique_ptr<TImage3D> volume = readHdfVolume(set, request, &why);
            if (!volume) {
                refuseDataSet(entry, why);
                return nullptr;
            }
            // A part the file lost while it was read came as zeros.
            if (refuseChangedFile())
                return nullptr;
            TSectionImage* section = volume->section();
            if (!section) {
                refuseDataSet(entry, QStringLiteral("its volume has no section to show"));
                return nullptr;
            }
            // One unit for the volume: the rows' step in the columns' unit.
            const int unitCode = codes[across];
            const float factor = lengthUnitFactor(codes[down], unitCode);
            if (factor != 0.0f && factor != 1.0f)
                volume->setVoxelSize(volume->voxelSize[0], volume->voxelSize[1] * factor, volume->voxelSize[2]);
            volume->unitCode = unitCode;
            volume->updateUnitStrings();
            section->setUnits(unitCode);
            section->setTitle(title);
            volume.release(); // belongs to the window that shows its section
            return section;
        }

        // A calibrated copy of the slice shown.
        if (!imageView->image || shownDataSet != entry) {
            // What the view said when it did not show the slice.
            QString why = selectNote->text();
            if (why.endsWith('.'))
                why.chop(1);
            if (!why.isEmpty())
                why[0] = why[0].toLower();
            else
                why = shownDataSet == entry ? QStringLiteral("its elements are not numbers Quarvex reads as pixels")
                                            : QStringLiteral("no slice of it is shown to be taken");
            refuseDataSet(entry, why);
            return nullptr;
        }
        auto* copy = new TImage(*imageView->image, nullptr);
        copy->setAxisCalibration(steps[across], codes[across], steps[down], codes[down]);
        copy->setTitle(title);
        return copy;
    } catch (const H5::Exception& failure) {
        refuseFailedRead(entry, failure);
        return nullptr;
    } catch (const std::bad_alloc& failure) {
        // The volume names its size; the file and the data set say whose.
        showMessage(QStringLiteral("%1 (data set %2): %3")
                        .arg(QDir::toNativeSeparators(sourcePath), QString::fromStdString(entry->path),
                             notEnoughMemoryText(failure, QStringLiteral("what it selects"))));
        return nullptr;
    }
}
