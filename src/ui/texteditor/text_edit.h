#pragma once

// TextEdit: a top-level rich-text editor window for one document. It opens
// HTML (.htm, .html) and plain-text files (every other name), writes ODF or
// HTML by the file's suffix and plain text under every other name, prints,
// previews and exports PDF, and offers character formats, paragraph
// alignment and list styles. A plain-text file is read as it is, whatever it
// holds, and written back as it was read: its line ends, byte order mark and
// encoding, and every character the user did not touch. New and Open always
// open a further window; a window never replaces its own document.

#include "ui/frame/window.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QComboBox;
class QFont;
class QFontComboBox;
class QPrinter;
class QTextCharFormat;
class QTextEdit;

class TextEdit : public QMainWindow
{
    Q_OBJECT

public:
    // An empty document titled "untitled.txt"; the window is not shown.
    explicit TextEdit(QWidget* parent = nullptr);
    // The same editor, then the file at the path is loaded. When no file is
    // there the window stays empty under that path, which a save creates. A
    // file that is there but refused (no regular file, too large, unreadable,
    // or by its content no HTML or plain text: an ODF document, a ZIP
    // archive, binary data) is reported and the window stays empty and
    // untitled, so that no save can write over it.
    explicit TextEdit(const QString& fileName, QWidget* parent = nullptr);

    // How the plain-text file of the document is written: what a save of
    // plain text writes besides the characters. A new document is UTF-8
    // without a byte order mark, with LF line ends.
    struct PlainTextFormat {
        enum Encoding { kUtf8, kUtf16LE, kUtf16BE, kUtf32LE, kUtf32BE, kLatin1 };
        Encoding encoding = kUtf8;
        bool byteOrderMark = false;
        QString lineEnd = QStringLiteral("\n"); // of lines the file did not have
    };
    // The document's plain-text format, and whether it is a plain-text file
    // (read from one, or last saved as one; false for a new document and
    // for HTML).
    PlainTextFormat plainTextFormat;
    bool plainTextFile = false;

    // Sets the path, marks the document unmodified and retitles the window.
    void setDocumentFileName(const QString& fileName);

    // True when the window may close: its document is not modified, or the
    // user saved it or chose to discard the changes (the document then
    // counts as unmodified, so that the close that follows does not ask
    // again; while Quit asks, it stays modified until every window agreed).
    // Quit asks every editor so before it closes any window.
    bool canClose();

    // Files larger than this are refused with a message instead of being read
    // whole into memory.
    static constexpr qint64 kMaxFileSize = 64ll * 1024 * 1024;

    WindowKind kind = kEditorWindowKind;
    QString documentFileName;
    QTextEdit* textArea = nullptr;
    QAction* saveAction = nullptr;
    QAction* boldAction = nullptr;
    QAction* underlineAction = nullptr;
    QAction* italicAction = nullptr;
    QAction* colorAction = nullptr;
    QAction* alignLeftAction = nullptr;
    QAction* alignCenterAction = nullptr;
    QAction* alignRightAction = nullptr;
    QAction* justifyAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    QComboBox* styleBox = nullptr;
    QFontComboBox* fontBox = nullptr;
    QComboBox* sizeBox = nullptr;

public slots:
    void fileNew();
    void fileOpen();
    bool fileSave();
    bool fileSaveAs();
    void filePrint();
    void filePrintPreview();
    void filePrintPdf();

    void textBold();
    void textUnderline();
    void textItalic();
    void textFamily(const QString& family);
    void textSize(const QString& size);
    void textStyle(int styleIndex);
    void textColor();
    void textAlign(QAction* action);

    void currentCharFormatChanged(const QTextCharFormat& format);
    void cursorPositionChanged();
    void clipboardDataChanged();
    void about();
    void printPreview(QPrinter* printer);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct LoadedText;
    // Reads the file at path as the editor shows it, or says why not.
    static LoadedText readTextFile(const QString& path);
    TextEdit(const QString& fileName, const LoadedText& loaded);
    void showLoaded(const LoadedText& loaded);
    // The document as the characters of a plain-text file, each line with
    // the end it had in the file.
    QString documentPlainText() const;

    // The file shown read-only, as its text does not write back as its
    // bytes; no save writes over it. Empty for every other document.
    QString unheldFile;

    void build(const QString& fileName);
    void alignText(QAction* action);
    void buildFileActions();
    void buildEditActions();
    void buildFormatActions();
    // Writes the document to path in the format of its suffix; false after
    // saying why it could not.
    bool writeDocument(const QString& path);
    void applyCharFormat(const QTextCharFormat& format);
    void syncFontControls(const QFont& font);
    void showTextColor(const QColor& colour);
    void syncAlignmentActions(Qt::Alignment alignment);
};
