// Data groups of the HDF5 inspector: the records of their dimension vectors,
// the first slice of a data set as a pixel store, and the selector columns.

#include "ui/imagefiles/hdf_file_inspector_window.h"

#include "model/image/array2d.h"
#include "model/image/image.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

// Stands in unitCodes[0] of a new group record until its dimension vectors are looked up.
// readDimensionVectors overwrites it before it reads anything, so a group is looked up once even
// when its vectors fail to open.
constexpr int kUnitsNotRead = 9;

// Tests the end of the whole path, not the last name as such: "g/data", "g/Data" and "g/rawdata"
// all pass.
bool endsWithData(const std::string& path)
{
    return QString::fromStdString(path).endsWith(QLatin1String("data"), Qt::CaseInsensitive);
}

// The path up to its last "/" (without it), or the whole path.
std::string parentPathOf(const std::string& path)
{
    // "g/scan/data" gives "g/scan"; a path without a slash is returned unchanged, so it counts as
    // its own parent.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

} // namespace

bool THDFFileInspectorWindow::isParentPath(const std::string& name, const HdfObjectEntry* entry)
{
    return entry && parentPathOf(entry->path) == name;
}

// Finds the record whose path is the folder of the entry, or null. The records are held through
// unique_ptr, so the pointer stays valid while dataGroups grows; dataGroups keeps the ownership.
HdfDataGroup* THDFFileInspectorWindow::dataGroupOf(const HdfObjectEntry* entry)
{
    for (auto& group : dataGroups)
        if (isParentPath(group->path, entry))
            return group.get();
    return nullptr;
}

// The caller owns the array and deletes it, as readDimensionVectors does; a null result has to be
// tested for.
TArray2D* THDFFileInspectorWindow::readDataSetArray(const QString& path)
{
    return readHdfDataSetArray(fileIndex->file, path.toStdString(), columnMajor);
}

// Fills the steps, unit codes and names of the group from the data sets "dim1", "dim2" and so on
// that lie beside the entry. It needs entry->rank, which showDataSetInfo sets before it calls
// openInDataGroup.
void THDFFileInspectorWindow::readDimensionVectors(HdfObjectEntry* entry)
{
    HdfDataGroup* group = dataGroupOf(entry);
    if (!group || group->unitCodes.empty() || group->unitCodes[0] != kUnitsNotRead)
        return;
    std::fill(group->steps.begin(), group->steps.end(), 1.0f);
    // This also removes the kUnitsNotRead mark, so a second call returns at the test above.
    std::fill(group->unitCodes.begin(), group->unitCodes.end(), 0);

    // The name, the units and the step carry over from one dimension to the
    // next when a vector does not give its own.
    QString name, units;
    float step = 1.0f;
    const std::size_t slash = entry->path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : entry->path.substr(0, slash + 1);
    // The group's vectors were sized by the data set that created the record. Another data set of
    // the same group may have a higher rank, and the smaller of the two counts keeps the indexes
    // below inside them.
    const int dimensions = std::min(entry->rank, group->dimensionCount);
    for (int a = 0; a < dimensions; ++a) {
        // For "g/data" the folder is "g/", so a = 0 looks for "g/dim1".
        const std::string vectorPath = folder + "dim" + std::to_string(a + 1);
        HdfObjectEntry* vector = findEntry(vectorPath);
        if (!vector)
            continue;
        try {
            H5::DataSet set = fileIndex->file.openDataSet(vectorPath);
            if (!vector->attributeNames.empty()) {
                // The values are kept in the entry and shared with showDataSetInfo, which fills
                // the same list under the same flag; whichever comes first does the reading.
                if (!vector->attributesRead) {
                    for (const std::string& attributeName : vector->attributeNames) {
                        if (!set.attrExists(attributeName))
                            continue;
                        H5::Attribute attribute = set.openAttribute(attributeName);
                        vector->attributes.push_back(
                            {QString::fromStdString(attributeName), attributeValueText(attribute)});
                    }
                    vector->attributesRead = true;
                }
                for (const HdfAttributeValue& attribute : vector->attributes) {
                    if (attribute.name.contains(QLatin1String("name")))
                        name = attribute.value;
                    else if (attribute.name.contains(QLatin1String("units")))
                        units = attribute.value;
                }
            }
        } catch (const H5::Exception&) {
            H5::Exception::printErrorStack(stderr);
        }
        if (TArray2D* store = readDataSetArray(QString::fromStdString(vectorPath))) {
            // Complex values lie as pairs, so the next value starts two floats on. Only the first
            // two values count: 0.5 and 0.75 give a step of 0.25.
            const int stride = store->isComplex ? 2 : 1;
            // Fewer than two values give no spacing.
            step = store->count >= 2 ? store->data[stride] - store->data[0] : 1.0f;
            delete store;
        }
        // "[nm]" and "_nm" both become "nm" before the comparison. Units that match neither text
        // leave the code at 0.
        units.remove('_').remove('[').remove(']');
        group->steps[std::size_t(a)] = step;
        if (units.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0)
            group->unitCodes[std::size_t(a)] = kUnitAngstrom;
        else if (units.compare(QLatin1String("nm"), Qt::CaseInsensitive) == 0)
            group->unitCodes[std::size_t(a)] = kUnitNanometre;
        group->dimensionNames[std::size_t(a)] = name;
    }
}

// Prepares what setupDimensionSelectors shows afterwards: the number labels on the first call,
// then the group record, then the names and the join box taken from the dimension vectors.
void THDFFileInspectorWindow::openInDataGroup(HdfObjectEntry* entry)
{
    if (!dimLabelsCreated) {
        for (int i = 0; i < selectorCount; ++i) {
            const int x = 170 + 114 * i;
            wholeDimensionBoxes[std::size_t(i)]->setGeometry(x, 45, 100, 24);
            auto* label = new QLabel(QString::asprintf("Dim%d", i + 1), selectorPanel);
            label->setGeometry(x, 25, 32, 24);
            label->hide();
            label->setEnabled(false);
            dimNumberLabels[std::size_t(i)] = label;
        }
        dimLabelsCreated = true;
    }
    if (!endsWithData(entry->path))
        return;
    HdfDataGroup* group = dataGroupOf(entry);
    // The first data set of the folder that gets here fixes the group's dimension count. A rank of
    // 0 leaves the vectors empty, which is why unitCodes is tested for empty before its first
    // element is read.
    if (!group) {
        auto record = std::make_unique<HdfDataGroup>();
        record->path = parentPathOf(entry->path);
        record->dimensionCount = entry->rank;
        record->steps.assign(std::size_t(entry->rank), 1.0f);
        record->dimensionNames.assign(std::size_t(entry->rank), QString());
        record->unitCodes.assign(std::size_t(entry->rank), kUnitsNotRead);
        group = record.get();
        dataGroups.push_back(std::move(record));
    }
    if (group->unitCodes.empty() || group->unitCodes[0] != kUnitsNotRead)
        return;
    readDimensionVectors(entry);
    const int columns = std::min({entry->rank, group->dimensionCount, selectorCount});
    for (int j = 0; j < columns; ++j) {
        const QString& name = group->dimensionNames[std::size_t(j)];
        dimNameLabels[std::size_t(j)]->setText(name);
        QCheckBox* box = wholeDimensionBoxes[std::size_t(j)];
        if (name.compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0 &&
            box->text().compare(QLatin1String("join"), Qt::CaseInsensitive) != 0) {
            // The text "join" marks a box that is already set up, so its signal is connected once.
            // The box is checked before the connect, so joinComplexDataChanged does not run for
            // this change.
            box->setText(QStringLiteral("join"));
            box->setChecked(true);
            indexSpinBoxes[std::size_t(j)]->setEnabled(false);
            connect(box, &QCheckBox::stateChanged, this, &THDFFileInspectorWindow::joinComplexDataChanged);
        }
    }
}

void THDFFileInspectorWindow::setupDimensionSelectors()
{
    HdfObjectEntry* entry = currentDataSet;
    if (!entry)
        return;
    // Changes of the spin boxes made here refresh nothing.
    currentDataSet = nullptr;
    try {
        H5::DataSet set = fileIndex->file.openDataSet(entry->path);
        H5::DataSpace space = set.getSpace();
        const int rank = std::max(space.getSimpleExtentNdims(), 0);
        std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
        if (rank > 0)
            space.getSimpleExtentDims(dims.data());
        const bool inDataGroup = entry->parent && entry->parent->isDataGroup;
        const bool labels = dimLabelsCreated || inDataGroup;
        for (int i = 0; i < selectorCount; ++i) {
            const auto c = std::size_t(i);
            QSpinBox* spin = indexSpinBoxes[c];
            QCheckBox* box = wholeDimensionBoxes[c];
            if (i >= rank) {
                spin->setRange(-1, -1);
                spin->setEnabled(false);
                spin->hide();
                rangeLabels[c]->hide();
                box->hide();
                if (labels) {
                    if (dimNumberLabels[c])
                        dimNumberLabels[c]->hide();
                    dimNameLabels[c]->hide();
                }
                continue;
            }
            // A spin box holds an int, so larger extents are cut to INT_MAX.
            const int size = int(std::min<hsize_t>(dims[c], INT_MAX));
            rangeLabels[c]->setText(QString::asprintf("[%d-%d]", 1, size));
            // The first two dimensions span the shown slice: they are taken whole, their boxes
            // cannot be unchecked and their index is held at -1.
            if (i < 2) {
                spin->setRange(-1, -1);
                spin->setEnabled(false);
                box->setChecked(true);
                box->setEnabled(false);
            } else {
                // Indexes count from 1; an extent of 0 still gets the range 1 to 1. The index
                // remembered in the entry is then put back, so returning to a data set finds the
                // slice chosen before.
                spin->setRange(1, std::max(size, 1));
                spin->setEnabled(true);
                if (c < entry->currentIndex.size())
                    spin->setValue(entry->currentIndex[c]);
                box->setEnabled(true);
            }
            spin->show();
            rangeLabels[c]->setEnabled(true);
            rangeLabels[c]->show();
            box->show();
            if (labels) {
                if (dimNumberLabels[c]) {
                    dimNumberLabels[c]->show();
                    dimNumberLabels[c]->setEnabled(true);
                }
                dimNameLabels[c]->show();
                dimNameLabels[c]->setEnabled(true);
                // Comes after the general enabling above and overrides it: a checked join box
                // leaves no single index to choose.
                if (box->text().compare(QLatin1String("join"), Qt::CaseInsensitive) == 0)
                    spin->setEnabled(!box->isChecked());
            }
        }
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack(stderr);
    }
    selectorPanel->update();
    // Reached after a caught HDF5 failure too, so the selectors answer to the data set again.
    currentDataSet = entry;
}

// Needs a non-null entry. complexDimension receives the zero-based position of the dimension named
// "complex", the last one if several match, or -1; the result is true when the box of such a
// dimension is checked.
bool THDFFileInspectorWindow::joinState(const HdfObjectEntry* entry, int* complexDimension)
{
    *complexDimension = -1;
    if (!endsWithData(entry->path))
        return false;
    const HdfDataGroup* group = dataGroupOf(entry);
    if (!group)
        return false;
    bool join = false;
    const int dimensions = std::min(group->dimensionCount, selectorCount);
    for (int j = 0; j < dimensions; ++j) {
        if (group->dimensionNames[std::size_t(j)].compare(QLatin1String("complex"), Qt::CaseInsensitive) != 0)
            continue;
        *complexDimension = j;
        join = join || wholeDimensionBoxes[std::size_t(j)]->isChecked();
    }
    return join;
}
