#pragma once

// THDFFileInspectorWindow: browses one open HDF5 file. A tree of the file's
// groups, data sets, named data types and attributes; a text pane describing
// the object clicked last; a dock showing the current data set as an image
// (a 2-D slice) or as a table of values or strings; a row of dimension
// selectors choosing the slice of a data set of rank three or more; and
// buttons that turn what is shown into an image or an image volume of the
// workbench in an image window of its own.
//
// Every entry point catches the HDF5 library's exceptions: a read that fails
// is refused in a message naming the file, the data set and the library's
// reason, and the view stays as it was. The library reads the file on
// demand and reads a part the file has lost as zeros, so a file that changed
// since it was opened (shortened, emptied, grown or rewritten) is refused
// before every read and after it, naming both lengths.

#include "model/imagefiles/hdf_data_sets.h"
#include "model/imagefiles/hdf_file_probe.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

    // The allowances of the walk that lists a file before it opens (tests
    // lower them).
    static inline int probeTimeoutMs = kHdfProbeTimeoutMs;
    static inline qint64 probeMemoryBytes = kHdfProbeMemoryBytes;
    // What the walk of the file found (Readable for an open window).
    HdfProbeResult probeResult() const { return probe; }
    // Why a file the walk found readable did not open: it changed between
    // the walk and the opening; empty otherwise.
    QString openProblem;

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
    // Beside the buttons: why what is chosen cannot be taken as an image.
    QLabel* selectNote = nullptr;
    QString sourcePath; // the file as opened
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
    HdfProbeResult probe = HdfProbeResult::Unreadable;
    QHash<QString, QTreeWidgetItem*> itemsByPath;             // groups, data sets and unresolved links
    std::unordered_map<std::string, HdfObjectEntry*> entriesByPath;

private:
    void buildLayout();
    void buildIndex(const QString& path, const HdfTree& tree, const HdfFileStamp& before);
    void clickItem(QTreeWidgetItem* item);
    // The data-group steps of opening a data set.
    void openInDataGroup(HdfObjectEntry* entry);
    // Shows the image view or the table in the dock.
    void showInDock(QWidget* widget);
    void enableSelectButtons(bool on);
    // Greys the buttons and says why beside them.
    void refuseSelection(const QString& why);
    // True (and said: a message naming the file and both lengths, the note
    // beside the greyed buttons, no slice in view) when the file changed
    // since it was opened.
    bool refuseChangedFile();
    // A read of the data set the library reports as failed: the message
    // names the file, the data set and the library's reason (or the change
    // of the file, when that is the cause).
    void refuseFailedRead(const HdfObjectEntry* entry, const H5::Exception& failure);
    // The message of what cannot be taken from the data set, and why.
    void refuseDataSet(const HdfObjectEntry* entry, const QString& why);
    // The words of a data set whose attributes were not read.
    QString unreadAttributesText(const HdfObjectEntry& entry) const;
    // Join: the data set's record has a ticked dimension named "complex";
    // its index in *complexDimension.
    bool joinState(const HdfObjectEntry* entry, int* complexDimension);
};

// Opens the inspector on a file when it is an HDF5 file that opens; else
// says why in an "Unable to open file" box and gives null.
THDFFileInspectorWindow* openHdfFileInspector(const QString& path);
