// The HDF5 inspector's slices: the 2-D slice chosen by the selectors into the
// image view, values and strings into the table, and what the selection
// buttons take away (a calibrated copy, or a volume over the ticked
// dimensions read one slice at a time).

#include "imagefiles/hdf_file_inspector_window.h"

#include "core/log.h"
#include "image/array2d.h"
#include "image/image.h"
#include "image/image_3d.h"
#include "image/image_widget.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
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

// A memory space of the selection's own shape: the library then copies
// whole runs instead of single elements.
H5::DataSpace memorySpaceOf(const std::vector<hsize_t>& count)
{
    return H5::DataSpace(int(count.size()), count.data());
}

// Rows of every slice read in one piece in file order (pixel by pixel, the
// slice dimensions innermost) into the floats of a volume, slice after
// slice: dst[j sliceSize + p] = src[p S + o[j]] for the block's pixels p.
template <typename T>
void slicesFromFileOrder(const T* src, float* dst, std::size_t pixels, std::size_t sliceSize,
                         const std::vector<std::size_t>& offsets)
{
    const std::size_t slices = offsets.size();
    constexpr std::size_t kBlock = 64;
    for (std::size_t p0 = 0; p0 < pixels; p0 += kBlock) {
        const std::size_t p1 = std::min(pixels, p0 + kBlock);
        for (std::size_t j = 0; j < slices; ++j) {
            float* out = dst + j * sliceSize;
            const T* in = src + offsets[j];
            for (std::size_t p = p0; p < p1; ++p)
                out[p] = static_cast<float>(in[p * slices]);
        }
    }
}

void slicesFromFileOrder(const unsigned char* src, PixelType type, float* dst, std::size_t pixels,
                         std::size_t sliceSize, const std::vector<std::size_t>& offsets)
{
    switch (type) {
    case kPixelInt8:
        slicesFromFileOrder(reinterpret_cast<const std::int8_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelUInt8: slicesFromFileOrder(src, dst, pixels, sliceSize, offsets); break;
    case kPixelInt16:
        slicesFromFileOrder(reinterpret_cast<const std::int16_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelUInt16:
        slicesFromFileOrder(reinterpret_cast<const std::uint16_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelInt32:
        slicesFromFileOrder(reinterpret_cast<const std::int32_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelUInt32:
        slicesFromFileOrder(reinterpret_cast<const std::uint32_t*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelFloat:
        slicesFromFileOrder(reinterpret_cast<const float*>(src), dst, pixels, sliceSize, offsets);
        break;
    case kPixelDouble:
        slicesFromFileOrder(reinterpret_cast<const double*>(src), dst, pixels, sliceSize, offsets);
        break;
    default: break;
    }
}

bool containsDim(const std::string& path)
{
    return QString::fromStdString(path).contains(QLatin1String("dim"), Qt::CaseInsensitive);
}

struct DataSetShape : HdfElementFacts {
    int rank = 0;
    std::vector<hsize_t> dims;
};

DataSetShape shapeOf(H5::DataSet& set, H5::DataSpace& space)
{
    DataSetShape s;
    static_cast<HdfElementFacts&>(s) = hdfElementFacts(set.getDataType());
    s.rank = std::max(space.getSimpleExtentNdims(), 0);
    s.dims.resize(std::size_t(s.rank));
    if (s.rank > 0)
        space.getSimpleExtentDims(s.dims.data());
    return s;
}

} // namespace

void THDFFileInspectorWindow::refreshDataSetView()
{
    HdfObjectEntry* entry = currentDataSet;
    if (!entry || !fileIndex)
        return;
    try {
        H5::DataSet set = fileIndex->file.openDataSet(entry->path);
        H5::DataSpace space = set.getSpace();
        const DataSetShape s = shapeOf(set, space);
        // A data set of more dimensions than there are selectors is described,
        // not shown.
        if (s.rank > selectorCount)
            return;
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
                // Images stay within what an image holds (sides of 32767).
                if (first > kMaxSide || second > kMaxSide)
                    return;
                H5::DataSpace memorySpace = memorySpaceOf(count);
                std::vector<unsigned char> buffer(std::size_t(m) * pixelTypeBytes(type));
                auto readImage = [&]() {
                    set.read(buffer.data(), memory, memorySpace, space);
                    if (!columnMajor)
                        return std::make_unique<TImage>(int(second), int(first), buffer.data(), 90.0f, type);
                    auto image = std::make_unique<TImage>(int(first), int(second), nullptr, 90.0f, kPixelFloat);
                    image->setPixelData(buffer.data(), type, true);
                    return image;
                };
                std::unique_ptr<TImage> image = readImage();
                if (join && complexDimension >= 0 && complexDimension < s.rank) {
                    start[std::size_t(complexDimension)] = 1;
                    space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
                    std::unique_ptr<TImage> imaginary = readImage();
                    image = std::make_unique<TImage>(*image, *imaginary);
                }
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
                if (first > kMaxSide)
                    return;
                H5::DataSpace memorySpace = memorySpaceOf(count);
                std::vector<unsigned char> buffer(std::size_t(m) * pixelTypeBytes(type));
                set.read(buffer.data(), memory, memorySpace, space);
                auto* values = new TImage(int(first), 1, buffer.data(), 90.0f, type);
                values->setTitle(label);
                showValueTable(values);
                showInDock(valueTable);
                valueTable->update();
            }
        } else if (s.typeClass == H5T_STRING) {
            const hsize_t columns = s.rank == 2 ? second : 1;
            if (first > kMaxSide || columns > kMaxSide)
                return;
            std::vector<QString> texts;
            try {
                H5::DataSpace memorySpace = memorySpaceOf(count);
                if (s.variableString) {
                    // The file's own string type: its character set converts to nothing else.
                    H5::StrType type = set.getStrType();
                    std::vector<char*> strings(static_cast<std::size_t>(m), nullptr);
                    set.read(strings.data(), type, memorySpace, space);
                    for (char* text : strings)
                        texts.push_back(QString::fromUtf8(text ? text : ""));
                    H5Dvlen_reclaim(type.getId(), memorySpace.getId(), H5P_DEFAULT, strings.data());
                } else {
                    // Each string of size s + 1, cut to s characters.
                    H5::StrType type(H5::PredType::C_S1, s.size + 1);
                    type.setCset(set.getStrType().getCset());
                    std::vector<char> raw(std::size_t(m) * (s.size + 1) + 1, '\0');
                    set.read(raw.data(), type, memorySpace, space);
                    for (hsize_t i = 0; i < m; ++i) {
                        const char* text = raw.data() + i * (s.size + 1);
                        texts.push_back(QString::fromUtf8(text, int(qstrnlen(text, uint(s.size)))));
                    }
                }
            } catch (const H5::Exception&) {
                H5::Exception::printErrorStack(stderr);
                enableSelectButtons(!imageView->isHidden() && shownDataSet == entry);
                return;
            }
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
    } catch (const H5::Exception&) {
        // The view, the dock's title and the buttons stay as they were.
        H5::Exception::printErrorStack(stderr);
    } catch (const std::bad_alloc&) {
        showMessage("Out of Memory");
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
    if (!entry || !fileIndex)
        return nullptr;
    try {
        H5::DataSet set = fileIndex->file.openDataSet(entry->path);
        float xStep = 1.0f, yStep = 1.0f;
        int unitCode = kUnitPixels;
        if (entry->parent && entry->parent->isDataGroup && endsWithData(entry->path))
            readDimensionVectors(entry);
        if (const HdfDataGroup* group = dataGroupOf(entry)) {
            for (int j = 0; j < group->dimensionCount; ++j) {
                const QString& name = group->dimensionNames[std::size_t(j)];
                if (name.compare(QLatin1String("x"), Qt::CaseInsensitive) == 0) {
                    xStep = group->steps[std::size_t(j)];
                    unitCode = group->unitCodes[std::size_t(j)];
                } else if (name.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0) {
                    yStep = group->steps[std::size_t(j)];
                    unitCode = group->unitCodes[std::size_t(j)];
                }
            }
        }
        int complexDimension = -1;
        const bool join = joinState(entry, &complexDimension);
        H5::DataSpace space = set.getSpace();
        const DataSetShape s = shapeOf(set, space);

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
            H5::PredType memory = H5::PredType::NATIVE_INT;
            int pixelType = 0;
            if (!hdfPixelType(s.typeClass, s.size, s.sign, memory, pixelType))
                return nullptr;
            const auto type = PixelType(pixelType);
            const std::size_t rank = std::size_t(s.rank);
            std::vector<hsize_t> start(rank, 0), count(rank, 1), whole(rank, 1), stride(rank, 1);
            for (std::size_t k = 0; k < rank; ++k) {
                start[k] = hsize_t(std::max(indexSpinBoxes[k]->value() - 1, 0));
                if (k < 2) {
                    count[k] = s.dims[k];
                } else if (wholeDimensionBoxes[k]->isChecked()) {
                    start[k] = 0;
                    count[k] = join && int(k) == complexDimension ? 1 : s.dims[k];
                }
            }
            hsize_t slices = 1;
            for (std::size_t k = 2; k < rank; ++k) {
                stride[k] = slices;
                slices *= count[k];
                whole[k] = count[k];
                count[k] = 1;
            }
            const hsize_t first = s.dims[0], second = s.dims[1];
            if (first > kMaxSide || second > kMaxSide || slices > kMaxSide)
                return nullptr;
            hsize_t sliceSize = first * second;
            const std::size_t elementBytes = std::size_t(pixelTypeBytes(type));
            const std::size_t sliceBytes = std::size_t(sliceSize) * elementBytes;
            // A contiguous data set holding the slices side by side is read
            // in blocks of whole rows of every slice, in file order, and
            // sorted into slices while converted: read slice by slice, every
            // slice would pass over the whole data set.
            const bool sideBySide =
                slices > 1 && !columnMajor && set.getCreatePlist().getLayout() == H5D_CONTIGUOUS;
            std::unique_ptr<unsigned char[]> buffer;
            auto readVolume = [&]() {
                std::unique_ptr<TImage3D> volume;
                if (sideBySide) {
                    std::vector<hsize_t> blockStart = start, blockCount = count;
                    std::vector<std::size_t> inner(rank, 0);
                    std::size_t innerStride = 1;
                    for (std::size_t k = rank; k-- > 2;)
                        if (whole[k] > 1) {
                            blockStart[k] = 0;
                            blockCount[k] = whole[k];
                            inner[k] = innerStride;
                            innerStride *= std::size_t(whole[k]);
                        }
                    std::vector<std::size_t> offsets(std::size_t(slices), 0);
                    for (hsize_t j = 0; j < slices; ++j)
                        for (std::size_t k = 2; k < rank; ++k)
                            if (whole[k] > 1)
                                offsets[std::size_t(j)] += std::size_t((j / stride[k]) % whole[k]) * inner[k];
                    // About 2 MB of the file per read.
                    const std::size_t rowBytes = std::size_t(second) * std::size_t(slices) * elementBytes;
                    const hsize_t rows = std::clamp<hsize_t>(hsize_t((std::size_t(2) << 20) / rowBytes), 1, first);
                    if (!buffer)
                        buffer.reset(new unsigned char[std::size_t(rows) * rowBytes]);
                    volume = std::make_unique<TImage3D>(int(second), int(first), int(slices), nullptr, type, 90.0f,
                                                        false);
                    for (hsize_t y = 0; y < first; y += rows) {
                        blockStart[0] = y;
                        blockCount[0] = std::min(rows, first - y);
                        space.selectHyperslab(H5S_SELECT_SET, blockCount.data(), blockStart.data());
                        set.read(buffer.get(), memory, memorySpaceOf(blockCount), space);
                        slicesFromFileOrder(buffer.get(), type, volume->volume->data + std::size_t(y * second),
                                            std::size_t(blockCount[0] * second), std::size_t(sliceSize), offsets);
                    }
                    volume->section();
                    volume->setVoxelSize(yStep, xStep, 1.0f);
                    return volume;
                }
                // One slice per read into a buffer of one slice, converted
                // into the volume while it is still in the cache.
                if (!buffer)
                    buffer.reset(new unsigned char[sliceBytes]);
                const int nx = int(columnMajor ? first : second), ny = int(columnMajor ? second : first);
                volume = std::make_unique<TImage3D>(nx, ny, int(slices), nullptr, type, 90.0f, columnMajor);
                H5::DataSpace memorySpace = memorySpaceOf(count);
                for (hsize_t j = 0; j < slices; ++j) {
                    for (std::size_t k = 2; k < rank; ++k)
                        if (whole[k] > 1)
                            start[k] = (j / stride[k]) % s.dims[k];
                    space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
                    set.read(buffer.get(), memory, memorySpace, space);
                    convertPixels(buffer.get(), type, nx, ny, columnMajor, volume->volume->data + std::size_t(j) * sliceSize);
                }
                volume->section();
                if (!columnMajor)
                    volume->setVoxelSize(yStep, xStep, 1.0f);
                else
                    volume->setVoxelSize(xStep, yStep, 1.0f);
                return volume;
            };
            std::unique_ptr<TImage3D> volume = readVolume();
            if (join && complexDimension >= 2 && complexDimension < s.rank) {
                start[std::size_t(complexDimension)] = 1;
                std::unique_ptr<TImage3D> imaginary = readVolume();
                volume = std::make_unique<TImage3D>(*volume, *imaginary);
                volume->setVoxelSize(imaginary->voxelSize[0], imaginary->voxelSize[1], 1.0f);
            }
            volume->unitCode = unitCode;
            volume->updateUnitStrings();
            TSectionImage* section = volume->section();
            if (!section)
                return nullptr;
            section->setUnits(unitCode);
            volume.release(); // belongs to the window that shows its section
            return section;
        }

        // A calibrated copy of the slice shown.
        if (!imageView->image || shownDataSet != entry)
            return nullptr;
        auto* copy = new TImage(*imageView->image, nullptr);
        copy->pixelSizeX = columnMajor ? xStep : yStep;
        copy->pixelSizeY = columnMajor ? yStep : xStep;
        copy->calibratedWidth = float(copy->width) * copy->pixelSizeX;
        copy->calibratedHeight = float(copy->height) * copy->pixelSizeY;
        copy->setUnits(unitCode);
        return copy;
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack(stderr);
        return nullptr;
    } catch (const std::bad_alloc&) {
        showMessage("Out of Memory");
        return nullptr;
    }
}
