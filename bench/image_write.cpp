// Image files written and read:
//   write/tiff_float  TImage::saveAs of a 4096 x 4096 float image as a float TIFF;
//   write/mrc         TImage::saveAsMrc of the same image;
//   read/mrc_volume   TImage3D of a 512 x 512 x 512 float MRC volume.
// With QUARVEX_BENCH_DATA set (bench/peers.py does this) the image comes
// from write_image.f32 and the volume is volume512.mrc in that folder, and
// the outputs go there; otherwise random data in a temporary folder.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "model/image/image.h"
#include "model/image/image_3d.h"

namespace {

constexpr int kSide = 4096;
constexpr int kVolumeSide = 512;

QString folder()
{
    static QTemporaryDir scratch;
    const char* env = std::getenv("QUARVEX_BENCH_DATA");
    return env ? QString::fromLocal8Bit(env) : scratch.path();
}

std::unique_ptr<TImage> benchImage()
{
    std::vector<float> v(std::size_t(kSide) * kSide);
    QFile in(folder() + "/write_image.f32");
    if (!(in.open(QIODevice::ReadOnly) && in.read(reinterpret_cast<char*>(v.data()), qint64(v.size() * 4)) ==
                                             qint64(v.size() * 4))) {
        std::mt19937 gen(3);
        std::uniform_real_distribution<float> dist(0.0f, 1.0f);
        for (float& x : v)
            x = dist(gen);
    }
    return std::make_unique<TImage>(kSide, kSide, v.data(), 90.0f, kPixelFloat);
}

void writeTiff(benchmark::State& state)
{
    auto image = benchImage();
    const QString path = folder() + "/ours.tif";
    for (auto _ : state)
        if (!image->saveAs(path, kImageFileTiffFloat, false))
            state.SkipWithError("the TIFF file could not be written");
}

void writeMrc(benchmark::State& state)
{
    auto image = benchImage();
    const QString path = folder() + "/ours.mrc";
    for (auto _ : state)
        if (!image->saveAsMrc(path))
            state.SkipWithError("the MRC file could not be written");
}

void readVolume(benchmark::State& state)
{
    const QString path = folder() + "/volume512.mrc";
    if (!QFile::exists(path)) {
        // Without the peer driver's file: write one of random values.
        std::vector<float> v(std::size_t(kVolumeSide) * kVolumeSide * kVolumeSide);
        std::mt19937 gen(5);
        std::uniform_real_distribution<float> dist(0.0f, 1.0f);
        for (float& x : v)
            x = dist(gen);
        TImage3D volume(kVolumeSide, kVolumeSide, kVolumeSide, v.data(), kPixelFloat, 90.0f, false);
        volume.saveAsMrc(path);
    }
    for (auto _ : state) {
        TImage3D volume(path);
        if (!volume.volume)
            state.SkipWithError("the volume could not be read");
        benchmark::DoNotOptimize(volume.volume);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the readers report through the application
    benchmark::RegisterBenchmark("write/tiff_float", writeTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("write/mrc", writeMrc)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("read/mrc_volume", readVolume)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
