// libFuzzer harness of one image-file reader, chosen when it is built
// (FUZZ_READER: 1 TIFF, 2 MRC, 3 DM3/DM4, 4 SER, 5 .ebn, 6 HDF5, 7 the EMI
// file beside a SER series). Each input
// is written to a file with the reader's suffix and read the ways the program
// reads that kind of file; whatever comes out is dropped again. Built with
// -DQUARVEX_FUZZ=ON (clang, with the sanitizers), for example:
//
//   fuzz_tiff_reader -max_total_time=600 -rss_limit_mb=4096 CORPUS_DIR SEED_DIR
//
// Messages are counted, never shown; dialogs are cancelled. The input file
// and whatever the program writes lie in a folder of the run's own, removed
// when the run ends (fuzz_run_folder.h).

#include "core/user_interaction.h"
#include "fuzz_run_folder.h"
#include "silent_interaction.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/imagefiles/dm3_reader.h"
#include "model/imagefiles/dm_scan.h"
#include "model/imagefiles/ebn_reader.h"
#include "model/imagefiles/emi_metadata.h"
#include "model/imagefiles/mrc_reader.h"
#include "model/imagefiles/ser_reader.h"
#include "model/imagefiles/tiff_reader.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstddef>
#include <cstdint>
#include <memory>

#ifndef FUZZ_READER
#error "FUZZ_READER names the reader (1 TIFF, 2 MRC, 3 DM3, 4 SER, 5 EBN, 6 HDF5, 7 EMI)"
#endif

namespace {

QString gPath;

#if FUZZ_READER == 3 || FUZZ_READER == 4
// An image that may belong to a stack: the stack owns it.
void dropImage(TImage* image, TImageStack* stack)
{
    if (stack)
        delete stack;
    else
        delete image;
}
#endif

#if FUZZ_READER == 6
// What the HDF5 inspector hands over: a copy of a slice, or the section
// image of a new volume.
void dropTaken(TImage* image)
{
    if (auto* section = dynamic_cast<TSectionImage*>(image); section && section->volume)
        delete section->volume;
    else
        delete image;
}
#endif

void readOnce(bool variant)
{
#if FUZZ_READER == 1
    TImage* image = nullptr;
    if (readTiffFile(gPath, image))
        delete image;
#elif FUZZ_READER == 2
    delete readMrcFile(gPath); // one section; more ask, and are cancelled
    std::make_unique<TImageStack>(gPath);
    try {
        std::make_unique<TImage3D>(gPath);
    } catch (const char*) {
    }
#elif FUZZ_READER == 3
    {
        TDM3Reader reader(gPath);
        dropImage(reader.result, reader.stack);
    }
    delete scanDmFile(gPath);
#elif FUZZ_READER == 4
    TSerReader reader(gPath);
    dropImage(reader.result, reader.stack);
#elif FUZZ_READER == 5
    delete readEbnFile(gPath);
#elif FUZZ_READER == 6
    // The inspector opens only what its probe (a child process walking the
    // file) survived. An opened file is used as a user would: every object
    // clicked, and each data set taken away as a slice and as a volume over
    // its later dimensions, read row- or column-major as the input chooses.
    THDFFileInspectorWindow* window = openHdfFileInspector(gPath);
    if (!window)
        return;
    window->columnMajor = variant;
    for (QTreeWidgetItemIterator it(window->objectTree); *it; ++it) {
        window->objectTree->setCurrentItem(*it);
        QMetaObject::invokeMethod(window, "itemClicked", Q_ARG(QModelIndex, QModelIndex()));
        if ((*it)->type() != kHdfDataSet)
            continue;
        for (bool whole : {false, true}) {
            window->wholeDimensionBoxes[2]->setChecked(whole);
            window->wholeDimensionBoxes[3]->setChecked(whole);
            dropTaken(window->buildSelectedImage());
        }
    }
    delete window;
#elif FUZZ_READER == 7
    // What the SER reader asks of the EMI beside a series: the acquisition
    // its first block describes, read as a scan series or not.
    const EmiAcquisition acquisition = readEmiAcquisition(gPath);
    (void)emiMeansReciprocal(acquisition, variant);
    (void)seriesFilesOfEmi(gPath);
#endif
    (void)variant;
}

const char* suffix()
{
    switch (FUZZ_READER) {
    case 1: return "tif";
    case 2: return "mrc";
    case 3: return "dm3";
    case 4: return "ser";
    case 5: return "ebn";
    case 7: return "emi";
    default: return "h5";
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static const FuzzRunFolder folder;
    // Never destroyed: at exit the GL context the volume reader made is
    // already gone, and tearing the application down after it would crash.
    new QApplication(*argc, *argv);
    static SilentInteraction silent;
    // A multi-page TIFF: the second page, to reach past the first directory.
    silent.integerAnswer = 2;
    setUserInteraction(&silent);
    gPath = folder.filePath(QStringLiteral("input.") + QLatin1String(suffix()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(gPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    readOnce(size > 0 && (data[size - 1] & 1));
    return 0;
}
