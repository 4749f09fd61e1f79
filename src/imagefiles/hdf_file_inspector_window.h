#pragma once

// THDFFileInspectorWindow: browses one open HDF5 file. A tree of the file's
// groups, data sets, named data types and attributes; a text pane describing
// the object clicked last; a dock showing the current data set as an image
// (a 2-D slice) or as a table of values or strings; a row of dimension
// selectors choosing the slice of a data set of rank three or more; and
// buttons that turn what is shown into an image or an image volume of the
// workbench in an image window of its own.
//
// Data groups are groups whose data set (named ending in "data") comes with
// one dimension vector per dimension (dim1, dim2, ...); their names, steps
// and units label the selectors and calibrate what is taken away.
//
// Every entry point catches the HDF5 library's exceptions: the error stack
// goes to the standard error stream and the view stays as it was.

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <H5Cpp.h>

class QCheckBox;
class QDockWidget;
class QLabel;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TArray2D;
class TImage;
class TImageWidget;

// The kind of a tree item (its QTreeWidgetItem type) and of an object entry.
enum HdfItemKind : int {
    kHdfGroup = 0,
    kHdfDataSet = 1,
    kHdfDataType = 2,
    kHdfAttribute = 3,
    kHdfUnresolved = 4, // a link whose target does not open (a missing external file, a dangling soft link)
};

struct HdfAttributeValue {
    QString name;
    QString value;
};

// One group or data set of the file.
struct HdfObjectEntry {
    std::string path;                      // compared byte for byte with a tree item's path
    HdfObjectEntry* parent = nullptr;      // the group holding it; null at the top
    int kind = kHdfGroup;
    std::vector<std::string> attributeNames; // in file order
    bool isDataGroup = false;              // groups: holds a data set with its dimension vectors
    int rank = 0;                          // data sets: set at every opening
    std::vector<int> currentIndex;         // 1-based slice index per dimension; empty until first opened
    std::vector<HdfAttributeValue> attributes; // one per name once read
    bool attributesRead = false;
};

// The open file and its objects in name order.
struct HdfFileIndex {
    H5::H5File file;
    std::vector<std::unique_ptr<HdfObjectEntry>> objects;
};

// What a data group's dimension vectors say, one record per group.
struct HdfDataGroup {
    std::string path;               // the group's path (the data set's path up to its last "/")
    int dimensionCount = 0;         // rank of the data set when the record was made
    std::vector<float> steps;       // per dimension, 1.0 at first
    std::vector<QString> dimensionNames;
    std::vector<int> unitCodes;     // 0 pixels, 1 "A", 2 "nm"; 9 in the first: not read yet
};

// What an attribute or data set element is.
struct HdfElementFacts {
    H5T_class_t typeClass = H5T_NO_CLASS;
    std::size_t size = 0;
    H5T_sign_t sign = H5T_SGN_ERROR; // integers only
    bool variableString = false;     // strings only
};
HdfElementFacts hdfElementFacts(const H5::DataType& type);

// What the view says of a link that does not resolve: its path, where it
// points and why it cannot be followed (for an external link, whether the
// linked file is missing).
QString unresolvedLinkText(const H5::H5File& file, const std::string& path);

// The type table of data set elements: how they are read and which
// PixelType they are handed on as. False for what is not read as pixels.
bool hdfPixelType(H5T_class_t typeClass, std::size_t size, H5T_sign_t sign, H5::PredType& memoryType,
                  int& pixelType);

class THDFFileInspectorWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kSelectorCount = 8;

    // Opens the file read-only and lists its objects; isOpen() tells whether
    // that worked. The window deletes itself when closed.
    explicit THDFFileInspectorWindow(const QString& path, QWidget* parent = nullptr);
    ~THDFFileInspectorWindow() override;

    bool isOpen() const { return fileIndex != nullptr; }

    // --- descriptions (the text pane) ------------------------------------------
    void showGroupInfo(const QString& path);
    void showDataSetInfo(const QString& path);
    void showAttributeInfo(const QString& name, const QString& objectPath);
    // Appends the attribute's dump to the text; its value when it is a
    // string, else an empty text.
    QString appendAttributeDump(H5::Attribute& attribute, QString& text);
    // The attribute's value as a short text.
    QString attributeValueText(H5::Attribute& attribute);

    // --- data groups and selectors -----------------------------------------------
    TArray2D* readDataSetArray(const QString& path);
    void readDimensionVectors(HdfObjectEntry* entry);
    void setupDimensionSelectors();
    static bool isParentPath(const std::string& name, const HdfObjectEntry* entry);
    HdfDataGroup* dataGroupOf(const HdfObjectEntry* entry);

    // --- slices -----------------------------------------------------------------
    void refreshDataSetView();
    // Fills the table from the image and deletes the image.
    void showValueTable(TImage* image);
    // A copy of the shown slice, or the section image of a new volume over
    // the ticked dimensions; null when there is nothing to take.
    TImage* buildSelectedImage();

    // The path of a tree item: its ancestors' texts, each followed by "/",
    // then its own text.
    static QString itemPath(const QTreeWidgetItem* item);
    // The entry with the path, or null.
    HdfObjectEntry* findEntry(const std::string& path);
    // The tree item of a path (for tests and the entry point), or null.
    QTreeWidgetItem* itemOfPath(const QString& path) const;

private slots:
    void itemClicked(const QModelIndex& index);
    void dataSelectorChanged(int value);
    void joinComplexDataChanged(int state);
    void selectImage();
    void selectImageAndDismiss();
    void Dismiss();

public:
    QDockWidget* dataDock = nullptr;
    QTreeWidget* objectTree = nullptr;
    QTableWidget* valueTable = nullptr;
    TImageWidget* imageView = nullptr;
    QWidget* selectorPanel = nullptr;
    QTextEdit* infoText = nullptr;
    std::vector<QSpinBox*> indexSpinBoxes;
    std::vector<QLabel*> rangeLabels;
    std::vector<QLabel*> dimNumberLabels; // null until the first data group is opened
    std::vector<QLabel*> dimNameLabels;
    std::vector<QCheckBox*> wholeDimensionBoxes;
    QPushButton* selectButtons[2] = {nullptr, nullptr};
    int selectorCount = kSelectorCount;
    std::unique_ptr<HdfFileIndex> fileIndex;
    bool attributesInTree = true;
    bool dimLabelsCreated = false;
    bool columnMajor = false;
    HdfObjectEntry* currentDataSet = nullptr;
    // The data set whose slice imageView shows: a data set that cannot be
    // shown leaves the earlier one's slice in view, never to be taken away
    // as its own.
    const HdfObjectEntry* shownDataSet = nullptr;
    QTreeWidgetItem* lastItem = nullptr;
    std::vector<std::unique_ptr<HdfDataGroup>> dataGroups;

private:
    void buildLayout();
    void buildIndex(const QString& path);
    void clickItem(QTreeWidgetItem* item);
    // The data-group steps of opening a data set.
    void openInDataGroup(HdfObjectEntry* entry);
    // Shows the image view or the table in the dock.
    void showInDock(QWidget* widget);
    void enableSelectButtons(bool on);
    // Join: the data set's record has a ticked dimension named "complex";
    // its index in *complexDimension.
    bool joinState(const HdfObjectEntry* entry, int* complexDimension);
};

// Opens the inspector on a file when it is an HDF5 file that opens; else
// says why in an "Unable to open file" box and gives null.
THDFFileInspectorWindow* openHdfFileInspector(const QString& path);

// True when the suffix names an HDF5 file the inspector takes ("h5", "hdf",
// "hdf5", "emd", case ignored).
bool isHdfSuffix(const QString& suffix);
