// Opening and freeing a SER series of N spectra of 64 channels (uint16), for
// N = 1,024, 4,096, 16,384 and 32,767 (the most a stack holds):
//   ser_spectra/open/N  TSerReader builds the stack of N images;
//   ser_spectra/free/N  the stack is deleted with its images.
// Both must grow in proportion to N (time per spectrum about constant, as
// the reported complexity shows); a step that walks the stack for every
// image would make the last case hundreds of times slower than the first.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <memory>

#include "model/image/image.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/ser_reader.h"

#include "../tests/model/imagefiles/ser_writer.h"

namespace {

constexpr int kChannels = 64;

QString seriesPath(int n)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("spectra_%1.ser").arg(n));
    if (QFile::exists(path))
        return path;
    ser::Series series;
    series.spectra = true;
    series.elements.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        ser::Element e;
        e.dataType = 2;
        e.sizeX = kChannels;
        QByteArray values(2 * kChannels, Qt::Uninitialized);
        for (int c = 0; c < kChannels; ++c) {
            const std::uint16_t v = std::uint16_t(i + 3 * c);
            std::memcpy(values.data() + 2 * c, &v, 2);
        }
        e.values = values;
        series.elements.push_back(e);
    }
    ser::save(path, ser::write(series));
    return path;
}

std::unique_ptr<TImageStack> open(const QString& path, benchmark::State& state)
{
    TSerReader reader(path);
    if (!reader.stack || reader.stack->imageCount() != state.range(0))
        state.SkipWithError("the series did not open whole");
    return std::unique_ptr<TImageStack>(reader.stack);
}

void openSeries(benchmark::State& state)
{
    const QString path = seriesPath(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<TImageStack> stack = open(path, state);
        state.PauseTiming();
        stack.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void freeSeries(benchmark::State& state)
{
    const QString path = seriesPath(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TImageStack> stack = open(path, state);
        state.ResumeTiming();
        stack.reset();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(openSeries)
    ->Name("ser_spectra/open")
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(32767)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(freeSeries)
    ->Name("ser_spectra/free")
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(32767)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the reader shows the wait cursor
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
