// Image files read, each beside a plain QFile read of the same bytes:
//   read/tiff_u16_le, read/tiff_u16_be  readTiffFile of a 4096 x 4096 uint16 TIFF;
//   read/mrc_image                      readMrcFile of a 4096 x 4096 float32 MRC image;
//   read/mrc_stack, read/mrc_volume     a 64 x 1024 x 1024 int16 MRC file as a
//                                       stack and as a volume;
//   read/dm3_tags, read/dm3_scan        a 4096 x 4096 float32 DM3 image (64 MB) through the
//                                       tag reader and through the byte scan;
//   read/ser_series                     a SER series of 20 images of 1024 x 1024 uint16;
//   emi/nested_200000,                  a SER of one 16 x 8 image opened beside an EMI whose
//   emi/nested_1750000                  <ObjectInfo> holds 200,000 or 1,750,000 nested <a> (600 KB,
//                                       5 MB) before its mode; the scan must stay in proportion
//                                       to the file: an open slower than kEmiBound fails the case;
//   hdf/volume_contiguous,              the inspector's buildSelectedImage of a 1024 x 1024 x 64
//   hdf/volume_chunked                  uint16 data set (image plane first, 64 slices along the
//                                       last dimension) into a TImage3D, stored contiguous and in
//                                       chunks of one 1024 x 1024 slice;
//   plain/<file>                        QFile::read of the whole file.
// Decoding includes the float conversion and the statistics (minimum,
// maximum, mean, standard deviation), as the peers' cases do.
// The inputs are written once into the folder named by QUARVEX_BENCH_DATA
// (bench/peers.py sets it and reads the same files), else a temporary one.

#include <benchmark/benchmark.h>

#include <chrono>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/mrc_header.h"
#include "model/image/vector_kernels.h"
#include "model/imagefiles/dm3_reader.h"
#include "model/imagefiles/emi_metadata.h"
#include "model/imagefiles/dm_scan.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"

#include <QCheckBox>
#include <H5Cpp.h>
#include "model/imagefiles/ser_reader.h"

#include "../tests/model/imagefiles/dm3_writer.h"
#include "../tests/model/imagefiles/ser_writer.h"
#include "model/imagefiles/mrc_reader.h"
#include "model/imagefiles/tiff_reader.h"

namespace {

constexpr int kSide = 4096;
constexpr int kVolumeSide = 1024, kVolumeDepth = 64;

QString folder()
{
    static QTemporaryDir scratch;
    const char* env = std::getenv("QUARVEX_BENCH_DATA");
    return env ? QString::fromLocal8Bit(env) : scratch.path();
}

QString inputPath(const char* name)
{
    return folder() + "/" + name;
}

bool exists(const QString& path, qint64 size)
{
    return QFile::exists(path) && QFile(path).size() == size;
}

void writeFile(const QString& path, const QByteArray& head, const void* data, qint64 bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(head);
    out.write(static_cast<const char*>(data), bytes);
}

template <typename T>
void put(QByteArray& out, T v, bool big)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if (big)
        std::reverse(b, b + sizeof(T));
    out.append(reinterpret_cast<const char*>(b), sizeof(T));
}

// A one-strip uint16 grey TIFF in either byte order (host little-endian).
void writeTiff(const QString& path, bool big)
{
    const qint64 bytes = qint64(kSide) * kSide * 2;
    if (exists(path, 8 + 2 + 12 * 8 + 4 + bytes))
        return;
    std::vector<std::uint16_t> v(std::size_t(kSide) * kSide);
    std::mt19937 random(11);
    for (auto& x : v)
        x = std::uint16_t(random());
    if (big)
        for (auto& x : v)
            x = std::uint16_t(x << 8 | x >> 8);
    QByteArray head(big ? "MM" : "II");
    put<std::uint16_t>(head, 42, big);
    put<std::uint32_t>(head, 8, big);
    const std::uint32_t dataAt = 8 + 2 + 12 * 8 + 4;
    const std::uint32_t entries[8][3] = {{256, 4, kSide}, {257, 4, kSide}, {258, 3, 16}, {259, 3, 1},
                                         {262, 3, 1},     {273, 4, dataAt}, {278, 4, kSide},
                                         {279, 4, std::uint32_t(bytes)}};
    put<std::uint16_t>(head, 8, big);
    for (const auto& e : entries) {
        put<std::uint16_t>(head, std::uint16_t(e[0]), big);
        put<std::uint16_t>(head, std::uint16_t(e[1]), big);
        put<std::uint32_t>(head, 1, big);
        if (e[1] == 3) {
            put<std::uint16_t>(head, std::uint16_t(e[2]), big);
            put<std::uint16_t>(head, 0, big);
        } else {
            put<std::uint32_t>(head, e[2], big);
        }
    }
    put<std::uint32_t>(head, 0, big);
    writeFile(path, head, v.data(), bytes);
}

void writeMrc(const QString& path, int nx, int ny, int nz, int mode)
{
    const qint64 bytes = qint64(nx) * ny * nz * MrcHeader::bytesPerValue(mode);
    if (exists(path, MrcHeader::kBytes + bytes))
        return;
    MrcHeader h;
    h.setInt(MrcHeader::kNX, nx);
    h.setInt(MrcHeader::kNY, ny);
    h.setInt(MrcHeader::kNZ, nz);
    h.setInt(MrcHeader::kMode, mode);
    h.setFloat(MrcHeader::kCellX, float(nx));
    h.setFloat(MrcHeader::kCellY, float(ny));
    h.setFloat(MrcHeader::kCellZ, float(nz));
    std::mt19937 random(13);
    std::vector<unsigned char> data(static_cast<std::size_t>(bytes));
    if (mode == 2) {
        std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
        for (qint64 i = 0; i < bytes / 4; ++i) {
            const float f = dist(random);
            std::memcpy(&data[std::size_t(i) * 4], &f, 4);
        }
    } else {
        for (auto& b : data)
            b = static_cast<unsigned char>(random());
    }
    writeFile(path, QByteArray(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes), data.data(), bytes);
}

void writeDm3(const QString& path)
{
    if (QFile::exists(path))
        return;
    dm3::Image image;
    image.dataType = 2;
    image.elementType = 6;
    image.dims = {kSide, kSide};
    std::mt19937 random(17);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    image.data = dm3::values<float>(std::size_t(kSide) * kSide, [&](std::size_t) { return dist(random); });
    image.scale = 0.05f;
    image.units = "nm";
    dm3::save(path, dm3::write({image}));
}

void writeSer(const QString& path)
{
    if (QFile::exists(path))
        return;
    ser::Series series;
    std::mt19937 random(19);
    for (int i = 0; i < 20; ++i) {
        ser::Element e;
        e.dataType = 2;
        e.sizeX = e.sizeY = 1024;
        e.deltaX = e.deltaY = 1e-10;
        e.values = dm3::values<std::uint16_t>(1024 * 1024, [&](std::size_t) { return random() & 0xFFFF; });
        series.elements.push_back(e);
    }
    ser::save(path, ser::write(series));
}

// The inspector's volume input: 1024 x 1024 x 64 uint16, contiguous and
// chunked by slice.
void writeHdf(const QString& path)
{
    if (QFile::exists(path))
        return;
    const hsize_t dims[3] = {kVolumeSide, kVolumeSide, kVolumeDepth};
    std::vector<std::uint16_t> values(std::size_t(kVolumeSide) * kVolumeSide * kVolumeDepth);
    std::mt19937 random(23);
    for (auto& v : values)
        v = std::uint16_t(random());
    H5::H5File file(QFile::encodeName(path).toStdString(), H5F_ACC_TRUNC);
    H5::DataSpace space(3, dims);
    file.createDataSet("contiguous", H5::PredType::STD_U16LE, space)
        .write(values.data(), H5::PredType::NATIVE_UINT16);
    H5::DSetCreatPropList chunked;
    const hsize_t chunk[3] = {kVolumeSide, kVolumeSide, 1};
    chunked.setChunk(3, chunk);
    file.createDataSet("chunked", H5::PredType::STD_U16LE, space, chunked)
        .write(values.data(), H5::PredType::NATIVE_UINT16);
}

// A nested EMI beside a one-image SER series: <ObjectInfo>, then the
// nesting (never closed, as in the hostile file), then a diffraction mode,
// which the scan must still reach.
void writeNestedEmi(int depth)
{
    const QString base = inputPath("files_nested_") + QString::number(depth);
    if (!QFile::exists(base + ".emi")) {
        QByteArray emi("JK\x00\x02\x01\x00<ObjectInfo>", 18);
        emi += QByteArray("<a>").repeated(depth);
        emi += "<ExperimentalDescription><Root><Data><Label>Mode</Label><Value>TEM uP SA Zoom Diffraction"
               "</Value></Data></Root></ExperimentalDescription></ObjectInfo>";
        ser::save(base + ".emi", emi);
    }
    if (!QFile::exists(base + "_1.ser")) {
        ser::Series series;
        ser::Element e;
        e.dataType = 2;
        e.sizeX = 16;
        e.sizeY = 8;
        e.deltaX = e.deltaY = 1e-10;
        e.values = QByteArray(2 * 16 * 8, '\1');
        series.elements.push_back(e);
        ser::save(base + "_1.ser", ser::write(series));
    }
}

void prepare()
{
    writeNestedEmi(200000);
    writeNestedEmi(1750000);
    writeTiff(inputPath("files_u16_le.tif"), false);
    writeTiff(inputPath("files_u16_be.tif"), true);
    writeMrc(inputPath("files_f32.mrc"), kSide, kSide, 1, 2);
    writeMrc(inputPath("files_i16_volume.mrc"), kVolumeSide, kVolumeSide, kVolumeDepth, 1);
    writeDm3(inputPath("files_f32.dm3"));
    writeSer(inputPath("files_u16_series.ser"));
    writeHdf(inputPath("files_volume.h5"));
}

void hdfVolume(benchmark::State& state, const char* dataSet)
{
    THDFFileInspectorWindow window(inputPath("files_volume.h5"));
    window.showDataSetInfo(dataSet);
    window.wholeDimensionBoxes[2]->setChecked(true);
    for (auto _ : state) {
        auto* section = dynamic_cast<TSectionImage*>(window.buildSelectedImage());
        if (!section || section->volume->nz != kVolumeDepth)
            state.SkipWithError("the volume could not be built");
        else
            delete section->volume;
    }
}

void readDm3Tags(benchmark::State& state)
{
    for (auto _ : state) {
        TDM3Reader reader(inputPath("files_f32.dm3"));
        std::unique_ptr<TImage> image(reader.result);
        if (!image)
            state.SkipWithError("the DM3 file could not be read");
        benchmark::DoNotOptimize(image->mean);
    }
}

void readDm3Scan(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<TImage> image(scanDmFile(inputPath("files_f32.dm3")));
        if (!image)
            state.SkipWithError("the DM3 file could not be scanned");
        benchmark::DoNotOptimize(image->mean);
    }
}

void readSer(benchmark::State& state)
{
    for (auto _ : state) {
        TSerReader reader(inputPath("files_u16_series.ser"));
        if (!reader.stack || reader.stack->imageCount() != 20)
            state.SkipWithError("the SER file could not be read");
        benchmark::DoNotOptimize(reader.result->mean);
        delete reader.stack;
    }
}

// Seconds an open beside a nested EMI may take: the scan is in proportion
// to the file (about a second for 1,750,000 elements), where one that grows
// with the square of the nesting takes minutes.
constexpr double kEmiBound = 10.0;

void readSerBesideNestedEmi(benchmark::State& state, int depth)
{
    const QString base = inputPath("files_nested_") + QString::number(depth);
    if (!readEmiAcquisition(base + ".emi").mode.contains("Diffraction")) {
        state.SkipWithError("the EMI's mode could not be read");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TSerReader reader(base + "_1.ser");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!reader.result || reader.result->unitCode != kUnitReciprocalNanometre)
            state.SkipWithError("the series was not read as the diffraction pattern its EMI describes");
        else if (seconds > kEmiBound) {
            // The library may keep the pointer until the results are reported.
            static std::string message;
            message = QStringLiteral("the open took %1 s, longer than the bound of %2 s")
                          .arg(seconds, 0, 'f', 1)
                          .arg(kEmiBound)
                          .toStdString();
            state.SkipWithError(message.c_str());
        }
        delete reader.result;
    }
}

void readTiff(benchmark::State& state, const char* name)
{
    for (auto _ : state) {
        TImage* image = nullptr;
        if (!readTiffFile(inputPath(name), image))
            state.SkipWithError("the TIFF file could not be read");
        benchmark::DoNotOptimize(image->mean);
        delete image;
    }
}

void readMrcImage(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<TImage> image(readMrcFile(inputPath("files_f32.mrc")));
        if (!image)
            state.SkipWithError("the MRC file could not be read");
        benchmark::DoNotOptimize(image->mean);
    }
}

void readMrcStack(benchmark::State& state)
{
    for (auto _ : state) {
        TImageStack stack(inputPath("files_i16_volume.mrc"));
        if (stack.imageCount() != kVolumeDepth)
            state.SkipWithError("the stack could not be read");
        for (TStackImage* image : stack.images())
            image->computeStatistics();
        benchmark::DoNotOptimize(stack.imageAt(0)->mean);
    }
}

void readMrcVolume(benchmark::State& state)
{
    for (auto _ : state) {
        TImage3D volume(inputPath("files_i16_volume.mrc"));
        if (!volume.volume)
            state.SkipWithError("the volume could not be read");
        const long n = long(volume.volume->floatCount());
        float lo = 0, hi = 0;
        const double mean = vectorExtremesAndSum(volume.volume->data, n, lo, hi) / double(n);
        const double deviation = std::sqrt(vectorSquaredDeviations(volume.volume->data, n, mean) / double(n));
        benchmark::DoNotOptimize(deviation);
    }
}

void plainRead(benchmark::State& state, const char* name)
{
    const QString path = inputPath(name);
    std::vector<char> buffer(static_cast<std::size_t>(QFile(path).size()));
    for (auto _ : state) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly) || in.read(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            state.SkipWithError("the file could not be read");
        benchmark::DoNotOptimize(buffer.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the readers show the wait cursor
    prepare();
    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("read/tiff_u16_le", [](benchmark::State& s) { readTiff(s, "files_u16_le.tif"); });
    add("plain/tiff_u16_le", [](benchmark::State& s) { plainRead(s, "files_u16_le.tif"); });
    add("read/tiff_u16_be", [](benchmark::State& s) { readTiff(s, "files_u16_be.tif"); });
    add("plain/tiff_u16_be", [](benchmark::State& s) { plainRead(s, "files_u16_be.tif"); });
    add("read/mrc_image", readMrcImage);
    add("plain/mrc_image", [](benchmark::State& s) { plainRead(s, "files_f32.mrc"); });
    add("read/mrc_stack", readMrcStack);
    add("read/mrc_volume", readMrcVolume);
    add("plain/mrc_volume", [](benchmark::State& s) { plainRead(s, "files_i16_volume.mrc"); });
    add("read/dm3_tags", readDm3Tags);
    add("read/dm3_scan", readDm3Scan);
    add("plain/dm3", [](benchmark::State& s) { plainRead(s, "files_f32.dm3"); });
    add("read/ser_series", readSer);
    add("plain/ser_series", [](benchmark::State& s) { plainRead(s, "files_u16_series.ser"); });
    add("emi/nested_200000", [](benchmark::State& s) { readSerBesideNestedEmi(s, 200000); });
    add("emi/nested_1750000", [](benchmark::State& s) { readSerBesideNestedEmi(s, 1750000); });
    add("hdf/volume_contiguous", [](benchmark::State& s) { hdfVolume(s, "contiguous"); });
    add("hdf/volume_chunked", [](benchmark::State& s) { hdfVolume(s, "chunked"); });
    add("plain/hdf", [](benchmark::State& s) { plainRead(s, "files_volume.h5"); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
