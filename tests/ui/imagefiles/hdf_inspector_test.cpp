#include "recorded_log.h"
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "ui/image/image_widget.h"
#include "ui/imagefiles/hdf_file_inspector_window.h"
#include "model/imagefiles/hdf_file_probe.h"
#include "core/system_memory.h"

#include <QDir>
#include <csignal>
#include <unistd.h>
#include "reader_test_support.h"
#include "core/log.h"
#include "scripted_user_interaction.h"

namespace {

QString unescape(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const QChar c = text[++i];
            out += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The expected-value lines: kind and up to `keys` key fields, then the rest
// of the line verbatim (trailing blanks kept).
std::map<QString, QString> expected(const QString& kind, int keys)
{
    QFile in(dataPath("hdf_expected.txt"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text));
    std::map<QString, QString> out;
    while (!in.atEnd()) {
        QString line = QString::fromUtf8(in.readLine());
        if (line.endsWith('\n'))
            line.chop(1);
        QStringList parts;
        qsizetype at = 0;
        for (int f = 0; f <= keys; ++f) {
            const qsizetype blank = line.indexOf(' ', at);
            parts << line.mid(at, blank < 0 ? -1 : blank - at);
            at = blank < 0 ? line.size() : blank + 1;
        }
        if (parts[0] == kind)
            out[parts.mid(1).join(' ')] = unescape(line.mid(at));
    }
    return out;
}

class HdfInspector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new THDFFileInspectorWindow(dataPath("hdf_inspector.h5"));
        ASSERT_TRUE(window->isOpen());
        window->show();
    }
    void TearDown() override { delete window; }

    QString text() const { return window->infoText->toPlainText(); }
    void open(const char* path) { window->showDataSetInfo(path); }
    void click(const QString& path)
    {
        QTreeWidgetItem* item = window->itemOfPath(path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        window->objectTree->setCurrentItem(item);
        QMetaObject::invokeMethod(window, "itemClicked", Q_ARG(QModelIndex, QModelIndex()));
    }
    void tick(int column, bool on) { window->wholeDimensionBoxes[std::size_t(column)]->setChecked(on); }

    THDFFileInspectorWindow* window = nullptr;
};

TEST_F(HdfInspector, DescribesDataSetsAndGroupsAsH5pyReportsThem)
{
    const auto texts = expected("text", 1);
    ASSERT_GE(texts.size(), 6u);
    for (const auto& [path, description] : texts) {
        SCOPED_TRACE(path.toStdString());
        if (window->itemOfPath(path)->type() == kHdfGroup) {
            window->showGroupInfo(path);
            EXPECT_TRUE(text().startsWith(description)) << text().toStdString();
        } else {
            open(path.toUtf8().constData());
            EXPECT_EQ(text(), description);
        }
    }
}

TEST_F(HdfInspector, DumpsAttributesByRankAndClass)
{
    window->showGroupInfo("attrs");
    const QString dump = text();
    for (const auto& [key, line] : expected("dump", 2)) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(dump.contains(line)) << dump.toStdString();
    }
    // A rank-2 attribute ends without a line end: the next one follows on its line.
    EXPECT_TRUE(dump.contains("32 bit Integers \t")) << dump.toStdString();

    H5::H5File file(QFile::encodeName(dataPath("hdf_inspector.h5")).toStdString(), H5F_ACC_RDONLY);
    H5::Group group = file.openGroup("attrs");
    for (const auto& [key, value] : expected("valuetext", 2)) {
        H5::Attribute attribute = group.openAttribute(key.section(' ', 1).toStdString());
        EXPECT_EQ(window->attributeValueText(attribute), value) << key.toStdString();
    }

    click("attrs");
    window->infoText->setPlainText("kept");
    click("attrs"); // the item handled last: nothing happens
    EXPECT_EQ(text(), "kept");
    click("three");
    click("attrs");
    EXPECT_EQ(text(), dump);
    // An attribute item shows that attribute alone.
    QTreeWidgetItem* letter = window->itemOfPath("attrs")->child(0);
    window->objectTree->setCurrentItem(letter);
    QMetaObject::invokeMethod(window, "itemClicked", Q_ARG(QModelIndex, QModelIndex()));
    EXPECT_EQ(text(), "Attribute : " + letter->text(0) + "\n" + expected("dump", 2)["attrs " + letter->text(0)]);
}

TEST_F(HdfInspector, PathsWithoutEntriesClearThePane)
{
    open("sizes/u16_512x256");
    ASSERT_NE(window->currentDataSet, nullptr);
    open("/sizes/u16_512x256"); // the same data set, a path no entry has
    EXPECT_TRUE(text().isEmpty());
    EXPECT_EQ(window->currentDataSet, nullptr);
}

TEST_F(HdfInspector, ImagesTablesAndWhatIsNotShown)
{
    open("sizes/u16_512x256");
    TImage* image = window->imageView->image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 512);
    EXPECT_FLOAT_EQ(image->store->data[256 * 3 + 5], 3 * 3 + 5.0f);
    EXPECT_TRUE(window->selectButtons[0]->isEnabled());
    const QString title = window->dataDock->windowTitle();
    EXPECT_TRUE(title.endsWith(" --- Double Click in Image to Load Images(s) ---"));

    // 64-bit integers are converted as the 32-bit ones are.
    open("sizes/i64");
    TImage* counts = window->imageView->image;
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->width, 8);
    EXPECT_EQ(counts->height, 8);
    EXPECT_FLOAT_EQ(counts->store->data[63], 63.0f);
    EXPECT_TRUE(window->selectButtons[0]->isEnabled());
    std::unique_ptr<TImage> taken(window->buildSelectedImage());
    ASSERT_NE(taken, nullptr);
    EXPECT_FLOAT_EQ(taken->store->data[9], 9.0f);
    open("sizes/u16_512x256");
    image = window->imageView->image;

    // Rank 9, a scalar, an LZF-compressed and a broken data set: described
    // (where they open) but the view stays as it was.
    for (const char* path : {"sizes/rank9", "sizes/scalar", "sizes/lzf", "broken"}) {
        SCOPED_TRACE(path);
        open(path);
        EXPECT_EQ(window->imageView->image, image);
        EXPECT_FALSE(window->imageView->isHidden());
        // The slice in view is another data set's: nothing to take away.
        EXPECT_FALSE(window->selectButtons[0]->isEnabled());
        EXPECT_EQ(window->buildSelectedImage(), nullptr);
    }
    open("sizes/rank9");
    EXPECT_TRUE(text().startsWith("Dataset: sizes/rank9\n    32 bit Floating point numbers: dimension: 1 x 1 x 1"));
    open("broken");
    EXPECT_TRUE(text().isEmpty());

    open("sizes/f32_1000");
    EXPECT_TRUE(window->imageView->isHidden());
    ASSERT_FALSE(window->valueTable->isHidden());
    EXPECT_EQ(window->valueTable->rowCount(), 1000);
    EXPECT_EQ(window->valueTable->columnCount(), 1);
    EXPECT_EQ(window->valueTable->item(1, 0)->text(), "0.1");
    EXPECT_FALSE(window->selectButtons[0]->isEnabled());

    open("sizes/strings_vlen");
    ASSERT_EQ(window->valueTable->rowCount(), 4);
    EXPECT_EQ(window->valueTable->item(2, 0)->text(), "three");
    open("sizes/strings_fixed");
    EXPECT_EQ(window->valueTable->item(1, 0)->text(), "beta");

    // The unwritten chunks read as the fill value; the long path as any other.
    open("sizes/u16_4x512x512");
    ASSERT_NE(window->imageView->image, nullptr);
    EXPECT_EQ(window->imageView->image->width, 512);
    EXPECT_FLOAT_EQ(window->imageView->image->store->data[100], expected("value", 2)["sizes/u16_4x512x512 fill"].toFloat());
    // A link that does not resolve is listed and says why when clicked.
    QTreeWidgetItem* broken = window->itemOfPath("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->type(), kHdfUnresolved);
    window->infoText->setPlainText("kept");
    window->objectTree->setCurrentItem(broken);
    QMetaObject::invokeMethod(window, "itemClicked", Q_ARG(QModelIndex, QModelIndex()));
    EXPECT_EQ(text(), "broken: external link to /x in missing_file.h5\nThe linked file missing_file.h5 is missing.");
}

TEST_F(HdfInspector, ComplexDimensionsJoinRealAndImaginaryParts)
{
    open("cplx/data");
    QCheckBox* join = window->wholeDimensionBoxes[2];
    EXPECT_EQ(join->text(), "join");
    EXPECT_TRUE(join->isChecked());
    EXPECT_FALSE(window->indexSpinBoxes[2]->isEnabled());
    EXPECT_EQ(window->dimNameLabels[2]->text(), "Complex");
    TImage* image = window->imageView->image;
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->isComplex);
    EXPECT_EQ(image->width, 128);
    EXPECT_TRUE(window->selectButtons[0]->isEnabled()); // float slices are taken away as integer ones are
    const QStringList v = expected("value", 2)["cplx/data complex"].split(' ');
    EXPECT_FLOAT_EQ(image->store->data[0], v[0].toFloat());
    EXPECT_FLOAT_EQ(image->store->data[2 * (5 * 128 + 7)], v[2].toFloat());
    EXPECT_FLOAT_EQ(image->store->data[2 * (5 * 128 + 7) + 1], v[3].toFloat());

    // Unticked: the slice its spin box chooses (2: the imaginary parts).
    join->setChecked(false);
    EXPECT_TRUE(window->indexSpinBoxes[2]->isEnabled());
    window->indexSpinBoxes[2]->setValue(2);
    ASSERT_NE(window->imageView->image, nullptr);
    EXPECT_FALSE(window->imageView->image->isComplex);
    EXPECT_FLOAT_EQ(window->imageView->image->store->data[5 * 128 + 7], v[3].toFloat());
}

TEST_F(HdfInspector, DataGroupsLabelCalibrateAndStackTheirSlices)
{
    open("emd/data");
    const char* names[] = {"y", "x", "k", "l"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window->dimNameLabels[std::size_t(i)]->text(), names[i]);
        ASSERT_NE(window->dimNumberLabels[std::size_t(i)], nullptr);
        EXPECT_EQ(window->dimNumberLabels[std::size_t(i)]->text(), QString("Dim%1").arg(i + 1));
        EXPECT_FALSE(window->indexSpinBoxes[std::size_t(i)]->isHidden());
    }
    EXPECT_TRUE(window->indexSpinBoxes[4]->isHidden());
    EXPECT_EQ(window->rangeLabels[3]->text(), "[1-5]");
    EXPECT_EQ(window->wholeDimensionBoxes[0]->geometry(), QRect(170, 45, 100, 24));
    EXPECT_EQ(window->dimNumberLabels[1]->geometry(), QRect(170 + 114, 25, 32, 24));

    // No box ticked: a copy of the shown slice, calibrated from the vectors
    // of its own axes (its columns run along dim2, named x, 0.5 nm apart).
    std::unique_ptr<TImage> copy(window->buildSelectedImage());
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->pixelSizeX, 0.5f);
    EXPECT_FLOAT_EQ(copy->pixelSizeY, 0.25f);
    EXPECT_EQ(copy->unitCode, kUnitNanometre);

    // Boxes 3 and 4 ticked: 15 sections, section j from (j mod 3, j / 3).
    tick(2, true);
    tick(3, true);
    TImage* section = window->buildSelectedImage();
    auto* s = dynamic_cast<TSectionImage*>(section);
    ASSERT_NE(s, nullptr);
    std::unique_ptr<TImage3D> volume(s->volume);
    EXPECT_EQ(volume->nz, 15);
    EXPECT_EQ(volume->unitCode, kUnitNanometre);
    EXPECT_FLOAT_EQ(volume->voxelSize[0], 0.5f);
    EXPECT_FLOAT_EQ(volume->voxelSize[1], 0.25f);
    EXPECT_EQ(section->name, "emd");
    const auto values = expected("value", 2);
    for (int j = 0; j < 15; ++j) {
        const QStringList v = values.at(QString("emd/data section%1").arg(j)).split(' ');
        EXPECT_FLOAT_EQ(*volume->volume->voxelAt(0, 0, j), v[0].toFloat()) << j;
        EXPECT_FLOAT_EQ(*volume->volume->voxelAt(2, 1, j), v[1].toFloat()) << j;
    }

    // The remembered index comes back when the data set is opened again.
    tick(2, false);
    tick(3, false);
    window->indexSpinBoxes[3]->setValue(4);
    open("sizes/u16_512x256");
    open("emd/data");
    EXPECT_EQ(window->indexSpinBoxes[3]->value(), 4);
    EXPECT_FLOAT_EQ(window->imageView->image->store->data[0], 1000 * (0 + 3 * 3));
}

// A contiguous data set is read in blocks of rows of every slice and sorted
// into the same sections as slice-by-slice reading gives.
TEST_F(HdfInspector, ContiguousSlicesSideBySideMakeTheSameVolume)
{
    open("sizes/r4_contiguous");
    tick(2, true);
    tick(3, true);
    auto* s = dynamic_cast<TSectionImage*>(window->buildSelectedImage());
    ASSERT_NE(s, nullptr);
    std::unique_ptr<TImage3D> volume(s->volume);
    ASSERT_EQ(volume->nz, 15);
    EXPECT_EQ(volume->nx, 6);
    EXPECT_EQ(volume->ny, 8);
    const auto values = expected("value", 2);
    for (int j = 0; j < 15; ++j) {
        const QStringList v = values.at(QString("sizes/r4_contiguous section%1").arg(j)).split(' ');
        EXPECT_FLOAT_EQ(*volume->volume->voxelAt(0, 0, j), v[0].toFloat()) << j;
        EXPECT_FLOAT_EQ(*volume->volume->voxelAt(5, 7, j), v[1].toFloat()) << j;
    }
    // One ticked dimension with the other fixed by its spin box.
    tick(3, false);
    window->indexSpinBoxes[3]->setValue(2);
    auto* t = dynamic_cast<TSectionImage*>(window->buildSelectedImage());
    ASSERT_NE(t, nullptr);
    std::unique_ptr<TImage3D> three(t->volume);
    ASSERT_EQ(three->nz, 3);
    EXPECT_FLOAT_EQ(*three->volume->voxelAt(5, 7, 2), values.at("sizes/r4_contiguous section5").split(' ')[1].toFloat());
}

// An EMD 1.0 file: each axis takes the step and unit of its own dimension
// vector (rows in angstroms beside columns in nanometres come out in nm),
// and the image the name of its data group; a plain data set is named by
// its path.
TEST(HdfInspectorFiles, ImagesTakeTheirNamesAndEachAxisCalibration)
{
    struct Case {
        const char* file;
        const char* dataSet;
        const char* name;
        int width, height;
        float x, y;
        int unit;
    };
    const Case cases[] = {
        {"emd_lattice.emd", "data/lattice/data", "lattice", 32, 24, 0.25f, 0.5f, kUnitNanometre},
        {"emd_lattice.emd", "data/mixed/data", "mixed", 32, 24, 1.0f, 0.2f, kUnitNanometre},
        {"hdf_inspector.h5", "sizes/u16_512x256", "sizes/u16_512x256", 256, 512, 1.0f, 1.0f, kUnitPixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSet);
        THDFFileInspectorWindow window(dataPath(c.file));
        ASSERT_TRUE(window.isOpen());
        window.show();
        window.showDataSetInfo(c.dataSet);
        std::unique_ptr<TImage> image(window.buildSelectedImage());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->name, c.name);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_FLOAT_EQ(image->pixelSizeX, c.x);
        EXPECT_FLOAT_EQ(image->pixelSizeY, c.y);
        EXPECT_FLOAT_EQ(image->calibratedHeight, c.height * c.y);
        EXPECT_EQ(image->unitCode, c.unit);
        EXPECT_STREQ(image->unitY, image->unitX);
    }
}

// Clicks every row of the tree, and takes each data set away as a slice and
// as a volume, as a user trying the file would.
void clickEveryRow(THDFFileInspectorWindow* window)
{
    for (QTreeWidgetItemIterator it(window->objectTree); *it; ++it) {
        window->objectTree->setCurrentItem(*it);
        QMetaObject::invokeMethod(window, "itemClicked", Q_ARG(QModelIndex, QModelIndex()));
        if ((*it)->type() != kHdfDataSet)
            continue;
        for (bool whole : {false, true}) {
            window->wholeDimensionBoxes[2]->setChecked(whole);
            window->wholeDimensionBoxes[3]->setChecked(whole);
            releaseReadImage(window->buildSelectedImage());
        }
    }
}

TEST(HdfInspectorFiles, MalformedFilesOpenNoInspector)
{
    for (const char* name : {"hdf_truncated.h5", "hdf_text.h5", "missing.h5"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openHdfFileInspector(dataPath(name)), nullptr);
    }
    EXPECT_EQ(scriptedUi().messages().size(), 3); // one "Unable to open file" box each
    for (const char* suffix : {"h5", "HDF", "hdf5", "Emd"})
        EXPECT_TRUE(isHdfSuffix(suffix));
    EXPECT_FALSE(isHdfSuffix("h5x"));
}

// Damaged copies of the fixture are refused with one message or open; an
// opened one survives clicking every object and taking each data set away
// (the sanitizer build runs this with QUARVEX_MUTATIONS raised).
TEST(HdfInspectorFiles, DamagedFilesOpenOrAreRefused)
{
    const int rounds =
        qEnvironmentVariableIsSet("QUARVEX_MUTATIONS") ? qEnvironmentVariableIntValue("QUARVEX_MUTATIONS") : 40;
    QFile in(dataPath("hdf_inspector.h5"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    QTemporaryDir dir;
    std::mt19937 random(20241214);
    int opened = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString path = dir.filePath(QString("%1_hdf_inspector.h5").arg(round));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(mutate(original, random));
        out.close();
        scriptedUi().clear();
        THDFFileInspectorWindow* window = openHdfFileInspector(path);
        if (!window) {
            EXPECT_EQ(scriptedUi().messages().size(), 1) << round;
            continue;
        }
        ++opened;
        clickEveryRow(window);
        delete window;
        QFile::remove(path);
    }
    EXPECT_GT(opened, 0);
}

// Groups nested deeper than the inspector lists still show every level it
// lists, and the deepest listed group says that its members are left out;
// the log names the file and the first such group.
TEST(HdfInspectorFiles, GroupsBeyondTheListedDepthAreNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deep.h5");
    const int depth = 100;
    {
        const hid_t file = H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        hid_t group = file;
        std::vector<hid_t> opened;
        for (int level = 0; level < depth; ++level) {
            group = H5Gcreate2(group, "g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            opened.push_back(group);
        }
        const hsize_t two = 2;
        const hid_t space = H5Screate_simple(1, &two, nullptr);
        const hid_t set = H5Dcreate2(group, "bottom", H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Dclose(set);
        H5Sclose(space);
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            H5Gclose(*it);
        H5Fclose(file);
    }
    RecordedLog log;
    THDFFileInspectorWindow* window = openHdfFileInspector(path);
    ASSERT_NE(window, nullptr);
    int rows = 0;
    for (QTreeWidgetItemIterator it(window->objectTree); *it; ++it)
        ++rows;
    EXPECT_EQ(rows, kHdfMaxListedDepth + 1);
    QString deepest = "g";
    for (int level = 0; level < kHdfMaxListedDepth; ++level)
        deepest += "/g";
    ASSERT_NE(window->itemOfPath(deepest), nullptr);
    window->showGroupInfo(deepest);
    EXPECT_TRUE(window->infoText->toPlainText().contains(
        QStringLiteral("Its members are not listed: Quarvex lists groups %1 levels deep.").arg(kHdfMaxListedDepth)))
        << window->infoText->toPlainText().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("The HDF5 file %1 nests its groups deeper than %2 levels")
                                        .arg(QDir::toNativeSeparators(dir.filePath("deep.h5")))
                                        .arg(kHdfMaxListedDepth)))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(deepest)) << log.text().toStdString();
    delete window;
}

// A hard link whose object header address points far past the file is
// listed as a link that does not resolve. Clicking it says so: the address
// is never taken for the length of a link value.
TEST(HdfInspectorFiles, AHardLinkToNowhereIsListedAndClickedSafely)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hard_link.h5");
    haddr_t victim = 0;
    {
        const hid_t file = H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t four = 4;
        const hid_t space = H5Screate_simple(1, &four, nullptr);
        for (const char* name : {"kept", "victim"}) {
            const hid_t set = H5Dcreate2(file, name, H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            const int values[4] = {1, 2, 3, 4};
            H5Dwrite(set, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
            H5Dclose(set);
        }
        H5O_info_t info;
        ASSERT_GE(H5Oget_info_by_name2(file, "victim", &info, H5O_INFO_BASIC, H5P_DEFAULT), 0);
        victim = info.addr;
        H5Sclose(space);
        H5Fclose(file);
    }
    // The root group's symbol table node holds one 40-byte entry a link: its
    // object header address is the entry's second eight bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype node = bytes.indexOf("SNOD");
    ASSERT_GE(node, 0);
    const auto symbols = quint16(uchar(bytes[node + 6]) | uchar(bytes[node + 7]) << 8);
    bool patched = false;
    for (int entry = 0; entry < symbols; ++entry) {
        const qsizetype address = node + 8 + 40 * entry + 8;
        quint64 value = 0;
        std::memcpy(&value, bytes.constData() + address, 8);
        if (value != victim)
            continue;
        const quint64 far = 0x00001b0000005d61ULL; // some 30 TB into a file of a few kilobytes
        std::memcpy(bytes.data() + address, &far, 8);
        patched = true;
    }
    ASSERT_TRUE(patched);
    file.seek(0);
    file.write(bytes);
    file.close();

    THDFFileInspectorWindow* window = openHdfFileInspector(path);
    ASSERT_NE(window, nullptr);
    QTreeWidgetItem* link = window->itemOfPath("victim");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->type(), kHdfUnresolved);
    clickEveryRow(window);
    window->objectTree->setCurrentItem(link);
    window->lastItem = nullptr;
    QMetaObject::invokeMethod(window, "itemClicked", Q_ARG(QModelIndex, QModelIndex()));
    EXPECT_EQ(window->infoText->toPlainText(), "victim: the link's target cannot be opened");
    delete window;
}

// The listing crosses from the walking child to the window in bytes: every
// cut or flipped copy of a listing is refused whole, never half taken.
TEST(HdfInspectorFiles, AListingIsHandedOverWholeOrNotAtAll)
{
    HdfTree tree;
    ASSERT_EQ(probeHdfFileTree(dataPath("hdf_inspector.h5"), tree), HdfProbeResult::Readable);
    ASSERT_GT(tree.nodes.size(), 5u);
    const QByteArray bytes = serializeHdfTree(tree);
    HdfTree back;
    ASSERT_TRUE(deserializeHdfTree(bytes, back));
    ASSERT_EQ(back.nodes.size(), tree.nodes.size());
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        EXPECT_EQ(back.nodes[i].name, tree.nodes[i].name);
        EXPECT_EQ(back.nodes[i].parent, tree.nodes[i].parent);
        EXPECT_EQ(back.nodes[i].attributeNames, tree.nodes[i].attributeNames);
    }
    for (qsizetype cut : {qsizetype(0), qsizetype(3), bytes.size() / 2, bytes.size() - 1}) {
        HdfTree partial;
        EXPECT_FALSE(deserializeHdfTree(bytes.left(cut), partial)) << cut;
        EXPECT_TRUE(partial.nodes.empty());
    }
    QByteArray wrongParent = bytes;
    wrongParent[4] = char(0x7f); // the first node's parent, far beyond it
    EXPECT_FALSE(deserializeHdfTree(wrongParent, back));
}

// A small file whose one chunk unpacks to 128 MB: the walk is refused when
// its allowance is smaller than that, and passes with the usual one.
TEST(HdfInspectorFiles, AWalkBeyondItsMemoryIsRefused)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("bomb.h5"));
    {
        const hsize_t dims[2] = {8192, 16384};
        const hid_t file = H5Fcreate(path.constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(properties, 2, dims);
        H5Pset_deflate(properties, 1);
        const hid_t set = H5Dcreate2(file, "zeros", H5T_NATIVE_UINT8, space, H5P_DEFAULT, properties, H5P_DEFAULT);
        const std::vector<unsigned char> zeros(dims[0] * dims[1], 0);
        ASSERT_GE(H5Dwrite(set, H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, zeros.data()), 0);
        H5Dclose(set);
        H5Pclose(properties);
        H5Sclose(space);
        H5Fclose(file);
    }
    ASSERT_LT(QFileInfo(QString::fromLocal8Bit(path)).size(), 1 << 20);
    EXPECT_EQ(probeHdfFile(QString::fromLocal8Bit(path), 30000, qint64(32) << 20), HdfProbeResult::TooLarge);
    EXPECT_EQ(probeHdfFile(QString::fromLocal8Bit(path)), HdfProbeResult::Readable);
}

// Writes an HDF5 file through the library (the newest format, where large
// attributes live in a heap of their own).
class HdfFileWriter
{
public:
    explicit HdfFileWriter(const QString& path)
    {
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
        file = H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
        H5Pclose(access);
    }
    ~HdfFileWriter() { H5Fclose(file); }

    hid_t group(const char* name) { return keep(H5Gcreate2(file, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT)); }
    // A chunked data set of the shape, nothing written: the file stays small.
    hid_t dataSet(const char* name, std::vector<hsize_t> dims, hid_t type = H5T_NATIVE_UINT8)
    {
        const hid_t space = H5Screate_simple(int(dims.size()), dims.data(), nullptr);
        const hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
        std::vector<hsize_t> chunk(dims.size());
        for (std::size_t i = 0; i < dims.size(); ++i)
            chunk[i] = std::min<hsize_t>(dims[i], 64);
        H5Pset_chunk(properties, int(chunk.size()), chunk.data());
        const hid_t set = H5Dcreate2(file, name, type, space, H5P_DEFAULT, properties, H5P_DEFAULT);
        H5Pclose(properties);
        H5Sclose(space);
        return keep(set);
    }
    void attribute(hid_t object, const char* name, hsize_t bytes)
    {
        const hid_t space = H5Screate_simple(1, &bytes, nullptr);
        const hid_t a = H5Acreate2(object, name, H5T_NATIVE_UINT8, space, H5P_DEFAULT, H5P_DEFAULT);
        const std::vector<unsigned char> values(bytes, 7);
        H5Awrite(a, H5T_NATIVE_UINT8, values.data());
        H5Aclose(a);
        H5Sclose(space);
    }
    void close()
    {
        for (hid_t object : objects)
            H5Oclose(object);
        objects.clear();
    }

private:
    hid_t keep(hid_t object)
    {
        objects.push_back(object);
        return object;
    }
    hid_t file = -1;
    std::vector<hid_t> objects;
};

// Restores the inspector's walk allowances and the walk's test hook.
struct ProbeAllowances {
    ProbeAllowances(int timeoutMs, qint64 memoryBytes)
    {
        THDFFileInspectorWindow::probeTimeoutMs = timeoutMs;
        THDFFileInspectorWindow::probeMemoryBytes = memoryBytes;
    }
    ~ProbeAllowances()
    {
        THDFFileInspectorWindow::probeTimeoutMs = kHdfProbeTimeoutMs;
        THDFFileInspectorWindow::probeMemoryBytes = kHdfProbeMemoryBytes;
        gHdfWalkStartHook = nullptr;
    }
};

// A sound file with one attribute far larger than the walk may hold: the
// file opens, every object is listed, and only that object's attributes
// are left out, the object and the limit named (the walk used to be killed
// for its memory and the whole file called damaged).
TEST(HdfInspectorFiles, AttributesTooLargeToHoldAreLeftOutAndTheRestOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large_attribute.h5");
    {
        HdfFileWriter writer(path);
        writer.attribute(writer.group("big"), "huge", hsize_t(48) << 20);
        writer.attribute(writer.dataSet("big/values", {4, 4}), "unit", 4);
        writer.attribute(writer.dataSet("plain", {8, 8}), "unit", 4);
        writer.close();
    }
    constexpr qint64 kAllowance = qint64(24) << 20; // reads an object's attributes up to 3 MB
    HdfTree tree;
    ASSERT_EQ(probeHdfFileTree(path, tree, 30000, kAllowance), HdfProbeResult::Readable);
    std::map<std::string, const HdfTreeNode*> nodes;
    for (const HdfTreeNode& node : tree.nodes)
        nodes[node.name] = &node;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_TRUE(nodes["big"]->attributeNames.empty());
    EXPECT_GE(nodes["big"]->unreadAttributeBytes, qint64(48) << 20);
    EXPECT_EQ(nodes["values"]->attributeNames, std::vector<std::string>{"unit"});
    EXPECT_EQ(nodes["plain"]->unreadAttributeBytes, 0);

    const ProbeAllowances allowances(30000, kAllowance);
    scriptedUi().clear();
    const RecordedLog log;
    THDFFileInspectorWindow* window = openHdfFileInspector(path);
    ASSERT_NE(window, nullptr) << scriptedUi().messages().join(" | ").toStdString();
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    EXPECT_TRUE(log.text().contains("the attributes of 1 object(s) take more of the file than the 3.0 MB Quarvex reads "
                                    "of one object's attributes; they are not listed, the objects are (the first: big)"))
        << log.text().toStdString();
    window->showGroupInfo("big");
    EXPECT_TRUE(window->infoText->toPlainText().contains(
        "    Number of attributes = not read\n    Its attributes are not read: they take 48.0 MB of the file, more "
        "than the 3.0 MB Quarvex reads of one object's attributes."))
        << window->infoText->toPlainText().toStdString();
    window->showDataSetInfo("big/values");
    EXPECT_TRUE(window->infoText->toPlainText().contains("unit = 7  7  7  7"));
    delete window;
}

// A walk stopped by its time or memory allowance, or ended from outside,
// says so and does not call the file damaged; only a fault while walking
// does. The walking child runs a stand-in for each before it walks.
TEST(HdfInspectorFiles, AStoppedWalkSaysWhyWithoutBlamingTheFile)
{
    const struct {
        const char* what;
        void (*hook)();
        HdfProbeResult result;
        const char* words;
    } cases[] = {
        {"a walk that waits", [] { for (;;) ::pause(); }, HdfProbeResult::TimedOut,
         "listing its objects took longer than the 1 s Quarvex allows for it"},
        // Beyond the address space the child is given (its start and eight
        // times the allowance).
        {"a walk that needs memory",
         [] {
             static std::vector<char>* held = new std::vector<char>(std::size_t(512) << 20, 1);
             (void)held;
         },
         HdfProbeResult::TooLarge, "listing its objects needed more than the 24.0 MB of memory Quarvex allows"},
        {"a walk ended from outside", [] { ::kill(::getpid(), SIGTERM); }, HdfProbeResult::Killed,
         "the process listing its objects was ended from outside Quarvex"},
        {"a walk killed from outside", [] { ::kill(::getpid(), SIGKILL); }, HdfProbeResult::Killed,
         "the process listing its objects was ended from outside Quarvex"},
        {"a walk that faults", [] { ::raise(SIGSEGV); }, HdfProbeResult::Crashed,
         "reading its objects failed with a fault of the HDF5 library; the file is damaged"},
    };
    const ProbeAllowances allowances(1000, qint64(24) << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gHdfWalkStartHook = c.hook;
        HdfTree tree;
        EXPECT_EQ(probeHdfFileTree(dataPath("hdf_inspector.h5"), tree, 1000, qint64(24) << 20), c.result);
        scriptedUi().clear();
        EXPECT_EQ(openHdfFileInspector(dataPath("hdf_inspector.h5")), nullptr);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        const QString message = scriptedUi().messages()[0];
        EXPECT_TRUE(message.startsWith("The HDF5 file " + QDir::toNativeSeparators(dataPath("hdf_inspector.h5")) +
                                       " could not be read: "))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.words)) << message.toStdString();
        EXPECT_EQ(message.contains("damaged"), c.result == HdfProbeResult::Crashed) << message.toStdString();
    }
}

// A data set too large to be an image along its first two dimensions shows
// its shape, and beside the greyed buttons the inspector says why none of
// it can be taken; a data set that can be taken clears the words.
TEST(HdfInspectorFiles, ADataSetTooLargeForAnImageSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.h5");
    {
        HdfFileWriter writer(path);
        writer.dataSet("square", {32768, 32768});
        writer.dataSet("stack", {40000, 16, 3});
        writer.dataSet("small", {16, 16});
        writer.close();
    }
    THDFFileInspectorWindow* window = openHdfFileInspector(path);
    ASSERT_NE(window, nullptr);
    const struct {
        const char* set;
        const char* shape;
        QString note;
    } cases[] = {
        {"square", "dimension: 32768 x 32768",
         "Its slices are 32768 x 32768 values: an image holds at most 32767 along a side, and the selectors choose "
         "only along the dimensions after the first two, so no part of it can be taken as an image."},
        {"stack", "dimension: 40000 x 16 x 3",
         "Its slices are 40000 x 16 values (of 40000 x 16 x 3): an image holds at most 32767 along a side, and the "
         "selectors choose only along the dimensions after the first two, so no part of it can be taken as an "
         "image."},
        {"small", "dimension: 16 x 16", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        window->showDataSetInfo(c.set);
        EXPECT_TRUE(window->infoText->toPlainText().contains(c.shape)) << window->infoText->toPlainText().toStdString();
        EXPECT_EQ(window->selectNote->text(), c.note);
        EXPECT_EQ(window->selectButtons[0]->isEnabled(), c.note.isEmpty());
        EXPECT_EQ(window->selectButtons[1]->isEnabled(), c.note.isEmpty());
    }
    delete window;
}

QByteArray bytesOfFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Writes a data set of the shape whose every element is 1 + its index
// (mod 60000): no element reads as zero, so a part read as zeros shows.
void writeCountingDataSet(const QString& path, const char* name, std::vector<hsize_t> dims, bool chunked)
{
    const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hid_t space = H5Screate_simple(int(dims.size()), dims.data(), nullptr);
    const hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
    if (chunked) {
        std::vector<hsize_t> chunk = dims;
        chunk[0] = 8;
        H5Pset_chunk(properties, int(chunk.size()), chunk.data());
    }
    const hid_t set = H5Dcreate2(file, name, H5T_NATIVE_UINT16, space, H5P_DEFAULT, properties, H5P_DEFAULT);
    hsize_t n = 1;
    for (hsize_t d : dims)
        n *= d;
    std::vector<std::uint16_t> values(n);
    for (hsize_t i = 0; i < n; ++i)
        values[i] = std::uint16_t(1 + i % 60000);
    H5Dwrite(set, H5T_NATIVE_UINT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(set);
    H5Pclose(properties);
    H5Sclose(space);
    H5Fclose(file);
}

// The library reads a file on demand and reads what the file lost as zeros,
// without an error. A file shortened, emptied, grown or rewritten after the
// inspector opened it is refused at the preview, at Select Image and when it
// changes during a volume's read, in one message naming the file and both
// lengths; nothing part zeros is shown or taken.
TEST(HdfInspectorFiles, AFileChangedSinceItWasOpenedIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("changing.emd");
    {
        HdfFileWriter writer(path);
        writer.close();
    }
    writeCountingDataSet(path, "image", {256, 256}, false);
    writeCountingDataSet(path, "stack", {64, 64, 16}, true);
    const qint64 whole = QFileInfo(path).size();
    const QByteArray original = bytesOfFile(path);
    const QString shown = QDir::toNativeSeparators(path);
    const auto shortened = [&](qint64 now) {
        return shown + QStringLiteral(": the file was shortened since Quarvex opened it: it is now %1 bytes long, and "
                                      "was %2 bytes long when it was opened; open it again to read what it holds now")
                           .arg(now)
                           .arg(whole);
    };
    enum class When { Preview, SelectImage, DuringVolumeRead };
    const struct Case {
        const char* name;
        When when;
        qint64 length; // the file's new length; -1: as long, rewritten
        QString message;
    } cases[] = {
        {"shortened by half before the preview", When::Preview, whole / 2, shortened(whole / 2)},
        {"emptied before the preview", When::Preview, 0, shortened(0)},
        {"shortened after the preview", When::SelectImage, whole / 2, shortened(whole / 2)},
        {"emptied after the preview", When::SelectImage, 0, shortened(0)},
        {"grown", When::SelectImage, whole + 100,
         shown + QStringLiteral(": the file grew since Quarvex opened it: it is now %1 bytes long, and was %2 bytes "
                                "long when it was opened; open it again to read what it holds now")
                     .arg(whole + 100)
                     .arg(whole)},
        {"rewritten", When::SelectImage, -1,
         shown + QStringLiteral(": the file was rewritten since Quarvex opened it (at the same length, %1 bytes); "
                                "open it again to read what it holds now")
                     .arg(whole)},
        {"shortened during a volume's read", When::DuringVolumeRead, whole / 2, shortened(whole / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        writeBytes(path, original);
        THDFFileInspectorWindow* window = openHdfFileInspector(path);
        ASSERT_NE(window, nullptr);
        const auto change = [&]() {
            QFile file(path);
            if (c.length >= 0) {
                ASSERT_TRUE(file.resize(c.length));
                return;
            }
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(int(whole), '\0'));
            file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        };
        scriptedUi().clear();
        std::unique_ptr<TImage> taken;
        if (c.when == When::Preview) {
            change();
            window->showDataSetInfo("image");
            EXPECT_EQ(window->imageView->image, nullptr);
            taken.reset(window->buildSelectedImage());
        } else if (c.when == When::SelectImage) {
            window->showDataSetInfo("image");
            ASSERT_NE(window->imageView->image, nullptr);
            EXPECT_TRUE(window->selectButtons[0]->isEnabled());
            change();
            taken.reset(window->buildSelectedImage());
        } else {
            window->showDataSetInfo("stack");
            window->wholeDimensionBoxes[2]->setChecked(true);
            scriptedUi().clear();
            setHdfBeforeReadHook([&](qint64 read) {
                if (read == 2)
                    change();
            });
            taken.reset(window->buildSelectedImage());
            setHdfBeforeReadHook(nullptr);
        }
        EXPECT_EQ(taken, nullptr);
        EXPECT_FALSE(window->selectButtons[0]->isEnabled());
        const QStringList messages = scriptedUi().messages();
        ASSERT_FALSE(messages.isEmpty());
        for (const QString& message : messages)
            EXPECT_EQ(message, c.message);
        delete window;
    }
}

// A read the library reports as failed (here a data set compressed by a
// filter the library lacks) is refused naming the file, the data set and
// the library's reason; Select Image then says why it takes nothing.
TEST(HdfInspectorFiles, AFailedReadIsRefusedNamingTheFileAndTheCause)
{
    THDFFileInspectorWindow* window = openHdfFileInspector(dataPath("hdf_inspector.h5"));
    ASSERT_NE(window, nullptr);
    scriptedUi().clear();
    window->showDataSetInfo("sizes/lzf");
    EXPECT_EQ(window->buildSelectedImage(), nullptr);
    const QStringList messages = scriptedUi().messages();
    ASSERT_EQ(messages.size(), 2);
    const QString start = QDir::toNativeSeparators(dataPath("hdf_inspector.h5")) +
                          " (data set sizes/lzf): the HDF5 library could not read it (";
    for (const QString& message : messages) {
        EXPECT_TRUE(message.startsWith(start)) << message.toStdString();
        EXPECT_GT(message.size(), start.size() + 3) << message.toStdString();
    }
    delete window;
}

// A volume that cannot be held is refused in one message naming the file,
// the data set, the volume's size and what can still be given.
TEST(HdfInspectorFiles, AVolumeBeyondTheMemorySaysWhatCouldNotBeHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("volume.h5");
    {
        HdfFileWriter writer(path);
        writer.dataSet("volume", {64, 64, 64}, H5T_NATIVE_FLOAT);
        writer.close();
    }
    THDFFileInspectorWindow* window = openHdfFileInspector(path);
    ASSERT_NE(window, nullptr);
    window->showDataSetInfo("volume");
    window->wholeDimensionBoxes[2]->setChecked(true);
    scriptedUi().clear();
    {
        const ScopedMemoryFigures scarce(qint64(64) << 10);
        EXPECT_EQ(window->buildSelectedImage(), nullptr);
    }
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{QDir::toNativeSeparators(path) +
                          " (data set volume): There is not enough memory for a volume of 64 x 64 x 64 voxels "
                          "(1.0 MB); 64.0 KB can still be given."});
    delete window;
}

} // namespace
