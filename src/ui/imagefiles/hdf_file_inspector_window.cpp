/*
 * Shows the objects of an HDF5 file as a tree, describes the clicked one as text and hands a
 * chosen slice on as an image. openHdfFileInspector turns away unsuitable files and creates the
 * window, whose constructor has the links listed by a child process before the library opens the
 * file. A click runs through clickItem to one of the describing methods, which first check that
 * the file has not changed. A clicked data set becomes currentDataSet, on which the selectors
 * work; while that is null their slots do nothing. Failed reads and changed files switch the
 * select buttons off and leave a reason beside them.
 */
#include "ui/imagefiles/hdf_file_inspector_window.h"
#include "ui/frame/window_placement.h"

#include "core/log.h"
#include "core/numeric.h"
#include "ui/frame/log_window.h"
#include "model/image/image.h"
#include "ui/image/image_widget.h"
#include "model/imagefiles/hdf_file_probe.h"
#include "model/imagefiles/reader_messages.h"
#include "core/user_files.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace {

void printHdfErrors()
{
    H5::Exception::printErrorStack(stderr);
}

// An attribute of the object, or null when it does not open.
std::unique_ptr<H5::Attribute> openAttribute(H5::H5Object& object, const std::string& name)
{
    // A missing name and a failed open both end as null, so one damaged attribute costs its own
    // lines and the caller goes on with the next.
    try {
        if (object.attrExists(name))
            return std::make_unique<H5::Attribute>(object.openAttribute(name));
    } catch (const H5::Exception&) {
    }
    return nullptr;
}

// The integer memory type of a size and sign; false for others.
bool integerMemoryType(std::size_t size, H5T_sign_t sign, H5::PredType& out)
{
    // The chosen native type has the byte size of the stored one, which lets attributeValues size
    // its buffer from the stored size. The library converts the byte order while reading. out is
    // written only when the result is true.
    const bool isSigned = sign == H5T_SGN_2;
    if (sign != H5T_SGN_2 && sign != H5T_SGN_NONE)
        return false;
    switch (size) {
    case 1: out = isSigned ? H5::PredType::NATIVE_SCHAR : H5::PredType::NATIVE_UCHAR; return true;
    case 2: out = isSigned ? H5::PredType::NATIVE_SHORT : H5::PredType::NATIVE_USHORT; return true;
    case 4: out = isSigned ? H5::PredType::NATIVE_INT : H5::PredType::NATIVE_UINT; return true;
    case 8: out = isSigned ? H5::PredType::NATIVE_LLONG : H5::PredType::NATIVE_ULLONG; return true;
    default: return false;
    }
}

// The values of an attribute as texts of the dump's formats; false when
// they could not be read. oneCharacter: a signed byte as its character.
bool attributeValues(H5::Attribute& a, const HdfElementFacts& f, hsize_t n, bool oneCharacter, std::vector<QString>& out)
{
    // n has to be the element count of the whole attribute, because a read fills all of it at
    // once. An HDF5 exception from a read passes to the caller.
    out.clear();
    if (f.typeClass == H5T_INTEGER) {
        H5::PredType memory = H5::PredType::NATIVE_INT;
        if (!integerMemoryType(f.size, f.sign, memory))
            return false;
        // Three 2-byte values need 6 bytes; value i starts at i * f.size.
        std::vector<unsigned char> raw(std::size_t(n) * f.size);
        a.read(memory, raw.data());
        const bool isSigned = f.sign == H5T_SGN_2;
        for (hsize_t i = 0; i < n; ++i) {
            const unsigned char* p = raw.data() + i * f.size;
            long long s = 0;
            unsigned long long u = 0;
            // Both readings of the same bytes are taken and the sign picks one below: the byte
            // 0xFF is -1 signed and 255 unsigned. memcpy avoids reading a wider integer through a
            // byte pointer.
            switch (f.size) {
            case 1: s = *reinterpret_cast<const signed char*>(p); u = *p; break;
            case 2: { std::int16_t v; std::uint16_t w; std::memcpy(&v, p, 2); std::memcpy(&w, p, 2); s = v; u = w; break; }
            case 4: { std::int32_t v; std::uint32_t w; std::memcpy(&v, p, 4); std::memcpy(&w, p, 4); s = v; u = w; break; }
            default: { std::int64_t v; std::uint64_t w; std::memcpy(&v, p, 8); std::memcpy(&w, p, 8); s = v; u = w; break; }
            }
            // With oneCharacter a signed byte of 65 comes out as "A"; an unsigned one stays the
            // number 65.
            if (oneCharacter && isSigned && f.size == 1)
                out.push_back(QString::asprintf("%c", int(s)));
            else
                out.push_back(isSigned ? QString::asprintf("%lld", s) : QString::asprintf("%llu", u));
        }
        return true;
    }
    if (f.typeClass == H5T_FLOAT) {
        // Each value with the digits it has: a defocus of 6.7615e-06 must not
        // show as 0.000007. Single precision keeps its own shortest text.
        if (f.size == 8) {
            std::vector<double> v(static_cast<std::size_t>(n));
            a.read(H5::PredType::NATIVE_DOUBLE, v.data());
            for (double x : v)
                out.push_back(QString::fromStdString(shortestNumberText(x)));
        } else {
            // Every size other than 8 is read as float, with the library converting the stored
            // format.
            std::vector<float> v(static_cast<std::size_t>(n));
            a.read(H5::PredType::NATIVE_FLOAT, v.data());
            for (float x : v)
                out.push_back(QString::fromStdString(shortestNumberText(x)));
        }
        return true;
    }
    if (f.typeClass == H5T_STRING) {
        if (f.variableString) {
            // The file's own string type: its character set converts to nothing else.
            H5::StrType type = a.getStrType();
            // The library allocates each string and puts its pointer here. A string that was not
            // written may come back null and becomes an empty text.
            std::vector<char*> values(static_cast<std::size_t>(n), nullptr);
            a.read(type, values.data());
            for (char* s : values)
                out.push_back(QString::fromUtf8(s ? s : ""));
            H5::DataSpace space = a.getSpace();
            // Frees the strings the library allocated, after their texts have been copied into
            // out. It needs the memory type of the read and the attribute's space to find every
            // pointer; the vector itself frees only the pointers.
            H5Dvlen_reclaim(type.getId(), space.getId(), H5P_DEFAULT, values.data());
            return true;
        }
        // Fixed-size strings: each of its size, cut at its first NUL.
        std::vector<char> raw(std::size_t(n) * f.size + 1, '\0');
        a.read(a.getStrType(), raw.data());
        for (hsize_t i = 0; i < n; ++i) {
            // A string that fills its size has no NUL of its own: with size 4, "ABCD" runs
            // straight into the next element, so the length is bounded by f.size.
            const char* s = raw.data() + i * f.size;
            out.push_back(QString::fromUtf8(s, int(qstrnlen(s, uint(f.size)))));
        }
        return true;
    }
    return false;
}

// The rank of a data space; its sizes into dims.
int extentOf(const H5::DataSpace& space, std::vector<hsize_t>& dims)
{
    // A scalar space has rank 0. dims is then empty, so callers must test the rank before they
    // look at dims[0].
    const int rank = std::max(space.getSimpleExtentNdims(), 0);
    dims.assign(std::size_t(rank), 0);
    if (rank > 0)
        space.getSimpleExtentDims(dims.data());
    return rank;
}

// showDataSetInfo puts the dimension line directly behind this text, as in "16 bit Integers:
// dimension: 512 x 512", so most texts end with a colon and none with a line break.
QString typeText(const HdfElementFacts& f)
{
    switch (f.typeClass) {
    case H5T_INTEGER:
        switch (f.size) {
        case 1: return "    8 bit Integers: ";
        case 2: return "    16 bit Integers: ";
        case 4: return "    32 bit Integers: ";
        case 8: return "    64 bit Integers: ";
        default: return {};
        }
    case H5T_FLOAT: return f.size == 8 ? "    64 bit Floating point numbers: " : "    32 bit Floating point numbers: ";
    case H5T_STRING: return "    Strings: ";
    case H5T_BITFIELD: return "    Bit Fields: ";
    case H5T_OPAQUE: return "    OPAQUE type: ";
    case H5T_COMPOUND: return "    COMPOUND type: ";
    case H5T_REFERENCE: return "    Data References: ";
    case H5T_ENUM: return "    Enums: ";
    case H5T_VLEN: return "    Vectors ";
    case H5T_ARRAY: return "    Arrays: ";
    default: return "    Unknown type ";
    }
}

// Gives the class alone, without a size, for the member list of a compound data set.
const char* memberClassText(H5T_class_t c)
{
    switch (c) {
    case H5T_INTEGER: return "Integer";
    case H5T_FLOAT: return "Float";
    case H5T_STRING: return "String";
    case H5T_BITFIELD: return "Bitfield";
    case H5T_OPAQUE: return "Opaque";
    case H5T_COMPOUND: return "Compound";
    case H5T_REFERENCE: return "Reference";
    case H5T_ENUM: return "Enum";
    case H5T_VLEN: return "Vector";
    case H5T_ARRAY: return "Array";
    default: return "";
    }
}

} // namespace

// --- construction ----------------------------------------------------------------------------

THDFFileInspectorWindow::THDFFileInspectorWindow(const QString& path, QWidget* parent) : QMainWindow(parent)
{
    keepHdfErrors();
    // Closing the window deletes it, so code that holds its pointer must not use it after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QFileInfo(path).fileName());
    sourcePath = path;
    buildLayout();
    // The links are listed by a child process that walks the whole file; the
    // library opens the file here only once that walk has come through, and
    // only the file the walk saw: it is stamped before the walk.
    const HdfFileStamp before = hdfFileStamp(path);
    HdfTree tree;
    // The walk is bounded in time and memory. Its result is kept in probe, because
    // openHdfFileInspector words the refusal from it after the constructor has returned.
    probe = probeHdfFileTree(path, tree, probeTimeoutMs, probeMemoryBytes);
    // fileIndex stays null from here on: findEntry then returns null and the describing methods
    // clear the text and return.
    if (probe != HdfProbeResult::Readable)
        return;
    try {
        buildIndex(path, tree, before);
        // Catches a change that happened between the stamp and the opening. The tree and the open
        // file would then describe different contents, so the index is dropped and the reason kept
        // in openProblem.
        if (const QString change = fileIndex->changeText(); !change.isEmpty()) {
            openProblem = change;
            fileIndex.reset();
        }
    } catch (const H5::Exception&) {
        printHdfErrors();
        fileIndex.reset();
        // The walk came through but this process failed to open the file; without this the probe
        // result would still say Readable.
        probe = HdfProbeResult::Unreadable;
    }
}

THDFFileInspectorWindow::~THDFFileInspectorWindow()
{
    // Should a selector still signal during the teardown, dataSelectorChanged and
    // joinComplexDataChanged return at once.
    currentDataSet = nullptr;
}

// Creates all widgets before the file is read, since buildIndex hangs its items under objectTree.
// Parents own the widgets, so nothing here is deleted by hand.
void THDFFileInspectorWindow::buildLayout()
{
    applyPlacement(this, placeNewWindow(this, QSize(1400, 900)));
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    objectTree = new QTreeWidget(splitter);
    objectTree->setHeaderLabel(QStringLiteral("Objects"));
    connect(objectTree, &QTreeWidget::clicked, this, &THDFFileInspectorWindow::itemClicked);

    auto* right = new QWidget(splitter);
    auto* column = new QVBoxLayout(right);
    infoText = new QTextEdit(right);
    infoText->setReadOnly(true);
    infoText->setLineWrapMode(QTextEdit::NoWrap);
    column->addWidget(infoText, 1);

    selectorPanel = new QWidget();
    // 170 pixels for the row names and 114 for each column: eight columns make 170 + 912 = 1082.
    // The columns below use the same numbers for their x, as do the labels made by
    // openInDataGroup.
    const int panelWidth = 170 + 114 * selectorCount;
    selectorPanel->setMinimumSize(panelWidth, 124);
    selectorPanel->resize(panelWidth, 124);
    const char* rowNames[] = {"Dimension", "Whole / join", "Range", "Index"};
    const int rowY[] = {25, 45, 72, 94};
    for (int r = 0; r < 4; ++r) {
        auto* label = new QLabel(QString::fromLatin1(rowNames[r]), selectorPanel);
        label->setGeometry(10, rowY[r], 150, 22);
    }
    indexSpinBoxes.resize(selectorCount);
    rangeLabels.resize(selectorCount);
    // These stay null until openInDataGroup creates the labels for the first data set of a data
    // group, so users of the list test each pointer.
    dimNumberLabels.assign(selectorCount, nullptr);
    dimNameLabels.resize(selectorCount);
    wholeDimensionBoxes.resize(selectorCount);
    for (int i = 0; i < selectorCount; ++i) {
        const int x = 170 + 114 * i;
        dimNameLabels[i] = new QLabel(selectorPanel);
        dimNameLabels[i]->setGeometry(x + 36, 25, 76, 22);
        wholeDimensionBoxes[i] = new QCheckBox(QStringLiteral("whole"), selectorPanel);
        wholeDimensionBoxes[i]->setGeometry(x, 45, 100, 24);
        rangeLabels[i] = new QLabel(selectorPanel);
        rangeLabels[i]->setGeometry(x, 72, 100, 22);
        indexSpinBoxes[i] = new QSpinBox(selectorPanel);
        indexSpinBoxes[i]->setGeometry(x, 94, 100, 24);
        // A range of -1 to -1 forces the value -1, which means that no index is chosen. It is set
        // before the connect below, so it calls no slot.
        indexSpinBoxes[i]->setRange(-1, -1);
        indexSpinBoxes[i]->setEnabled(false);
        connect(indexSpinBoxes[i], &QSpinBox::valueChanged, this, &THDFFileInspectorWindow::dataSelectorChanged);
    }
    // Eight selector columns are wider than the pane: they scroll.
    auto* selectorScroll = new QScrollArea(right);
    // The panel was created without a parent; the scroll area takes ownership of it here.
    selectorScroll->setWidget(selectorPanel);
    selectorScroll->setFrameShape(QFrame::NoFrame);
    // 124 + 20 = 144 pixels: the extra height leaves room for the horizontal scroll bar below the
    // panel.
    selectorScroll->setFixedHeight(selectorPanel->minimumHeight() + 20);
    selectorScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(selectorScroll);

    auto* buttons = new QHBoxLayout();
    selectButtons[0] = new QPushButton(QStringLiteral("Select Image"), right);
    selectButtons[1] = new QPushButton(QStringLiteral("Select Image and Dismiss"), right);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), right);
    connect(selectButtons[0], &QPushButton::clicked, this, &THDFFileInspectorWindow::selectImage);
    connect(selectButtons[1], &QPushButton::clicked, this, &THDFFileInspectorWindow::selectImageAndDismiss);
    connect(dismiss, &QPushButton::clicked, this, &THDFFileInspectorWindow::Dismiss);
    selectNote = new QLabel(right);
    selectNote->setWordWrap(true);
    buttons->addWidget(selectNote, 1);
    buttons->addWidget(selectButtons[0]);
    buttons->addWidget(selectButtons[1]);
    buttons->addWidget(dismiss);
    column->addLayout(buttons);
    // Nothing is shown yet, so there is nothing to take.
    enableSelectButtons(false);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 1080});
    setCentralWidget(splitter);

    dataDock = new QDockWidget(QStringLiteral("Data"), this);
    dataDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    imageView = new TImageWidget(dataDock);
    imageView->setMinimumSize(256, 256);
    // The hook captures nothing, so the window reaches it through this pointer, which the hook
    // casts back to the window type.
    imageView->doubleClickData = this;
    imageView->doubleClickHook = [](void* window, TImageWidget*) {
        static_cast<THDFFileInspectorWindow*>(window)->selectImage();
        return true;
    };
    valueTable = new QTableWidget(dataDock); // the dock owns both, whichever it shows
    valueTable->hide();
    dataDock->setWidget(imageView);
    imageView->show();
    addDockWidget(Qt::BottomDockWidgetArea, dataDock);

    // File > Close and Ctrl+W close it, as they close every window.
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    QAction* closing = file->addAction(QStringLiteral("Close"), this, &THDFFileInspectorWindow::Dismiss);
    closing->setObjectName(QStringLiteral("actionClose"));
    closing->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
}

// Turns the listed nodes into tree items and entries, linked by path. The new index becomes
// fileIndex at the very end, so an exception from open leaves fileIndex as it was.
void THDFFileInspectorWindow::buildIndex(const QString& path, const HdfTree& tree, const HdfFileStamp& before)
{
    auto index = std::make_unique<HdfFileIndex>();
    // Opens the file before the maps are cleared. The stamp taken before the walk goes with it, so
    // later change tests compare against the file the walk saw.
    index->open(path, before);
    itemsByPath.clear();
    entriesByPath.clear();
    std::vector<QTreeWidgetItem*> items(tree.nodes.size(), nullptr);
    std::vector<HdfObjectEntry*> entries(tree.nodes.size(), nullptr);
    std::vector<std::string> paths(tree.nodes.size());
    QStringList unlisted, unread;
    // A node has to come after its parent in the list, because its path, item and entry are built
    // from those of the parent.
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const HdfTreeNode& node = tree.nodes[i];
        // For a top node the negative parent becomes a huge index here; the uses below test
        // node.parent before they take it.
        const auto parent = std::size_t(node.parent);
        // A top node named "f" with a child "g" gives the paths "f" and "f/g". itemPath builds the
        // same texts from the tree, which is how a click finds its entry.
        paths[i] = node.parent < 0 ? node.name : paths[parent] + "/" + node.name;
        const QString text = node.kind == kHdfDataType ? QStringLiteral("Type:") + QString::fromStdString(node.name)
                                                       : QString::fromStdString(node.name);
        QTreeWidgetItem* item = node.parent < 0 ? new QTreeWidgetItem(objectTree, QStringList(text), node.kind)
                                                : new QTreeWidgetItem(items[parent], QStringList(text), node.kind);
        items[i] = item;
        // A named type gets an item but no entry; clickItem describes it from the tree alone.
        if (node.kind == kHdfDataType)
            continue;
        // Attributes come before the members, as the walk lists them.
        if (attributesInTree)
            for (const std::string& a : node.attributeNames)
                new QTreeWidgetItem(item, QStringList(QString::fromStdString(a)), kHdfAttribute);
        // The key is the path without regard to the attribute items, which are not entered here
        // and are reached through their parent.
        itemsByPath.insert(QString::fromStdString(paths[i]), item);
        auto entry = std::make_unique<HdfObjectEntry>();
        entry->path = paths[i];
        entry->parent = node.parent < 0 ? nullptr : entries[parent];
        entry->kind = node.kind;
        entry->attributeNames = node.attributeNames;
        entry->isDataGroup = node.isDataGroup;
        entry->membersNotListed = node.membersNotListed;
        entry->unresolvedText = node.unresolvedText;
        entry->unreadAttributeBytes = node.unreadAttributeBytes;
        if (node.unreadAttributeBytes > 0)
            unread << QString::fromStdString(paths[i]);
        if (node.membersNotListed)
            unlisted << QString::fromStdString(paths[i]);
        // These raw pointers remain good after the move below, because the entry stays where it is
        // on the heap. index->objects owns it.
        entries[i] = entry.get();
        entriesByPath.emplace(entry->path, entry.get());
        index->objects.push_back(std::move(entry));
    }
    // One message for the whole file, with the count and the first path, instead of one for every
    // group.
    if (!unlisted.isEmpty())
        logText(QStringLiteral("The HDF5 file %1 nests its groups deeper than %2 levels; Quarvex lists the first %2 "
                               "levels, so the members of %3 group(s) are not shown (the first: %4).\n")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(kHdfMaxListedDepth)
                    .arg(unlisted.size())
                    .arg(unlisted.first())
                    .toUtf8()
                    .constData());
    if (!unread.isEmpty())
        logText(QStringLiteral("The HDF5 file %1: the attributes of %2 object(s) take more of the file than the %3 "
                               "Quarvex reads of one object's attributes; they are not listed, the objects are (the "
                               "first: %4).\n")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(unread.size())
                    .arg(fileSizeText(hdfAttributeBytesLimit(probeMemoryBytes)))
                    .arg(unread.first())
                    .toUtf8()
                    .constData());
    fileIndex = std::move(index);
}

// Empty when nothing was left out, so the callers append it without a test of their own.
QString THDFFileInspectorWindow::unreadAttributesText(const HdfObjectEntry& entry) const
{
    if (entry.unreadAttributeBytes <= 0)
        return QString();
    return QStringLiteral("    Its attributes are not read: they take %1 of the file, more than the %2 Quarvex reads "
                          "of one object's attributes.\n")
        .arg(fileSizeText(entry.unreadAttributeBytes), fileSizeText(hdfAttributeBytesLimit(probeMemoryBytes)));
}

// --- paths and entries -------------------------------------------------------------------

QString THDFFileInspectorWindow::itemPath(const QTreeWidgetItem* item)
{
    // Walks from the item to the top and puts each name in front. For groups and data sets this
    // equals the entry's path; a type item would carry its "Type:" prefix along, so clickItem
    // builds that path itself.
    QString path = item->text(0);
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        path = p->text(0) + "/" + path;
    return path;
}

HdfObjectEntry* THDFFileInspectorWindow::findEntry(const std::string& path)
{
    // There are no entries to look up before the index is in place or after it was dropped.
    if (!fileIndex)
        return nullptr;
    const auto found = entriesByPath.find(path);
    return found == entriesByPath.end() ? nullptr : found->second;
}

QTreeWidgetItem* THDFFileInspectorWindow::itemOfPath(const QString& path) const
{
    return itemsByPath.value(path, nullptr);
}

// --- tree clicks ------------------------------------------------------------------------------

void THDFFileInspectorWindow::itemClicked(const QModelIndex&)
{
    clickItem(objectTree->currentItem());
}

void THDFFileInspectorWindow::clickItem(QTreeWidgetItem* item)
{
    // A second click on the same item reads nothing again and leaves the chosen slice alone.
    if (!item || item == lastItem)
        return;
    lastItem = item;
    // The item's type is the node kind that buildIndex gave it.
    switch (item->type()) {
    case kHdfGroup: showGroupInfo(itemPath(item)); break;
    case kHdfDataSet: showDataSetInfo(itemPath(item)); break;
    case kHdfDataType: {
        QString text = item->text(0);
        text.remove(QStringLiteral("Type:"));
        QString path = text;
        for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            path = p->text(0) + "/" + path;
        infoText->setPlainText(QStringLiteral("Type:") + path + "\n");
        break;
    }
    case kHdfAttribute:
        // The path needed is that of the object which carries the attribute, one level up in the
        // tree.
        if (item->parent())
            showAttributeInfo(item->text(0), itemPath(item->parent()));
        break;
    case kHdfUnresolved:
        // Said by the walk: a damaged link is never read here.
        if (const HdfObjectEntry* entry = findEntry(itemPath(item).toStdString()))
            infoText->setPlainText(entry->unresolvedText);
        break;
    default: break;
    }
}

// --- descriptions ------------------------------------------------------------------------------

void THDFFileInspectorWindow::showGroupInfo(const QString& path)
{
    if (!fileIndex || refuseChangedFile()) {
        infoText->clear();
        return;
    }
    try {
        const std::string p = path.toStdString();
        H5::Group group = fileIndex->file.openGroup(p);
        HdfObjectEntry* entry = findEntry(p);
        if (!entry) {
            infoText->clear();
            return;
        }
        const QTreeWidgetItem* item = itemOfPath(path);
        // With attributesInTree the attributes are children of the item as well: 7 children with 3
        // attributes leave a group size of 4.
        int size = item ? item->childCount() : 0;
        if (attributesInTree)
            size -= int(entry->attributeNames.size());
        QString text = QString("Group: %1\n").arg(path);
        text += QString::asprintf("    Group size = %d\n", size);
        // Attributes left unread have no count to give.
        text += entry->unreadAttributeBytes > 0
                    ? QStringLiteral("    Number of attributes = not read\n")
                    : QString::asprintf("    Number of attributes = %d\n", int(entry->attributeNames.size()));
        for (const std::string& name : entry->attributeNames) {
            if (auto attribute = openAttribute(group, name))
                appendAttributeDump(*attribute, text);
        }
        text += unreadAttributesText(*entry);
        if (entry->membersNotListed)
            text += QStringLiteral("    Its members are not listed: Quarvex lists groups %1 levels deep.\n")
                        .arg(kHdfMaxListedDepth);
        infoText->setPlainText(text);
    } catch (const H5::Exception&) {
        printHdfErrors();
        infoText->clear();
    }
}

void THDFFileInspectorWindow::showAttributeInfo(const QString& name, const QString& objectPath)
{
    if (!fileIndex || refuseChangedFile()) {
        infoText->clear();
        return;
    }
    try {
        HdfObjectEntry* entry = findEntry(objectPath.toStdString());
        QString text;
        if (entry) {
            const std::string wanted = name.toStdString();
            // The name is looked up among those the walk listed, so a name it did not list opens
            // nothing and leaves the text empty.
            for (const std::string& n : entry->attributeNames) {
                if (n != wanted)
                    continue;
                text += QString("Attribute : %1\n").arg(name);
                // Groups and data sets are opened by different calls, although both then serve
                // openAttribute as an H5Object.
                if (entry->kind == kHdfGroup) {
                    H5::Group group = fileIndex->file.openGroup(entry->path);
                    if (auto attribute = openAttribute(group, n))
                        appendAttributeDump(*attribute, text);
                } else if (entry->kind == kHdfDataSet) {
                    H5::DataSet set = fileIndex->file.openDataSet(entry->path);
                    if (auto attribute = openAttribute(set, n))
                        appendAttributeDump(*attribute, text);
                }
                break;
            }
        }
        infoText->setPlainText(text);
    } catch (const H5::Exception&) {
        printHdfErrors();
        infoText->clear();
    }
}

// Appends a readable line or block for the attribute to text. The result is the value of a single
// string; for numbers, lists and higher ranks it is empty. showDataSetInfo keeps it as the
// attribute's value.
QString THDFFileInspectorWindow::appendAttributeDump(H5::Attribute& a, QString& text)
{
    QString stringValue;
    try {
        const HdfElementFacts f = hdfElementFacts(a.getDataType());
        std::vector<hsize_t> dims;
        const int rank = extentOf(a.getSpace(), dims);
        text += QString("\t%1 = ").arg(QString::fromStdString(a.getName()));
        const bool number = f.typeClass == H5T_INTEGER || f.typeClass == H5T_FLOAT;
        std::vector<QString> values;
        // The rank is tested first, because dims is empty for a scalar and dims[0] must not be
        // read then.
        if (rank == 0 || (rank == 1 && dims[0] == 1)) {
            // One value (a numeric scalar shows as a one-element attribute does).
            if (f.typeClass == H5T_STRING) {
                if (attributeValues(a, f, 1, false, values)) {
                    stringValue = values[0];
                    text += stringValue + "\n";
                }
            } else if (number) {
                // A lone signed byte is shown as its character here, while in a list, read with
                // false below, it is shown as a number.
                if (attributeValues(a, f, 1, true, values))
                    text += values[0] + "\n";
            } else if (rank == 1) {
                text += "\t\tData set has UNKNOWN type \n";
            }
        } else if (rank == 1) {
            if (number || f.typeClass == H5T_STRING) {
                // Each value is followed by two blanks, so 1, 2 and 3 give "1  2  3  ".
                if (attributeValues(a, f, dims[0], false, values)) {
                    for (const QString& v : values)
                        text += v + "  ";
                    text += "\n";
                }
            } else {
                text += "\t\tAttribute data has unknown type \n";
            }
        } else {
            // From rank 2 on the values are not read. A 2 by 3 attribute of 4-byte integers shows
            // rank 2, the sizes "2 3" and "32 bit Integers".
            text += QString::asprintf("\t Rank : %lld \n", static_cast<long long>(rank));
            text += "\t Dimension sizes : ";
            for (hsize_t d : dims)
                text += QString::asprintf("%d ", int(d));
            text += "\n";
            if (f.typeClass == H5T_INTEGER && (f.size == 1 || f.size == 2 || f.size == 4 || f.size == 8))
                text += QString::asprintf("\t Attribute data is %d bit Integers ", int(8 * f.size));
            else if (f.typeClass == H5T_FLOAT && (f.size == 4 || f.size == 8))
                text += QString::asprintf("\t Attribute data is %d bit Floats ", int(8 * f.size));
            else if (f.typeClass == H5T_STRING)
                text += "\t Attribute data has String type \n";
            else if (f.typeClass != H5T_INTEGER && f.typeClass != H5T_FLOAT)
                text += "\t Attribute data has Unknown type \n";
        }
    } catch (const H5::Exception&) {
        // A value that does not read ends the dump where it stands.
        printHdfErrors();
    }
    return stringValue;
}

// Reads the value alone, for readDimensionVectors, which looks for names and units in it. Numbers
// come back as text too, unlike the result of appendAttributeDump; ranks above 1, other types and
// failed reads give an empty text.
QString THDFFileInspectorWindow::attributeValueText(H5::Attribute& a)
{
    try {
        const HdfElementFacts f = hdfElementFacts(a.getDataType());
        std::vector<hsize_t> dims;
        const int rank = extentOf(a.getSpace(), dims);
        const bool number = f.typeClass == H5T_INTEGER || f.typeClass == H5T_FLOAT;
        if (rank > 1 || (!number && f.typeClass != H5T_STRING))
            return {};
        std::vector<QString> values;
        // The rank test again guards dims[0]. A single value comes back without the trailing
        // blanks that a list has.
        if (rank == 0 || dims[0] == 1)
            return attributeValues(a, f, 1, false, values) ? values[0] : QString();
        if (!attributeValues(a, f, dims[0], false, values))
            return {};
        QString text;
        for (const QString& v : values)
            text += v + "  ";
        return text;
    } catch (const H5::Exception&) {
        printHdfErrors();
        return {};
    }
}

// Describes the data set, makes it the current one and shows its first view. The steps build on
// each other: rank and index, then attributes, then the data group, then the selectors and at last
// the refresh.
void THDFFileInspectorWindow::showDataSetInfo(const QString& path)
{
    if (!fileIndex || refuseChangedFile()) {
        infoText->clear();
        // Without this the selectors would go on reading the data set chosen before.
        currentDataSet = nullptr;
        return;
    }
    try {
        const std::string p = path.toStdString();
        H5::DataSet set = fileIndex->file.openDataSet(p);
        const HdfElementFacts f = hdfElementFacts(set.getDataType());
        H5::DataSpace space = set.getSpace();
        const int rank = std::max(space.getSimpleExtentNdims(), 0);
        std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
        if (rank > 0)
            space.getSimpleExtentDims(dims.data());

        QString dimensionLine = "dimension: ";
        for (int i = 0; i < rank; ++i)
            dimensionLine += (i ? " x " : "") + QString::asprintf("%lld", static_cast<long long>(dims[i]));
        dimensionLine += "\n";
        QString members;
        if (f.typeClass == H5T_COMPOUND) {
            H5::CompType compound = set.getCompType();
            for (int m = 0; m < compound.getNmembers(); ++m)
                members += QString("        Item %1: Name: \"%2\"   Type: %3\n")
                               .arg(m + 1)
                               .arg(QString::fromStdString(compound.getMemberName(m)))
                               .arg(QLatin1String(memberClassText(compound.getMemberClass(m))));
        }

        HdfObjectEntry* entry = findEntry(p);
        if (!entry) {
            infoText->clear();
            currentDataSet = nullptr;
            return;
        }
        // Has to be set before openInDataGroup, which sizes the group record by it.
        entry->rank = rank;
        // New positions start at index 1, the first slice. The list only grows, so indexes chosen
        // on an earlier visit are kept.
        if (entry->currentIndex.size() < std::size_t(rank))
            entry->currentIndex.resize(std::size_t(rank), 1);
        // Decided once before the loop, since the loop itself adds to the list. When
        // readDimensionVectors has already filled it, the dump is still written but nothing is
        // added twice.
        const bool fillAttributes = !entry->attributesRead && !entry->attributeNames.empty();
        QString text = QString("Dataset: %1\n").arg(path) + typeText(f) + dimensionLine + members;
        // Attributes left unread have no count to give.
        text += entry->unreadAttributeBytes > 0
                    ? QStringLiteral("    Number of attributes = not read\n")
                    : QString::asprintf("    Number of attributes = %d\n", int(entry->attributeNames.size()));
        for (const std::string& name : entry->attributeNames) {
            auto attribute = openAttribute(set, name);
            if (!attribute)
                continue;
            const QString value = appendAttributeDump(*attribute, text);
            if (fillAttributes)
                entry->attributes.push_back({QString::fromStdString(name), value});
        }
        if (fillAttributes)
            entry->attributesRead = true;
        text += unreadAttributesText(*entry);
        infoText->setPlainText(text);
        // setupDimensionSelectors works on currentDataSet and returns at once when it is null, so
        // it is set first.
        currentDataSet = entry;

        // Comes before setupDimensionSelectors, which shows the number labels created here and
        // reads the "join" text of the boxes to decide which index can be edited.
        if (entry->parent && entry->parent->isDataGroup)
            openInDataGroup(entry);
        dataDock->setWindowTitle(path);
        setupDimensionSelectors();
        // The buttons take away what the view shows: they stay off unless
        // the refresh shows a slice of this data set.
        enableSelectButtons(false);
        refreshDataSetView();
    } catch (const H5::Exception& failure) {
        infoText->clear();
        // Switches the buttons off and empties the note; refuseFailedRead then writes the cause
        // into it.
        refuseSelection(QString());
        const std::string p = path.toStdString();
        // The failure may concern a path the index does not know. This local entry carries the
        // path into the message and lives until the handler ends.
        HdfObjectEntry named;
        named.path = p;
        const HdfObjectEntry* entry = findEntry(p);
        refuseFailedRead(entry ? entry : &named, failure);
    }
}

// --- slots ---------------------------------------------------------------------------------------

void THDFFileInspectorWindow::dataSelectorChanged(int)
{
    // Null while setupDimensionSelectors changes the ranges, which would otherwise start a refresh
    // for every column.
    if (currentDataSet)
        refreshDataSetView();
}

void THDFFileInspectorWindow::joinComplexDataChanged(int)
{
    if (!currentDataSet)
        return;
    // The slot serves every join box, so the sender tells which column changed. Its index can be
    // edited only while the dimension is not joined.
    for (int i = 0; i < selectorCount; ++i)
        if (sender() == wholeDimensionBoxes[std::size_t(i)])
            indexSpinBoxes[std::size_t(i)]->setEnabled(!wholeDimensionBoxes[std::size_t(i)]->isChecked());
    refreshDataSetView();
}

void THDFFileInspectorWindow::selectImage()
{
    // What is not taken is said by the build, each way it can fail.
    if (TImage* image = buildSelectedImage())
        image->showInWindow(nullptr, nullptr);
}

void THDFFileInspectorWindow::selectImageAndDismiss()
{
    // The image is built before the close, because it needs the open file and the current data set
    // of this window.
    selectImage();
    close();
}

void THDFFileInspectorWindow::Dismiss()
{
    close();
}

void THDFFileInspectorWindow::showInDock(QWidget* widget)
{
    // Already in the dock and not hidden: nothing to swap.
    if (dataDock->widget() == widget && !widget->isHidden())
        return;
    QWidget* other = widget == imageView ? static_cast<QWidget*>(valueTable) : static_cast<QWidget*>(imageView);
    // Both widgets are children of the dock. Being replaced in it does not hide a widget, so the
    // other one is hidden explicitly.
    other->hide();
    if (dataDock->widget() != widget)
        dataDock->setWidget(widget);
    // A widget put into a visible dock is not shown by setWidget itself.
    widget->show();
}

void THDFFileInspectorWindow::enableSelectButtons(bool on)
{
    selectButtons[0]->setEnabled(on);
    selectButtons[1]->setEnabled(on);
    // The note explains why the buttons are off, so each change of their state empties it.
    selectNote->clear();
}

void THDFFileInspectorWindow::refuseSelection(const QString& why)
{
    // This call clears the note, so the text has to be set after it.
    enableSelectButtons(false);
    selectNote->setText(why);
}

// Serves as a guard: true means that the file differs from its stamp, that the user has been told
// and that the caller must read nothing more. Without an open file there is nothing to compare and
// the result is false.
bool THDFFileInspectorWindow::refuseChangedFile()
{
    if (!fileIndex)
        return false;
    const QString change = fileIndex->changeText();
    if (change.isEmpty())
        return false;
    const QString why = change + QStringLiteral("; open it again to read what it holds now");
    // Nothing read from it stays in view to be taken away.
    imageView->setImage(nullptr, true);
    // Goes together with the emptied view above: no data set counts as shown once its image is
    // gone.
    shownDataSet = nullptr;
    refuseSelection(QStringLiteral("Nothing is taken from it: ") + why + '.');
    showRefusedFile(sourcePath, why);
    return true;
}

void THDFFileInspectorWindow::refuseFailedRead(const HdfObjectEntry* entry, const H5::Exception& failure)
{
    const QString cause = hdfFailureCause(failure);
    // A changed file explains the failed read better, and refuseChangedFile has already reported
    // it, so the library's cause is not reported as well.
    if (refuseChangedFile())
        return;
    // The note in the window gives the cause alone; the message below adds the file and the data
    // set.
    refuseSelection(QStringLiteral("The HDF5 library could not read it (%1).").arg(cause));
    refuseDataSet(entry, QStringLiteral("the HDF5 library could not read it (%1)").arg(cause));
}

// entry may be null, and the message then says "none chosen" in place of a path.
void THDFFileInspectorWindow::refuseDataSet(const HdfObjectEntry* entry, const QString& why)
{
    showMessage(QStringLiteral("%1 (data set %2): %3")
                    .arg(QDir::toNativeSeparators(sourcePath),
                         entry ? QString::fromStdString(entry->path) : QStringLiteral("none chosen"), why));
}

// --- the entry point -------------------------------------------------------------------------------

THDFFileInspectorWindow* openHdfFileInspector(const QString& path)
{
    // Returns the shown window, or null after a message that says why. The simple tests come first
    // and the walk by the child process last. The window deletes itself when it is closed, so the
    // caller does not delete it.
    keepHdfErrors();
    const QString shown = QDir::toNativeSeparators(path);
    // The library opens the name as it is and would wait on a pipe.
    if (const QString problem = userFileReadProblem(path); !problem.isEmpty()) {
        showUnableToOpenFile(problem);
        return nullptr;
    }
    // An empty file would also fail the HDF5 test below; asked here, it gets a message of its own.
    if (const QFileInfo file(path); file.isFile() && file.size() == 0) {
        showUnableToOpenFile(path, emptyFileText());
        return nullptr;
    }
    bool isHdf5 = false;
    try {
        // Looks for the HDF5 signature. The name is passed in the encoding of the file system, and
        // an exception counts as a file that is not HDF5.
        isHdf5 = H5::H5File::isHdf5(QFile::encodeName(path).toStdString());
    } catch (const H5::Exception&) {
    }
    if (!isHdf5) {
        showUnableToOpenFile(QStringLiteral("%1 is not an HDF5 file.").arg(shown));
        return nullptr;
    }
    // The lambda returns a null pointer, so one return statement both shows the message and ends
    // the function.
    const auto refuse = [&shown](const QString& reason) {
        showUnableToOpenFile(QStringLiteral("The HDF5 file %1 could not be read: %2.").arg(shown, reason));
        return nullptr;
    };
    auto* window = new THDFFileInspectorWindow(path);
    if (!window->isOpen() && !window->openProblem.isEmpty()) {
        // Copied before the delete, since the text belongs to the window. The window was not shown
        // and so will not delete itself by closing.
        const QString problem = window->openProblem;
        delete window;
        showUnableToOpenFile(path, problem);
        return nullptr;
    }
    if (!window->isOpen()) {
        const HdfProbeResult probe = window->probeResult();
        delete window;
        // The window is not open, so a probe result of Readable would explain nothing; it is
        // passed on as Unreadable to get a text for a failure.
        return refuse(hdfProbeProblem(path, probe == HdfProbeResult::Readable ? HdfProbeResult::Unreadable : probe,
                                      THDFFileInspectorWindow::probeTimeoutMs,
                                      THDFFileInspectorWindow::probeMemoryBytes));
    }
    window->show();
    return window;
}
