#include "ui/texteditor/text_edit.h"

#include "model/crystal/program_globals.h"
#include "core/user_files.h"
#include "core/user_interaction.h"
#include "ui/frame/app_state.h"
#include "ui/frame/window_list.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPdfWriter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStringDecoder>
#include <QTextCodec>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

namespace {

// The theme icon, or our own compiled-in picture where the theme has none.
QIcon themeIcon(const char* themeName, const char* picture)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(kTextEditorImagesFolder + QLatin1String(picture)));
}

QAction* makeAction(const QIcon& icon, const QString& text, QObject* parent, QAction::Priority priority,
                    const QKeySequence& shortcut = QKeySequence())
{
    auto* action = new QAction(icon, text, parent);
    action->setPriority(priority);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// What the bytes of a file are to the editor, judged by their content alone
// (the name says nothing: an ODF document may be called .html).
enum class FileContent { kText, kOdfPackage, kZipArchive, kBinary };

// A byte order mark names the encoding; no mark gives no codec.
QTextCodec* codecOfByteOrderMark(const QByteArray& data)
{
    return QTextCodec::codecForUtfText(data, nullptr);
}

// Text uses tabs, line and page breaks, the escape character (coloured
// logs) and the old end-of-file mark; the other control characters, and NUL
// above all, are the mark of binary data. Stray ones, under one in a hundred
// characters, are let pass.
template <typename Char>
bool looksBinary(const Char* begin, const Char* end)
{
    qint64 controls = 0;
    for (const Char* c = begin; c != end; ++c) {
        const auto code = static_cast<unsigned>(*c);
        if (code == 0)
            return true;
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\v' && code != '\f' && code != '\r' &&
             code != 0x1a && code != 0x1b) ||
            code == 0x7f)
            ++controls;
    }
    return controls > 0 && controls * 100 > end - begin;
}

FileContent fileContent(const QByteArray& data)
{
    if (data.startsWith("PK\x03\x04") || data.startsWith("PK\x05\x06")) {
        // An ODF package begins with its uncompressed "mimetype" entry.
        if (data.mid(30, 8) == "mimetype" && data.mid(38, 34) == "application/vnd.oasis.opendocument")
            return FileContent::kOdfPackage;
        return FileContent::kZipArchive;
    }
    if (const QTextCodec* codec = codecOfByteOrderMark(data)) {
        QTextCodec::ConverterState state;
        const QString text = codec->toUnicode(data.constData(), int(data.size()), &state);
        if (state.invalidChars > 0 || looksBinary(text.utf16(), text.utf16() + text.size()))
            return FileContent::kBinary;
        return FileContent::kText;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    return looksBinary(bytes, bytes + data.size()) ? FileContent::kBinary : FileContent::kText;
}

// Plain text as it is written: in the encoding its byte order mark names, in
// the local 8-bit encoding where the bytes are valid in it, and otherwise as
// Latin-1, which keeps every byte of a legacy 8-bit file as one character
// instead of turning the letters the local encoding cannot read into
// replacement marks that a save would then write.
QString plainTextOf(const QByteArray& data)
{
    if (const QTextCodec* codec = codecOfByteOrderMark(data))
        return codec->toUnicode(data);
    QStringDecoder local(QStringDecoder::System);
    const QString text = local(data);
    return local.hasError() ? QString::fromLatin1(data) : text;
}

// The suffixes of the rich formats: every other file is plain text.
bool isRichTextName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("odt") || suffix == QLatin1String("htm") || suffix == QLatin1String("html");
}

bool isHtmlName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("htm") || suffix == QLatin1String("html");
}

// What ends a line in the document's blocks: every character or pair that
// begins a new block when text is set, so that the document's lines are the
// file's. A block keeps the index of its end in its user state; a line the
// user made (-1) ends as most lines of the file do.
const QString kLineEnds[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                             QString(QChar::ParagraphSeparator), QString(QChar(0xfdd0)), QString(QChar(0xfdd1))};
constexpr int kLineEndCount = int(sizeof kLineEnds / sizeof kLineEnds[0]);

// The ends of the lines of text, in order (indices into kLineEnds).
QList<int> lineEndsOf(const QString& text)
{
    QList<int> ends;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ends << 1;
            ++i;
            continue;
        }
        for (int e = 0; e < kLineEndCount; ++e)
            if (e != 1 && kLineEnds[e][0] == c) {
                ends << e;
                break;
            }
    }
    return ends;
}

QStringConverter::Encoding converterOf(TextEdit::PlainTextFormat::Encoding encoding)
{
    switch (encoding) {
    case TextEdit::PlainTextFormat::kUtf16LE: return QStringConverter::Utf16LE;
    case TextEdit::PlainTextFormat::kUtf16BE: return QStringConverter::Utf16BE;
    case TextEdit::PlainTextFormat::kUtf32LE: return QStringConverter::Utf32LE;
    case TextEdit::PlainTextFormat::kUtf32BE: return QStringConverter::Utf32BE;
    case TextEdit::PlainTextFormat::kLatin1: return QStringConverter::Latin1;
    case TextEdit::PlainTextFormat::kUtf8: break;
    }
    return QStringConverter::Utf8;
}

struct ByteOrderMark {
    QByteArray bytes;
    TextEdit::PlainTextFormat::Encoding encoding;
};

// The marks, longest first: UTF-32 LE's begins with UTF-16 LE's.
const ByteOrderMark kByteOrderMarks[] = {
    {QByteArray("\xff\xfe\0\0", 4), TextEdit::PlainTextFormat::kUtf32LE},
    {QByteArray("\0\0\xfe\xff", 4), TextEdit::PlainTextFormat::kUtf32BE},
    {QByteArray("\xef\xbb\xbf"), TextEdit::PlainTextFormat::kUtf8},
    {QByteArray("\xff\xfe"), TextEdit::PlainTextFormat::kUtf16LE},
    {QByteArray("\xfe\xff"), TextEdit::PlainTextFormat::kUtf16BE},
};

QByteArray encodePlainText(const QString& text, const TextEdit::PlainTextFormat& format)
{
    QByteArray bytes;
    if (format.byteOrderMark)
        for (const ByteOrderMark& mark : kByteOrderMarks)
            if (mark.encoding == format.encoding) {
                bytes = mark.bytes;
                break;
            }
    QStringEncoder encoder(converterOf(format.encoding));
    bytes += QByteArray(encoder(text));
    return bytes;
}

// A plain-text file's characters and how it is written: the encoding its
// byte order mark names; without one UTF-8 where the bytes are valid UTF-8,
// and otherwise Latin-1, which keeps every byte of a legacy 8-bit file as one
// character, so that a save writes each back as it was.
QString decodePlainText(const QByteArray& data, TextEdit::PlainTextFormat& format)
{
    // A second mark after the first is a character of the text.
    const auto decode = [](const QByteArray& bytes, QStringConverter::Encoding encoding, bool* failed) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
        const QString text = decoder(bytes);
        if (failed)
            *failed = decoder.hasError();
        return text;
    };
    for (const ByteOrderMark& mark : kByteOrderMarks)
        if (data.startsWith(mark.bytes)) {
            format.encoding = mark.encoding;
            format.byteOrderMark = true;
            return decode(data.mid(mark.bytes.size()), converterOf(mark.encoding), nullptr);
        }
    format.byteOrderMark = false;
    // UTF-8 only when the text writes back as these very bytes: a decoder
    // holds a sequence cut off at the end ("caf\xe9" of a Latin-1 file)
    // back as unfinished instead of calling it an error, and would show and
    // save the text without it.
    bool failed = false;
    const QString text = decode(data, QStringConverter::Utf8, &failed);
    format.encoding = TextEdit::PlainTextFormat::kUtf8;
    if (!failed && encodePlainText(text, format) == data)
        return text;
    format.encoding = TextEdit::PlainTextFormat::kLatin1;
    return QString::fromLatin1(data);
}

// The name of an encoding in a message.
QString encodingName(TextEdit::PlainTextFormat::Encoding encoding)
{
    switch (encoding) {
    case TextEdit::PlainTextFormat::kUtf16LE: return QStringLiteral("UTF-16 (little-endian)");
    case TextEdit::PlainTextFormat::kUtf16BE: return QStringLiteral("UTF-16 (big-endian)");
    case TextEdit::PlainTextFormat::kUtf32LE: return QStringLiteral("UTF-32 (little-endian)");
    case TextEdit::PlainTextFormat::kUtf32BE: return QStringLiteral("UTF-32 (big-endian)");
    case TextEdit::PlainTextFormat::kLatin1: return QStringLiteral("Latin-1 (ISO 8859-1)");
    case TextEdit::PlainTextFormat::kUtf8: break;
    }
    return QStringLiteral("UTF-8");
}

// Why the characters read from data do not write back as data, for the
// message of a file opened read-only: a character cut off at the end, or
// units no character has.
QString unheldBytesText(const QByteArray& data, const TextEdit::PlainTextFormat& format)
{
    int unit = 1;
    if (format.encoding == TextEdit::PlainTextFormat::kUtf16LE || format.encoding == TextEdit::PlainTextFormat::kUtf16BE)
        unit = 2;
    else if (format.encoding == TextEdit::PlainTextFormat::kUtf32LE ||
             format.encoding == TextEdit::PlainTextFormat::kUtf32BE)
        unit = 4;
    qsizetype body = data.size();
    if (format.byteOrderMark)
        for (const ByteOrderMark& mark : kByteOrderMarks)
            if (mark.encoding == format.encoding) {
                body -= mark.bytes.size();
                break;
            }
    const qsizetype stray = unit > 1 ? body % unit : 0;
    const QString name = encodingName(format.encoding);
    if (stray > 0)
        return QStringLiteral("its byte order mark names %1, and it ends with %2 %3 that make%4 no whole character "
                              "of it")
            .arg(name)
            .arg(stray)
            .arg(stray == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"))
            .arg(stray == 1 ? QStringLiteral("s") : QString());
    return QStringLiteral("its byte order mark names %1, and it holds bytes that are no character of %1 (a "
                          "unit beyond U+10FFFF, or half of a surrogate pair)")
        .arg(name);
}

// The line end most lines of the text have (the first of those as common);
// LF for text of one line.
QString usualLineEnd(const QList<int>& ends)
{
    int counts[kLineEndCount] = {};
    int best = -1;
    for (int e : ends)
        if (++counts[e] > (best < 0 ? 0 : counts[best]) && e <= 2)
            best = e;
    return best < 0 ? kLineEnds[0] : kLineEnds[best];
}

} // namespace

struct TextEdit::LoadedText {
    QString refusal;      // why the file is not shown; empty when it is
    bool missing = false; // no file there
    bool html = false;    // text is HTML
    QString text;
    PlainTextFormat format;
    QByteArray bytes; // the plain-text file as read
};

// --- construction -------------------------------------------------------------------

TextEdit::TextEdit(QWidget* parent) : QMainWindow(parent)
{
    build(QString());
}

TextEdit::TextEdit(const QString& fileName, QWidget* parent) : QMainWindow(parent)
{
    build(fileName);
    showLoaded(readTextFile(fileName));
}

TextEdit::TextEdit(const QString& fileName, const LoadedText& loaded) : QMainWindow(nullptr)
{
    build(fileName);
    showLoaded(loaded);
}

void TextEdit::build(const QString& fileName)
{
    setToolButtonStyle(Qt::ToolButtonFollowStyle);
    buildFileActions();
    buildEditActions();
    buildFormatActions();

    QMenu* help = menuBar()->addMenu(tr("Help"));
    help->addAction(tr("About"), this, &TextEdit::about);
    help->addAction(tr("About &Qt"), qApp, &QApplication::aboutQt);

    textArea = new QTextEdit(this);
    connect(textArea, &QTextEdit::currentCharFormatChanged, this, &TextEdit::currentCharFormatChanged);
    connect(textArea, &QTextEdit::cursorPositionChanged, this, &TextEdit::cursorPositionChanged);
    setCentralWidget(textArea);
    textArea->setFocus();

    setDocumentFileName(fileName);

    // The controls show the text area's own state, the actions follow the
    // document, and Paste follows the clipboard.
    syncFontControls(textArea->font());
    showTextColor(textArea->textColor());
    syncAlignmentActions(textArea->alignment());

    QTextDocument* document = textArea->document();
    connect(document, &QTextDocument::modificationChanged, saveAction, &QAction::setEnabled);
    connect(document, &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
    connect(document, &QTextDocument::undoAvailable, undoAction, &QAction::setEnabled);
    connect(document, &QTextDocument::redoAvailable, redoAction, &QAction::setEnabled);
    setWindowModified(document->isModified());
    saveAction->setEnabled(document->isModified());
    undoAction->setEnabled(document->isUndoAvailable());
    redoAction->setEnabled(document->isRedoAvailable());

    connect(undoAction, &QAction::triggered, textArea, &QTextEdit::undo);
    connect(redoAction, &QAction::triggered, textArea, &QTextEdit::redo);
    connect(cutAction, &QAction::triggered, textArea, &QTextEdit::cut);
    connect(copyAction, &QAction::triggered, textArea, &QTextEdit::copy);
    connect(pasteAction, &QAction::triggered, textArea, &QTextEdit::paste);
    cutAction->setEnabled(false);
    copyAction->setEnabled(false);
    connect(textArea, &QTextEdit::copyAvailable, cutAction, &QAction::setEnabled);
    connect(textArea, &QTextEdit::copyAvailable, copyAction, &QAction::setEnabled);

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TextEdit::clipboardDataChanged);
}

void TextEdit::buildFileActions()
{
    QToolBar* bar = addToolBar(tr("File Actions"));
    QMenu* menu = menuBar()->addMenu(tr("&File"));

    QAction* a = makeAction(themeIcon("document-new", "/filenew.png"), tr("&New"), this, QAction::LowPriority,
                            QKeySequence::New);
    connect(a, &QAction::triggered, this, &TextEdit::fileNew);
    bar->addAction(a);
    menu->addAction(a);

    a = makeAction(themeIcon("document-open", "/fileopen.png"), tr("&Open..."), this, QAction::NormalPriority,
                   QKeySequence::Open);
    connect(a, &QAction::triggered, this, &TextEdit::fileOpen);
    bar->addAction(a);
    menu->addAction(a);
    menu->addSeparator();

    saveAction = makeAction(themeIcon("document-save", "/filesave.png"), tr("&Save"), this,
                            QAction::NormalPriority, QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, &TextEdit::fileSave);
    saveAction->setEnabled(false);
    bar->addAction(saveAction);
    menu->addAction(saveAction);

    a = makeAction(QIcon(), tr("Save &As..."), this, QAction::LowPriority);
    connect(a, &QAction::triggered, this, &TextEdit::fileSaveAs);
    menu->addAction(a);
    menu->addSeparator();

    a = makeAction(themeIcon("document-print", "/fileprint.png"), tr("&Print..."), this, QAction::LowPriority,
                   QKeySequence::Print);
    connect(a, &QAction::triggered, this, &TextEdit::filePrint);
    bar->addAction(a);
    menu->addAction(a);

    a = makeAction(themeIcon("fileprint", "/fileprint.png"), tr("Print Preview..."), this,
                   QAction::NormalPriority);
    connect(a, &QAction::triggered, this, &TextEdit::filePrintPreview);
    menu->addAction(a);

    a = makeAction(themeIcon("exportpdf", "/exportpdf.png"), tr("&Export PDF..."), this, QAction::LowPriority,
                   QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(a, &QAction::triggered, this, &TextEdit::filePrintPdf);
    bar->addAction(a);
    menu->addAction(a);
    menu->addSeparator();

    // Close and Quit as in every other window: each asks about unsaved changes.
    a = makeAction(QIcon(), tr("&Close"), this, QAction::LowPriority, QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(a, &QAction::triggered, this, &QWidget::close);
    menu->addAction(a);
    a = makeAction(QIcon(), tr("&Quit"), this, QAction::LowPriority, QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(a, &QAction::triggered, this, [] {
        QObject* application = QCoreApplication::instance();
        if (application && application->metaObject()->indexOfMethod("quitApplication()") >= 0)
            QMetaObject::invokeMethod(application, "quitApplication");
    });
    menu->addAction(a);
}

void TextEdit::buildEditActions()
{
    QToolBar* bar = addToolBar(tr("Edit Actions"));
    QMenu* menu = menuBar()->addMenu(tr("&Edit"));

    undoAction = makeAction(themeIcon("edit-undo", "/editundo.png"), tr("&Undo"), this, QAction::NormalPriority,
                            QKeySequence::Undo);
    redoAction = makeAction(themeIcon("edit-redo", "/editredo.png"), tr("&Redo"), this, QAction::LowPriority,
                            QKeySequence::Redo);
    cutAction = makeAction(themeIcon("edit-cut", "/editcut.png"), tr("Cu&t"), this, QAction::LowPriority,
                           QKeySequence::Cut);
    copyAction = makeAction(themeIcon("edit-copy", "/editcopy.png"), tr("&Copy"), this, QAction::LowPriority,
                            QKeySequence::Copy);
    pasteAction = makeAction(themeIcon("edit-paste", "/editpaste.png"), tr("&Paste"), this,
                             QAction::LowPriority, QKeySequence::Paste);
    for (QAction* a : {undoAction, redoAction, cutAction, copyAction, pasteAction})
        bar->addAction(a);
    menu->addAction(undoAction);
    menu->addAction(redoAction);
    menu->addSeparator();
    menu->addAction(cutAction);
    menu->addAction(copyAction);
    menu->addAction(pasteAction);

    if (const QMimeData* data = QApplication::clipboard()->mimeData())
        pasteAction->setEnabled(data->hasText());
}

void TextEdit::buildFormatActions()
{
    QToolBar* bar = addToolBar(tr("Format Actions"));
    QMenu* menu = menuBar()->addMenu(tr("F&ormat"));

    boldAction = makeAction(themeIcon("format-text-bold", "/textbold.png"), tr("&Bold"), this,
                            QAction::LowPriority, QKeySequence(Qt::CTRL | Qt::Key_B));
    QFont bold;
    bold.setWeight(QFont::Bold);
    boldAction->setFont(bold);
    connect(boldAction, &QAction::triggered, this, &TextEdit::textBold);

    italicAction = makeAction(themeIcon("format-text-italic", "/textitalic.png"), tr("&Italic"), this,
                              QAction::LowPriority, QKeySequence(Qt::CTRL | Qt::Key_I));
    QFont italic;
    italic.setItalic(true);
    italicAction->setFont(italic);
    connect(italicAction, &QAction::triggered, this, &TextEdit::textItalic);

    underlineAction = makeAction(themeIcon("format-text-underline", "/textunder.png"), tr("&Underline"), this,
                                 QAction::LowPriority, QKeySequence(Qt::CTRL | Qt::Key_U));
    QFont underline;
    underline.setUnderline(true);
    underlineAction->setFont(underline);
    connect(underlineAction, &QAction::triggered, this, &TextEdit::textUnderline);

    for (QAction* a : {boldAction, italicAction, underlineAction}) {
        a->setCheckable(true);
        bar->addAction(a);
        menu->addAction(a);
    }
    menu->addSeparator();

    // Left comes first in left-to-right layouts and Right first otherwise, so
    // the buttons read from the paragraph's leading edge.
    auto* group = new QActionGroup(this);
    connect(group, &QActionGroup::triggered, this, &TextEdit::textAlign);
    const auto makeAlign = [&](const char* theme, const char* picture, const QString& text, int key) {
        QAction* a = makeAction(themeIcon(theme, picture), text, group, QAction::LowPriority,
                                QKeySequence(Qt::CTRL | key));
        a->setCheckable(true);
        return a;
    };
    const auto makeLeft = [&] {
        alignLeftAction = makeAlign("format-justify-left", "/textleft.png", tr("&Left"), Qt::Key_L);
    };
    const auto makeRight = [&] {
        alignRightAction = makeAlign("format-justify-right", "/textright.png", tr("&Right"), Qt::Key_R);
    };
    if (QApplication::isLeftToRight())
        makeLeft();
    else
        makeRight();
    alignCenterAction = makeAlign("format-justify-center", "/textcenter.png", tr("C&enter"), Qt::Key_E);
    if (QApplication::isLeftToRight())
        makeRight();
    else
        makeLeft();
    justifyAction = makeAlign("format-justify-fill", "/textjustify.png", tr("&Justify"), Qt::Key_J);
    bar->addActions(group->actions());
    menu->addActions(group->actions());
    menu->addSeparator();

    QPixmap swatch(16, 16);
    swatch.fill(Qt::black);
    colorAction = makeAction(QIcon(swatch), tr("&Color..."), this, QAction::NormalPriority);
    connect(colorAction, &QAction::triggered, this, &TextEdit::textColor);
    bar->addAction(colorAction);
    menu->addAction(colorAction);

    // The second row: list style, font family and point size.
    auto* boxes = new QToolBar(this);
    boxes->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    boxes->setWindowTitle(tr("Format Actions"));
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(boxes);

    styleBox = new QComboBox(boxes);
    styleBox->addItems({tr("Standard"), tr("Bullet List (Disc)"), tr("Bullet List (Circle)"),
                        tr("Bullet List (Square)"), tr("Ordered List (Decimal)"), tr("Ordered List (Alpha lower)"),
                        tr("Ordered List (Alpha upper)"), tr("Ordered List (Roman lower)"),
                        tr("Ordered List (Roman upper)")});
    boxes->addWidget(styleBox);
    connect(styleBox, &QComboBox::activated, this, &TextEdit::textStyle);

    fontBox = new QFontComboBox(boxes);
    boxes->addWidget(fontBox);
    connect(fontBox, &QComboBox::textActivated, this, &TextEdit::textFamily);

    sizeBox = new QComboBox(boxes);
    sizeBox->setObjectName("comboSize");
    sizeBox->setEditable(true);
    const QList<int> sizes = QFontDatabase::standardSizes();
    for (int size : sizes)
        sizeBox->addItem(QString::number(size));
    sizeBox->setCurrentIndex(int(sizes.indexOf(QApplication::font().pointSize())));
    boxes->addWidget(sizeBox);
    connect(sizeBox, &QComboBox::textActivated, this, &TextEdit::textSize);
}

// --- files --------------------------------------------------------------------------

TextEdit::LoadedText TextEdit::readTextFile(const QString& path)
{
    LoadedText loaded;
    // A missing file opens an empty document under its name, which a save
    // then creates.
    if (!QFileInfo::exists(path)) {
        loaded.missing = true;
        return loaded;
    }
    // A FIFO would block the open for ever: only regular files are opened.
    QFile file(path);
    if (const QString problem = openUserFile(file, kMaxFileSize); !problem.isEmpty()) {
        loaded.refusal = problem;
        return loaded;
    }
    // One byte beyond the limit tells a file that grew since it was looked at.
    const QByteArray data = file.read(kMaxFileSize + 1);
    if (data.size() > kMaxFileSize) {
        loaded.refusal = userFileReadProblem(path, kMaxFileSize);
        return loaded;
    }

    // The editor reads HTML and plain text. Shown as text, anything else
    // would be garbled, and a save would then replace the file with that.
    const QString shown = QDir::toNativeSeparators(path);
    switch (fileContent(data)) {
    case FileContent::kOdfPackage:
        loaded.refusal = tr("Quarvex cannot open the file %1 in the text editor: it is an OpenDocument (ODF) "
                            "document, and the editor reads only HTML and plain text.")
                             .arg(shown);
        return loaded;
    case FileContent::kZipArchive:
        loaded.refusal = tr("Quarvex cannot open the file %1 in the text editor: it is a ZIP archive, and the "
                            "editor reads only HTML and plain text.")
                             .arg(shown);
        return loaded;
    case FileContent::kBinary:
        loaded.refusal = tr("Quarvex cannot open the file %1 in the text editor: it holds binary data, not HTML "
                            "or plain text.")
                             .arg(shown);
        return loaded;
    case FileContent::kText: break;
    }

    // Only an HTML file is read as HTML. Any other text is plain, whatever
    // it holds: a note with "<b>" in its first line is no web page, and read
    // as one its tags and everything between "<" and ">" would be gone, and
    // gone from the file at the next save.
    if (isHtmlName(path)) {
        const QTextCodec* codec = QTextCodec::codecForHtml(data);
        const QString text = codec ? codec->toUnicode(data) : QString::fromLocal8Bit(data);
        if (Qt::mightBeRichText(text)) {
            loaded.html = true;
            loaded.text = text;
            return loaded;
        }
        loaded.text = plainTextOf(data);
        return loaded;
    }
    loaded.text = decodePlainText(data, loaded.format);
    loaded.bytes = data;
    loaded.format.lineEnd = usualLineEnd(lineEndsOf(loaded.text));
    return loaded;
}

void TextEdit::showLoaded(const LoadedText& loaded)
{
    // What exists but is refused leaves this window untitled, so that a save
    // can never write over the file that was not read.
    if (!loaded.refusal.isEmpty()) {
        userInteraction().showMessage(loaded.refusal, tr("Text Edit"), UserInteraction::kWarningIcon);
        setDocumentFileName(QString());
        return;
    }
    plainTextFile = !isRichTextName(documentFileName);
    if (loaded.missing)
        return;
    if (loaded.html) {
        textArea->setHtml(loaded.text);
    } else {
        textArea->setPlainText(loaded.text);
        // Each line keeps its end, so that a save writes back a file of
        // mixed line ends as it was.
        const QList<int> ends = lineEndsOf(loaded.text);
        QTextBlock block = textArea->document()->begin();
        for (int end : ends) {
            if (!block.isValid())
                break;
            block.setUserState(end);
            block = block.next();
        }
        plainTextFormat = loaded.format;
    }
    setDocumentFileName(documentFileName);
    // A file whose text does not write back as the bytes read (a UTF-16
    // file of odd length, units no character has) is shown read-only: a
    // save over it would drop or change bytes the user never touched.
    if (plainTextFile && !loaded.html && encodePlainText(documentPlainText(), plainTextFormat) != loaded.bytes) {
        unheldFile = documentFileName;
        textArea->setReadOnly(true);
        setWindowTitle(windowTitle() + tr(" (read-only)"));
        userInteraction().showMessage(
            tr("Quarvex opened the file %1 read-only: %2. The editor cannot write it back byte for byte, so it "
               "does not save over it; Save As writes the text shown to another file.")
                .arg(QDir::toNativeSeparators(documentFileName), unheldBytesText(loaded.bytes, plainTextFormat)),
            tr("Text Edit"), UserInteraction::kWarningIcon);
    }
}

QString TextEdit::documentPlainText() const
{
    // The blocks' own characters: a no-break space or a line separator in
    // a plain-text file is the file's, and stays. Written from HTML or a new
    // document, a line break is a line end.
    const QString lineEnd = plainTextFormat.lineEnd;
    QString text;
    for (QTextBlock block = textArea->document()->begin(); block.isValid(); block = block.next()) {
        QString line = block.text();
        if (!plainTextFile)
            line.replace(QChar::LineSeparator, lineEnd);
        text += line;
        if (block.next().isValid()) {
            const int end = block.userState();
            text += end >= 0 && end < kLineEndCount ? kLineEnds[end] : lineEnd;
        }
    }
    return text;
}

void TextEdit::setDocumentFileName(const QString& fileName)
{
    documentFileName = fileName;
    textArea->document()->setModified(false);
    const QString shownName = fileName.isEmpty() ? QStringLiteral("untitled.txt") : QFileInfo(fileName).fileName();
    setWindowTitle(tr("%1[*] - %2").arg(shownName, tr("Rich Text")));
    setWindowModified(false);
}

void TextEdit::fileNew()
{
    auto* editor = new TextEdit;
    editor->show();
}

void TextEdit::fileOpen()
{
    const std::optional<QString> fileName = userInteraction().getOpenFileName(
        tr("Open File..."), QString(), tr("HTML-Files (*.htm *.html);;All Files (*)"));
    if (!fileName || fileName->isEmpty())
        return;
    // A refused file is told and opens no window.
    const LoadedText loaded = readTextFile(*fileName);
    if (!loaded.refusal.isEmpty()) {
        userInteraction().showMessage(loaded.refusal, tr("Text Edit"), UserInteraction::kWarningIcon);
        return;
    }
    auto* editor = new TextEdit(*fileName, loaded);
    editor->show();
}

bool TextEdit::fileSave()
{
    if (documentFileName.isEmpty())
        return fileSaveAs();
    if (!writeDocument(documentFileName))
        return false;
    textArea->document()->setModified(false);
    return true;
}

bool TextEdit::writeDocument(const QString& path)
{
    // The format follows the suffix: ODF for .odt, HTML for .htm and .html,
    // plain text for every other name, written as the document's file was
    // (its encoding, byte order mark and line ends; a new document in
    // UTF-8). The whole document is made in memory first and then replaces
    // the file in one step, so that a full disk or a refused folder leaves
    // the old file as it was.
    const auto failed = [&](const QString& reason) {
        userInteraction().showMessage(unableToSaveMessage(path, reason), tr("Text Edit"),
                                      UserInteraction::kWarningIcon);
        return false;
    };
    if (!unheldFile.isEmpty() && isSameFile(path, unheldFile))
        return failed(tr("the file was opened read-only: the editor cannot write it back byte for byte"));
    const bool rich = isRichTextName(path);
    QByteArray bytes;
    PlainTextFormat format = plainTextFormat;
    if (rich) {
        QBuffer buffer;
        QTextDocumentWriter writer(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
        if (!writer.write(textArea->document()))
            return failed(tr("the document could not be written in the format of its suffix"));
        bytes = buffer.data();
    } else {
        const QString text = documentPlainText();
        if (format.encoding == PlainTextFormat::kLatin1) {
            // A character typed that the file's encoding has no byte for
            // would be written as "?": the user decides.
            const auto beyond = std::find_if(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xff; });
            if (beyond != text.end()) {
                const QString character = beyond->isHighSurrogate() && beyond + 1 != text.end()
                                              ? QString(beyond, 2)
                                              : QString(*beyond);
                const int answer = userInteraction().askQuestion(
                    tr("The text holds \"%1\", which the file's encoding, Latin-1 (ISO 8859-1), cannot "
                       "hold.\nDo you want to save %2 in UTF-8 instead?")
                        .arg(character, QFileInfo(path).fileName()),
                    tr("Text Edit"), {tr("Save in UTF-8"), tr("Cancel")}, 0, 1);
                if (answer != 0)
                    return false;
                format.encoding = PlainTextFormat::kUtf8;
                format.byteOrderMark = false;
            }
        }
        bytes = encodePlainText(text, format);
    }
    QString reason;
    if (!writeUserFile(path, bytes, &reason))
        return failed(reason);
    plainTextFile = !rich;
    if (!rich)
        plainTextFormat = format;
    return true;
}

bool TextEdit::fileSaveAs()
{
    // A name without a known suffix becomes an OpenDocument file, or for a
    // plain-text file one of its own kind; one with a suffix of a format the
    // editor does not write is refused before anything is asked or written.
    // A .txt file (what a new document is called) is written as plain text,
    // and a plain-text file under its own suffix too (a .cif stays a .cif).
    QString ownSuffix = plainTextFile ? QFileInfo(documentFileName).suffix() : QString();
    if (isRichTextName(QStringLiteral("x.") + ownSuffix) || ownSuffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        ownSuffix.clear();
    QStringList accepted = {QStringLiteral("odt"), QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("txt")};
    QString filter = tr("ODF files (*.odt);;HTML-Files (*.htm *.html);;Text files (*.txt)");
    QString writes = QStringLiteral("OpenDocument (.odt), HTML (.htm, .html) and plain text (.txt) files");
    if (plainTextFile) {
        accepted = {QStringLiteral("txt"), QStringLiteral("odt"), QStringLiteral("htm"), QStringLiteral("html")};
        if (!ownSuffix.isEmpty()) {
            accepted.prepend(ownSuffix);
            filter = tr("Text files (*.%1 *.txt);;ODF files (*.odt);;HTML-Files (*.htm *.html)").arg(ownSuffix);
            writes = QStringLiteral("plain text (.%1, .txt), OpenDocument (.odt) and HTML (.htm, .html) files")
                         .arg(ownSuffix);
        } else {
            filter = tr("Text files (*.txt);;ODF files (*.odt);;HTML-Files (*.htm *.html)");
            writes = QStringLiteral("plain text (.txt), OpenDocument (.odt) and HTML (.htm, .html) files");
        }
    }
    const std::optional<QString> target =
        askSaveTarget(tr("Save as..."), QString(), filter, [&](const QString& chosen) {
            // The own suffix may be one no other file of the program has.
            if (!ownSuffix.isEmpty() && QFileInfo(chosen).suffix().compare(ownSuffix, Qt::CaseInsensitive) == 0)
                return chosen;
            return acceptedSaveTarget(chosen, accepted, QStringLiteral("the document"), writes);
        });
    if (!target)
        return false;
    // The window takes the new name only once the file is written: a failed
    // save leaves its title, its file and its unsaved state as they were.
    if (!writeDocument(*target))
        return false;
    setDocumentFileName(*target);
    // The new file holds the text shown, byte for byte: it may be edited.
    if (!unheldFile.isEmpty()) {
        unheldFile.clear();
        textArea->setReadOnly(false);
    }
    return true;
}

void TextEdit::filePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(&printer, this);
    dialog->setWindowTitle(tr("Print Document"));
    if (textArea->textCursor().hasSelection())
        dialog->setOption(QAbstractPrintDialog::PrintSelection, true);
    if (userInteraction().runDialog(dialog) == QDialog::Accepted)
        textArea->print(&printer);
    delete dialog;
}

void TextEdit::filePrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &TextEdit::printPreview);
    userInteraction().runDialog(&preview);
}

void TextEdit::printPreview(QPrinter* printer)
{
    textArea->print(printer);
}

void TextEdit::filePrintPdf()
{
    const std::optional<QString> target =
        askSaveTarget(tr("Export PDF"), QString(), tr("PDF Files (*.pdf)"), [](const QString& chosen) {
            return acceptedSaveTarget(chosen, {QStringLiteral("pdf")}, QStringLiteral("the document"),
                                      QStringLiteral("PDF (.pdf) files"));
        });
    if (!target)
        return;
    // Made in memory and saved as every file is: a printer writing into the
    // file itself would leave a truncated PDF on a full disk, unannounced.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(QPrinter(QPrinter::HighResolution).resolution());
        textArea->document()->print(&pdf);
    }
    QString reason;
    if (!writeUserFile(*target, buffer.data(), &reason))
        userInteraction().showMessage(unableToSaveMessage(*target, reason), tr("Export PDF"),
                                      UserInteraction::kWarningIcon);
}

void TextEdit::about()
{
    userInteraction().showMessage(tr("This example demonstrates Qt's rich text editing facilities in action, "
                                     "providing an example document for you to experiment with."),
                                  tr("About"), UserInteraction::kInformationIcon);
}

bool TextEdit::canClose()
{
    if (!textArea->document()->isModified() || documentFileName.startsWith(QLatin1String(":/")))
        return true;
    const QString name = documentFileName.isEmpty() ? QStringLiteral("untitled.txt")
                                                    : QFileInfo(documentFileName).fileName();
    const int answer = userInteraction().askQuestion(
        tr("The document '%1'\nhas been modified.\nDo you want to save your changes?").arg(name), tr("Rich Text"),
        {tr("Save"), tr("Discard"), tr("Cancel")}, 0, 2);
    if (answer == 0)
        return fileSave();
    if (answer == 2)
        return false;
    // Quit keeps the changes until every window agreed to close.
    if (gQuitStage != QuitStage::Asking)
        textArea->document()->setModified(false);
    return true;
}

void TextEdit::closeEvent(QCloseEvent* event)
{
    if (gQuitStage != QuitStage::Closing && !canClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with its last window, an editor too: once this one
    // is gone, see whether any is left.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { endProgramWhenNoWindowIsLeft(); });
}

// --- character and paragraph formats -----------------------------------------------

void TextEdit::applyCharFormat(const QTextCharFormat& format)
{
    // Without a selection the word under the caret takes the format; the
    // selection is made on a copy so the caret stays where it is.
    QTextCursor cursor = textArea->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    textArea->mergeCurrentCharFormat(format);
}

void TextEdit::textBold()
{
    QTextCharFormat format;
    format.setFontWeight(boldAction->isChecked() ? QFont::Bold : QFont::Normal);
    applyCharFormat(format);
}

void TextEdit::textUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(underlineAction->isChecked());
    applyCharFormat(format);
}

void TextEdit::textItalic()
{
    QTextCharFormat format;
    format.setFontItalic(italicAction->isChecked());
    applyCharFormat(format);
}

void TextEdit::textFamily(const QString& family)
{
    QTextCharFormat format;
    format.setFontFamilies({family});
    applyCharFormat(format);
}

void TextEdit::textSize(const QString& size)
{
    bool ok = false;
    const double points = size.toDouble(&ok);
    if (!ok || !(points > 0) || !std::isfinite(points))
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    applyCharFormat(format);
}

void TextEdit::textStyle(int styleIndex)
{
    QTextCursor cursor = textArea->textCursor();
    if (styleIndex == 0) {
        // Merging a format cannot remove a block from its list (an unset
        // object index merges as nothing), so each paragraph at the cursor
        // gets its format set without the list reference.
        QTextDocument* document = textArea->document();
        QTextBlock block = document->findBlock(cursor.selectionStart());
        const QTextBlock last = document->findBlock(cursor.selectionEnd());
        cursor.beginEditBlock();
        for (;; block = block.next()) {
            if (block.textList()) {
                QTextBlockFormat format = block.blockFormat();
                format.setObjectIndex(-1);
                QTextCursor(block).setBlockFormat(format);
            }
            if (block == last || !block.isValid())
                break;
        }
        cursor.endEditBlock();
        return;
    }

    QTextListFormat::Style style = QTextListFormat::ListDisc;
    switch (styleIndex) {
    case 2: style = QTextListFormat::ListCircle; break;
    case 3: style = QTextListFormat::ListSquare; break;
    case 4: style = QTextListFormat::ListDecimal; break;
    case 5: style = QTextListFormat::ListLowerAlpha; break;
    case 6: style = QTextListFormat::ListUpperAlpha; break;
    case 7: style = QTextListFormat::ListLowerRoman; break;
    case 8: style = QTextListFormat::ListUpperRoman; break;
    default: break;
    }

    cursor.beginEditBlock();
    QTextListFormat listFormat;
    if (QTextList* list = cursor.currentList()) {
        listFormat = list->format();
    } else {
        QTextBlockFormat blockFormat = cursor.blockFormat();
        listFormat.setIndent(blockFormat.indent() + 1);
        blockFormat.setIndent(0);
        cursor.setBlockFormat(blockFormat);
    }
    listFormat.setStyle(style);
    cursor.createList(listFormat);
    cursor.endEditBlock();
}

void TextEdit::textColor()
{
    const std::optional<QColor> colour = userInteraction().getColor(textArea->textColor(), QString());
    if (!colour || !colour->isValid())
        return;
    QTextCharFormat format;
    format.setForeground(*colour);
    applyCharFormat(format);
    showTextColor(*colour);
}

void TextEdit::textAlign(QAction* action)
{
    // Choosing the alignment the text already has changes nothing it shows
    // or saves: the document must not count as edited then (closing would
    // ask to save an unchanged text).
    QTextDocument* document = textArea->document();
    const bool wasModified = document->isModified();
    const QString before = wasModified ? QString() : document->toHtml();
    alignText(action);
    if (!wasModified && document->toHtml() == before)
        document->setModified(false);
}

void TextEdit::alignText(QAction* action)
{
    if (action == alignLeftAction)
        textArea->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    else if (action == alignCenterAction)
        textArea->setAlignment(Qt::AlignHCenter);
    else if (action == alignRightAction)
        textArea->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    else if (action == justifyAction)
        textArea->setAlignment(Qt::AlignJustify);
}

// --- showing the current format -----------------------------------------------------

void TextEdit::currentCharFormatChanged(const QTextCharFormat& format)
{
    syncFontControls(format.font());
    showTextColor(format.foreground().color());
}

void TextEdit::cursorPositionChanged()
{
    syncAlignmentActions(textArea->alignment());
}

void TextEdit::clipboardDataChanged()
{
    if (const QMimeData* data = QApplication::clipboard()->mimeData())
        pasteAction->setEnabled(data->hasText());
}

void TextEdit::syncFontControls(const QFont& font)
{
    fontBox->setCurrentIndex(fontBox->findText(QFontInfo(font).family()));
    sizeBox->setCurrentIndex(sizeBox->findText(QString::number(font.pointSize())));
    boldAction->setChecked(font.weight() > QFont::Medium);
    italicAction->setChecked(font.style() != QFont::StyleNormal);
    underlineAction->setChecked(font.underline());
}

void TextEdit::showTextColor(const QColor& colour)
{
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    colorAction->setIcon(swatch);
}

void TextEdit::syncAlignmentActions(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignLeft)
        alignLeftAction->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        alignCenterAction->setChecked(true);
    else if (alignment & Qt::AlignRight)
        alignRightAction->setChecked(true);
    else if (alignment & Qt::AlignJustify)
        justifyAction->setChecked(true);
}
