#include <gtest/gtest.h>

#include "scripted_user_interaction.h"
#include "small_file_system.h"
#include "ui/texteditor/text_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QWidgetAction>

#include <random>

#include <sys/stat.h>

namespace {

QList<TextEdit*> openEditors()
{
    QList<TextEdit*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TextEdit*>(w))
            out << e;
    return out;
}

void type(QWidget* target, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c == '\n' ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Editors are top-level windows that closing only hides, and New opens more
// of them: every test starts and ends with none.
class TextEditTest : public ::testing::Test
{
protected:
    void SetUp() override { qDeleteAll(openEditors()); }
    void TearDown() override { qDeleteAll(openEditors()); }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(TextEditTest, MenusAndToolBarsFollowTheTable)
{
    TextEdit editor;
    QStringList menus;
    for (QAction* m : editor.menuBar()->actions()) {
        QStringList items;
        for (QAction* a : m->menu()->actions())
            items << (a->isSeparator() ? "-" : a->text());
        menus << m->text() + ": " + items.join('|');
    }
    EXPECT_EQ(menus, QStringList({
                         "&File: &New|&Open...|-|&Save|Save &As...|-|&Print...|Print Preview...|&Export PDF...|-|&Close|&Quit",
                         "&Edit: &Undo|&Redo|-|Cu&t|&Copy|&Paste",
                         "F&ormat: &Bold|&Italic|&Underline|-|&Left|C&enter|&Right|&Justify|-|&Color...",
                         "Help: About|About &Qt",
                     }));

    QStringList bars;
    for (QToolBar* bar : editor.findChildren<QToolBar*>()) {
        QStringList items;
        for (QAction* a : bar->actions())
            items << (qobject_cast<QWidgetAction*>(a) ? "widget" : a->text());
        bars << bar->windowTitle() + ": " + items.join('|');
    }
    EXPECT_EQ(bars, QStringList({
                        "File Actions: &New|&Open...|&Save|&Print...|&Export PDF...",
                        "Edit Actions: &Undo|&Redo|Cu&t|&Copy|&Paste",
                        "Format Actions: &Bold|&Italic|&Underline|&Left|C&enter|&Right|&Justify|&Color...",
                        "Format Actions: widget|widget|widget",
                    }));

    EXPECT_EQ(editor.boldAction->shortcut(), QKeySequence("Ctrl+B"));
    EXPECT_EQ(editor.justifyAction->shortcut(), QKeySequence("Ctrl+J"));
    EXPECT_TRUE(editor.alignCenterAction->isCheckable());
    EXPECT_EQ(editor.sizeBox->objectName(), "comboSize");
    EXPECT_TRUE(editor.sizeBox->isEditable());
    EXPECT_EQ(editor.styleBox->count(), 9);
    // Our own pictures stand in when the icon theme has none.
    EXPECT_FALSE(QIcon(":/Images/win/textjustify.png").isNull());
    EXPECT_FALSE(editor.justifyAction->icon().isNull());
}

TEST_F(TextEditTest, TitleShowsTheModifiedMarkerFromTheFirstKeystroke)
{
    TextEdit editor;
    EXPECT_EQ(editor.kind, kEditorWindowKind);
    EXPECT_EQ(editor.windowTitle(), "untitled.txt[*] - Rich Text");
    EXPECT_FALSE(editor.isWindowModified());
    EXPECT_FALSE(editor.saveAction->isEnabled());
    EXPECT_FALSE(editor.undoAction->isEnabled());
    EXPECT_FALSE(editor.cutAction->isEnabled());

    type(editor.textArea, "x");
    EXPECT_TRUE(editor.isWindowModified());
    EXPECT_TRUE(editor.saveAction->isEnabled());
    EXPECT_TRUE(editor.undoAction->isEnabled());

    editor.textArea->selectAll();
    EXPECT_TRUE(editor.cutAction->isEnabled());
    EXPECT_TRUE(editor.copyAction->isEnabled());
}

// (A suffix of a format the editor does not write is refused: see
// SaveAsWritesTheFormatItsSuffixNamesOrRefusesTheName.)
TEST_F(TextEditTest, SaveAsAddsOdtToANameWithoutSuffixAndWritesOdfOrHtml)
{
    struct Case {
        const char* chosen;
        const char* written;
        bool html;
    };
    const Case cases[] = {{"a", "a.odt", false}, {"b.HTML", "b.HTML", true}, {"Na0.8CoO2", "Na0.8CoO2.odt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        TextEdit editor;
        type(editor.textArea, "Hello");
        scriptedUi().clear();
        scriptedUi().queueAnswer(path(c.chosen));
        // A new document has no name yet, so Save asks for one.
        EXPECT_TRUE(editor.fileSave());
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(scriptedUi().calls[0].title, "Save as...");

        const QByteArray bytes = fileBytes(path(c.written));
        if (c.html) {
            EXPECT_TRUE(bytes.startsWith("<!DOCTYPE HTML")) << bytes.left(40).constData();
            EXPECT_TRUE(bytes.contains("Hello"));
        } else {
            EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
            EXPECT_TRUE(bytes.contains("mimetypeapplication/vnd.oasis.opendocument.text"));
        }
        EXPECT_EQ(editor.documentFileName, path(c.written));
        EXPECT_EQ(editor.windowTitle(), QString(c.written) + "[*] - Rich Text");
        EXPECT_FALSE(editor.isWindowModified());
        EXPECT_FALSE(editor.saveAction->isEnabled());
    }
}

TEST_F(TextEditTest, ExportPdfAddsThePdfSuffixAndRefusesAnotherOne)
{
    // A tail that is no known suffix stays part of the name.
    const std::pair<const char*, const char*> cases[] = {{"x", "x.pdf"}, {"Na0.8CoO2", "Na0.8CoO2.pdf"}};
    for (const auto& [chosen, written] : cases) {
        SCOPED_TRACE(chosen);
        TextEdit editor;
        editor.textArea->setPlainText("Some text for the page");
        scriptedUi().queueAnswer(path(chosen));
        editor.filePrintPdf();
        EXPECT_TRUE(fileBytes(path(written)).startsWith("%PDF"));
    }
    // A PDF is not written under the suffix of another kind of file.
    scriptedUi().clear();
    TextEdit editor;
    editor.textArea->setPlainText("Some text for the page");
    scriptedUi().queueAnswer(path("y.doc"));
    editor.filePrintPdf();
    EXPECT_FALSE(QFile::exists(path("y.doc")));
    EXPECT_FALSE(QFile::exists(path("y.doc.pdf")));
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"Quarvex cannot save the document as " + path("y.doc") + ": it writes PDF (.pdf) files."});
}

// Save As writes a format the name's suffix names, or refuses the name
// before anything is written: a bare name becomes an OpenDocument file, and
// a suffix of a format the editor does not write names the ones it does.
// A refused name leaves the window as it was.
TEST_F(TextEditTest, SaveAsWritesTheFormatItsSuffixNamesOrRefusesTheName)
{
    const struct {
        const char* typed;
        const char* written; // empty: refused
    } cases[] = {{"notes.txt", "notes.txt"}, {"notes.pdf", ""}, {"notes", "notes.odt"}, {"notes.HTML", "notes.HTML"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TextEdit editor;
        editor.textArea->insertPlainText("Lattice constant 5.431 A");
        const QString title = editor.windowTitle();
        const QDir folder = QFileInfo(path(c.typed)).dir();
        const QStringList before = folder.entryList(QDir::Files);
        scriptedUi().clear();
        scriptedUi().queueAnswer(path(c.typed));
        const bool saved = editor.fileSaveAs();
        if (*c.written) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            EXPECT_EQ(editor.documentFileName, path(c.written));
            if (QFileInfo(c.written).suffix() == "txt") {
                // Plain text, the name a new document has; saved again in place.
                const auto contents = [&] {
                    QFile file(path(c.written));
                    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                };
                EXPECT_EQ(contents(), "Lattice constant 5.431 A");
                editor.textArea->insertPlainText(" at 295 K");
                EXPECT_TRUE(editor.fileSave());
                EXPECT_EQ(contents(), "Lattice constant 5.431 A at 295 K");
            }
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{"Quarvex cannot save the document as " + path(c.typed) +
                              ": it writes OpenDocument (.odt), HTML (.htm, .html) and plain text (.txt) files."});
        EXPECT_EQ(folder.entryList(QDir::Files), before);
        EXPECT_EQ(editor.windowTitle(), title);
        EXPECT_TRUE(editor.textArea->document()->isModified());
    }
}

TEST_F(TextEditTest, PrintOffersTheSelectionOnlyWhenThereIsOne)
{
    TextEdit editor;
    editor.textArea->setPlainText("some words");
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        if (selected)
            editor.textArea->selectAll();
        bool offered = !selected;
        scriptedUi().queueDialog([&](QDialog* dialog) {
            auto* print = qobject_cast<QPrintDialog*>(dialog);
            ASSERT_NE(print, nullptr);
            EXPECT_EQ(print->windowTitle(), "Print Document");
            offered = print->testOption(QAbstractPrintDialog::PrintSelection);
            print->reject();
        });
        editor.filePrint();
        EXPECT_EQ(offered, selected);
    }
}

TEST_F(TextEditTest, LoadingShowsHtmlFormattedAndOtherTextPlain)
{
    ASSERT_TRUE(writeFile(path("page.html"), "<html><body><p><b>Strong</b> words</p></body></html>"));
    // UTF-8 (the local 8-bit encoding) that the HTML detection would read as
    // Latin-1, and markup-like text that is no HTML.
    ASSERT_TRUE(writeFile(path("notes.txt"), "a < b & \xc3\x84rger\n"));

    TextEdit html(path("page.html"));
    EXPECT_EQ(html.textArea->toPlainText(), "Strong words");
    QTextCursor c(html.textArea->document());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(html.windowTitle(), "page.html[*] - Rich Text");
    EXPECT_FALSE(html.textArea->document()->isModified());
    EXPECT_FALSE(html.saveAction->isEnabled());

    TextEdit plain(path("notes.txt"));
    EXPECT_EQ(plain.textArea->toPlainText(), QString::fromUtf8("a < b & \xc3\x84rger\n"));
    EXPECT_FALSE(plain.isWindowModified());
    EXPECT_EQ(openEditors().size(), 2);
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

// Text files as they come: legacy 8-bit encodings, byte order marks, the
// control characters text does carry. Each opens under its name with every
// character read, none replaced.
TEST_F(TextEditTest, TextInItsEncodingsOpensWhole)
{
    // A measurement log of realistic length with noisy values.
    std::mt19937 random(85);
    std::normal_distribution<double> noise(0.0, 0.004);
    QString log;
    for (int i = 0; i < 400; ++i)
        log += QString("grain %1\td = %2 \u00b5m\t\u00c4tzung %3 s\r\n")
                   .arg(i)
                   .arg(1.25 + noise(random), 0, 'f', 4)
                   .arg(30 + i % 7);
    const auto utf16 = [](const QString& text, bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
        for (QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
            bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString shown;
    };
    const QString plainLog = QString(log).replace("\r\n", "\n");
    const Case cases[] = {
        // Latin-1 is no valid UTF-8: every byte is kept as its letter.
        {"latin1.txt", log.toLatin1(), plainLog},
        {"utf8.txt", log.toUtf8(), plainLog},
        {"utf16le.txt", utf16(log, false), plainLog},
        {"utf16be.html", utf16("<html><body><p>Gitter a = 5.431 \u00c5</p></body></html>", true),
         QString("Gitter a = 5.431 \u00c5")},
        // A page break, the escape sequences of a coloured log and an old
        // end-of-file mark are text too.
        {"console.txt", "step 1\f\x1b[32mOK\x1b[0m\tdone\n\x1a",
         QString("step 1\f\x1b[32mOK\x1b[0m\tdone\n\x1a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptedUi().clear();
        ASSERT_TRUE(writeFile(path(c.name), c.bytes));
        TextEdit editor(path(c.name));
        EXPECT_TRUE(scriptedUi().messages().isEmpty()) << scriptedUi().messages().join('\n').toStdString();
        EXPECT_EQ(editor.documentFileName, path(c.name));
        const QString shown = editor.textArea->toPlainText();
        qsizetype first = 0;
        while (first < shown.size() && first < c.shown.size() && shown[first] == c.shown[first])
            ++first;
        EXPECT_TRUE(shown == c.shown) << "read differently from character " << first << ": \""
                                      << shown.mid(first, 20).toStdString() << "\" instead of \""
                                      << c.shown.mid(first, 20).toStdString() << "\"";
    }
}

// A plain-text file is read as it is, whatever it holds, and written back
// as it was: one character typed at its end and Ctrl+S change the file by
// that character alone, in its own encoding, under its own name and suffix.
TEST_F(TextEditTest, APlainTextFileIsWrittenBackByteForByte)
{
    const QByteArray utf16Bang("!\0", 2);
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown; // empty: not looked at
        QByteArray typed = "!";
        const char* keys = "!"; // a line typed ends as the file's lines do
    } cases[] = {
        // 42 bytes that look like HTML to a guess.
        {"note.txt", "<b>bold?</b> a plain note\nx < y and a > b\n", "<b>bold?</b> a plain note\nx < y and a > b\n"},
        {"crlf.cif", "data_si\r\n_cell_length_a 5.431\r\n", "data_si\n_cell_length_a 5.431\n", "!\r\n", "!\n"},
        {"cr.at", "Si\r0.0 0.0 0.0\r", "Si\n0.0 0.0 0.0\n", "!\r", "!\n"},
        {"mixed.txt", "a\r\nb\nc\rd\r\n", "a\nb\nc\nd\n"},
        {"bom.cif", "\xef\xbb\xbf" "data_zno\n_cell_length_c 5.2\n", "data_zno\n_cell_length_c 5.2\n"},
        {"latin1.txt", "a = 5.431 \xc5 at 20 \xb0" "C, d\xe9j\xe0 vu\n", QString::fromUtf8("a = 5.431 \u00c5 at 20 \u00b0C, d\u00e9j\u00e0 vu\n")},
        {"spaces.txt", "5\xc2\xa0nm\xe2\x80\xa8next\xe2\x80\xa9para\n", QString()},
        {"last line.txt", "no line end at the end", "no line end at the end"},
        {"utf16.txt", QByteArray("\xff\xfe" "a\0\r\0\n\0\xc5\0\r\0\n\0", 14), QString::fromUtf8("a\n\u00c5\n"), utf16Bang},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path(c.name), c.bytes));
        scriptedUi().clear();
        TextEdit editor(path(c.name));
        EXPECT_EQ(editor.windowTitle(), QString(c.name) + "[*] - Rich Text");
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(editor.textArea->toPlainText().toStdString(), c.shown.toStdString());
        }
        editor.textArea->moveCursor(QTextCursor::End);
        type(editor.textArea, c.keys);
        editor.saveAction->trigger();
        EXPECT_TRUE(scriptedUi().calls.empty()) << scriptedUi().calls.front().text.toStdString();
        EXPECT_EQ(fileBytes(path(c.name)).toHex(' ').toStdString(), (c.bytes + c.typed).toHex(' ').toStdString());
        EXPECT_FALSE(editor.isWindowModified());
    }
}

// A damaged file is held byte for byte, or not written over at all: a
// Latin-1 file whose last bytes could begin a UTF-8 character is read as
// Latin-1 and written back whole; a file whose byte order mark names an
// encoding its bytes do not keep to (a UTF-16 file of odd length, UTF-32
// units no character has) opens read-only, says why, and stays as it was.
TEST_F(TextEditTest, ADamagedFileIsWrittenBackWholeOrOpenedReadOnly)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;
        QByteArray typed;    // empty: opened read-only
        const char* refusal; // the reason its message gives
    } cases[] = {
        {"cafe.txt", "caf\xe9", QString::fromUtf8("caf\u00e9"), "!", ""},
        {"assign.txt", "x = 5 \xc3", QString::fromUtf8("x = 5 \u00c3"), "!", ""},
        {"abc.txt", "abc\xe2\x82", QString::fromUtf8("abc\u00e2\u0082"), "!", ""},
        {"odd16.txt", QByteArray("\xff\xfe" "a\0b\0c", 7), QString(), "",
         "its byte order mark names UTF-16 (little-endian), and it ends with 1 byte that makes no whole character of "
         "it"},
        {"units32.txt", QByteArray("\xff\xfe\0\0" "a\0\0\0" "\0\0\x11\0" "\0\xd8\0\0" "b\0", 18), QString(), "",
         "its byte order mark names UTF-32 (little-endian), and it ends with 2 bytes that make no whole character of "
         "it"},
        {"surrogate32.txt", QByteArray("\0\0\xfe\xff" "\0\0\0a" "\0\0\xd8\0", 12), QString(), "",
         "its byte order mark names UTF-32 (big-endian), and it holds bytes that are no character of UTF-32 "
         "(big-endian) (a unit beyond U+10FFFF, or half of a surrogate pair)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path(c.name), c.bytes));
        scriptedUi().clear();
        TextEdit editor(path(c.name));
        const bool readOnly = c.typed.isEmpty();
        EXPECT_EQ(editor.textArea->isReadOnly(), readOnly);
        if (readOnly) {
            EXPECT_EQ(scriptedUi().messages(),
                      QStringList{"Quarvex opened the file " + path(c.name) + " read-only: " + c.refusal +
                                  ". The editor cannot write it back byte for byte, so it does not save over it; "
                                  "Save As writes the text shown to another file."});
        } else {
            EXPECT_EQ(scriptedUi().messages(), QStringList());
            EXPECT_EQ(editor.textArea->toPlainText(), c.shown);
        }
        editor.textArea->moveCursor(QTextCursor::End);
        type(editor.textArea, "!");
        editor.saveAction->trigger();
        EXPECT_EQ(fileBytes(path(c.name)).toHex(' ').toStdString(), (c.bytes + c.typed).toHex(' ').toStdString());
        if (!readOnly)
            continue;
        // Nor does a save reach it by another way: Save As to its own name.
        scriptedUi().clear();
        scriptedUi().queueAnswer(path(c.name));
        scriptedUi().queueAnswer(0); // Replace
        EXPECT_FALSE(editor.fileSaveAs());
        EXPECT_EQ(fileBytes(path(c.name)), c.bytes);
    }
}

// A character the file's Latin-1 cannot hold is not written as "?": the
// user chooses UTF-8 or keeps the file. Save As of a plain-text file keeps
// its kind: a bare name takes its suffix, and its own suffix is offered.
TEST_F(TextEditTest, APlainTextFileKeepsItsKindThroughSaveAndSaveAs)
{
    const QByteArray latin1 = "d = 2.35 \xc5\n";
    ASSERT_TRUE(writeFile(path("a.txt"), latin1));
    TextEdit editor(path("a.txt"));
    editor.textArea->moveCursor(QTextCursor::End);
    type(editor.textArea, QString::fromUtf8("\u20ac"));
    for (const int answer : {1, 0}) {
        scriptedUi().clear();
        scriptedUi().queueAnswer(answer);
        EXPECT_EQ(editor.fileSave(), answer == 0);
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(scriptedUi().calls[0].text.toStdString(),
                  "The text holds \"\u20ac\", which the file's encoding, Latin-1 (ISO 8859-1), cannot hold.\n"
                  "Do you want to save a.txt in UTF-8 instead?");
        EXPECT_EQ(fileBytes(path("a.txt")), answer == 0 ? QByteArray("d = 2.35 \xc3\x85\n\xe2\x82\xac") : latin1);
    }

    ASSERT_TRUE(writeFile(path("si.cif"), "data_si\r\n"));
    const struct {
        const char* typed;
        const char* written; // empty: refused
    } names[] = {{"copy", "copy.cif"}, {"other.CIF", "other.CIF"}, {"notes.txt", "notes.txt"}, {"x.at", ""}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.typed);
        TextEdit cif(path("si.cif"));
        scriptedUi().clear();
        scriptedUi().queueAnswer(path(n.typed));
        EXPECT_EQ(cif.fileSaveAs(), *n.written != 0);
        EXPECT_EQ(scriptedUi().calls.at(0).filter.toStdString(),
                  "Text files (*.cif *.txt);;ODF files (*.odt);;HTML-Files (*.htm *.html)");
        if (*n.written) {
            EXPECT_EQ(fileBytes(path(n.written)), "data_si\r\n");
            continue;
        }
        EXPECT_EQ(scriptedUi().messages().value(0).toStdString(),
                      "Quarvex cannot save the document as " + path("x.at").toStdString() +
                          ": it writes plain text (.cif, .txt), OpenDocument (.odt) and HTML (.htm, .html) files.");
    }
}

// A file the editor cannot read, recognised by its content whatever its
// name: refused with a message naming it, and the window does not take the
// name, so that typing and Save ask for a new one and the file stays whole.
TEST_F(TextEditTest, WhatIsNoHtmlOrTextIsRefusedAndStaysWhole)
{
    TextEdit writer;
    writer.textArea->setHtml("<h1>Report</h1><p><b>Sample 3</b>: grain size 12 \u00b5m after etching.</p>");
    scriptedUi().queueAnswer(path("report.odt"));
    ASSERT_TRUE(writer.fileSaveAs());
    const QByteArray odf = fileBytes(path("report.odt"));

    QImage picture(64, 48, QImage::Format_Grayscale8);
    std::mt19937 random(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.scanLine(y)[x] = uchar(random() & 0xff);
    ASSERT_TRUE(picture.save(path("picture.png")));
    QByteArray noise(4096, '\0');
    for (char& b : noise)
        b = char(random() & 0xff);
    // No NUL byte, and not valid UTF-8: binary by its control characters.
    QByteArray controls = noise;
    for (char& b : controls)
        if (b == '\0')
            b = '\x01';
    // A ZIP archive that is no ODF package (an empty one: its end record).
    const QByteArray zip = QByteArray("PK\x05\x06") + QByteArray(18, '\0');
    // UTF-16 without its byte order mark: NUL bytes between the letters.
    QByteArray utf16;
    for (QChar c : QString("lattice a = 5.431"))
        utf16 += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');

    const struct {
        const char* name;
        QByteArray bytes;
        const char* said;
    } cases[] = {
        {"report.odt", odf, "OpenDocument"},
        {"report.html", odf, "OpenDocument"},
        {"archive.htm", zip, "ZIP archive"},
        {"picture.png", fileBytes(path("picture.png")), "binary data"},
        {"noise.html", noise, "binary data"},
        {"controls.txt", controls, "binary data"},
        {"utf16.txt", utf16, "binary data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_TRUE(writeFile(path(c.name), c.bytes));
        scriptedUi().clear();
        TextEdit editor(path(c.name));
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        const QString message = scriptedUi().messages()[0];
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path(c.name)))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.said)) << message.toStdString();
        EXPECT_TRUE(editor.textArea->document()->isEmpty());
        EXPECT_TRUE(editor.documentFileName.isEmpty());
        EXPECT_EQ(editor.windowTitle(), "untitled.txt[*] - Rich Text");

        editor.show();
        type(editor.textArea, "typed over");
        scriptedUi().clear();
        EXPECT_FALSE(editor.fileSave()); // the Save As dialog is cancelled
        ASSERT_EQ(scriptedUi().calls.size(), 1u);
        EXPECT_EQ(scriptedUi().calls[0].kind, "save");
        EXPECT_EQ(fileBytes(path(c.name)), c.bytes);
    }
}

// The whole way a user goes: Save As an ODF document, then File > Open of
// that same file from the editor. The refusal opens no window (no empty
// "untitled.txt" is left behind), and the file stays whole.
TEST_F(TextEditTest, ReopeningTheOdfItWroteIsRefusedWithoutAWindow)
{
    auto* writer = new TextEdit;
    writer->show();
    type(writer->textArea, "Beam damage after 40 s at 200 kV.");
    scriptedUi().queueAnswer(path("doc1.odt"));
    ASSERT_TRUE(writer->fileSaveAs());
    const QByteArray written = fileBytes(path("doc1.odt"));
    ASSERT_TRUE(written.startsWith("PK\x03\x04"));

    for (int attempt = 0; attempt < 2; ++attempt) {
        scriptedUi().clear();
        scriptedUi().queueAnswer(path("doc1.odt"));
        writer->fileOpen();
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].contains("doc1.odt"));
        EXPECT_EQ(openEditors(), QList<TextEdit*>{writer});
    }
    EXPECT_EQ(fileBytes(path("doc1.odt")), written);
    // The window that wrote the file still holds the document.
    EXPECT_EQ(writer->textArea->toPlainText(), "Beam damage after 40 s at 200 kV.");
}

// A name with no file opens one empty window under that name, which a save
// creates; Open of such a name (typed in the dialog) does the same.
TEST_F(TextEditTest, AMissingFileGivesOneEmptyWindowUnderItsName)
{
    auto* missing = new TextEdit(path("missing.html"));
    EXPECT_EQ(missing->windowTitle(), "missing.html[*] - Rich Text");
    EXPECT_TRUE(missing->textArea->document()->isEmpty());
    EXPECT_FALSE(missing->isVisible());
    EXPECT_EQ(openEditors(), QList<TextEdit*>{missing});
    EXPECT_TRUE(scriptedUi().messages().isEmpty());

    scriptedUi().queueAnswer(path("new notes.txt"));
    missing->fileOpen();
    const QList<TextEdit*> editors = openEditors();
    ASSERT_EQ(editors.size(), 2);
    TextEdit* opened = editors[0] == missing ? editors[1] : editors[0];
    EXPECT_EQ(opened->windowTitle(), "new notes.txt[*] - Rich Text");
    EXPECT_TRUE(opened->isVisible());
    type(opened->textArea, "first line");
    EXPECT_TRUE(opened->fileSave());
    EXPECT_EQ(fileBytes(path("new notes.txt")), "first line");
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
}

TEST_F(TextEditTest, AnOversizedFileIsRefusedWithAMessage)
{
    QFile big(path("big.html"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(TextEdit::kMaxFileSize + 1)); // sparse: no real disk use
    big.close();

    TextEdit editor(path("big.html"));
    EXPECT_TRUE(editor.textArea->document()->isEmpty());
    EXPECT_EQ(openEditors().size(), 1);
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].contains("too large"));

    // The window does not carry the refused file's name: typing and Save ask
    // for a new name and the big file stays as it was.
    EXPECT_EQ(editor.windowTitle(), "untitled.txt[*] - Rich Text");
    editor.show();
    type(editor.textArea, "typed");
    scriptedUi().clear();
    EXPECT_FALSE(editor.fileSave()); // the Save As dialog is cancelled
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].kind, "save");
    EXPECT_EQ(QFileInfo(path("big.html")).size(), TextEdit::kMaxFileSize + 1);
}

TEST_F(TextEditTest, WhatIsNoRegularFileIsRefusedAtOnce)
{
    // A FIFO with no writer would block the open for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.html")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.html"));
    for (const char* name : {"pipe.html", "folder.html"}) {
        SCOPED_TRACE(name);
        scriptedUi().clear();
        TextEdit editor(path(name));
        EXPECT_EQ(editor.windowTitle(), "untitled.txt[*] - Rich Text");
        EXPECT_TRUE(editor.documentFileName.isEmpty());
        EXPECT_EQ(openEditors().size(), 1);
        ASSERT_EQ(scriptedUi().messages().size(), 1);
        EXPECT_TRUE(scriptedUi().messages()[0].contains(name));
    }
}

// A save that cannot be completed keeps the old file, says why and leaves the
// document modified, for both formats.
TEST_F(TextEditTest, AFailedSaveKeepsTheOldFileAndTheEdits)
{
    SmallFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root in a privileged container)";
    const QStringList names = {"doc.html", "doc.odt"};
    for (const QString& name : names)
        ASSERT_TRUE(writeFile(disk.path(name), "the previous version"));
    // Enough text that it can't fit in what a full disk has left.
    const QString text = QString("precious words ").repeated(2000);

    const auto expectFailedSaves = [&](const QString& reason) {
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString() + ", " + reason.toStdString());
            scriptedUi().clear();
            const QStringList files = QDir(disk.path(".")).entryList(QDir::Files | QDir::Hidden);
            TextEdit editor;
            editor.setDocumentFileName(disk.path(name));
            editor.show();
            editor.textArea->setPlainText(text);
            type(editor.textArea, "!"); // an edit: the document is modified
            EXPECT_FALSE(editor.fileSave());
            ASSERT_EQ(scriptedUi().messages().size(), 1);
            EXPECT_TRUE(scriptedUi().messages()[0].contains(reason)) << scriptedUi().messages()[0].toStdString();
            EXPECT_TRUE(scriptedUi().messages()[0].contains(name));
            EXPECT_TRUE(editor.textArea->document()->isModified());
            EXPECT_TRUE(editor.isWindowModified());
            EXPECT_EQ(fileBytes(disk.path(name)), "the previous version");
            EXPECT_EQ(QDir(disk.path(".")).entryList(QDir::Files | QDir::Hidden), files)
                << "a temporary file was left";
        }
    };
    ASSERT_TRUE(disk.fill());
    expectFailedSaves("No space left on device");
    ASSERT_TRUE(disk.unfill());
    ASSERT_TRUE(disk.remountReadOnly());
    expectFailedSaves("Read-only file system");
}

TEST_F(TextEditTest, OpenShowsTheFileInANewWindow)
{
    ASSERT_TRUE(writeFile(path("page.htm"), "<p>text</p>"));
    TextEdit editor;
    scriptedUi().queueAnswer(path("page.htm"));
    editor.fileOpen();
    EXPECT_TRUE(editor.textArea->document()->isEmpty());
    ASSERT_EQ(openEditors().size(), 2);
    EXPECT_EQ(scriptedUi().calls.at(0).title, "Open File...");
}

TEST_F(TextEditTest, CloseAsksOnlyForModifiedDocuments)
{
    struct Case {
        const char* name;
        QString fileName;
        bool modified;
        QVariant answer; // 0 Save, 1 Discard, 2 Cancel
        bool asks;
        bool closes;
    };
    const QString missingFolder = path("no/such/folder/doc.html");
    const Case cases[] = {
        {"unmodified", path("u.html"), false, QVariant(), false, true},
        {"resource", ":/Datafiles/version.txt", true, QVariant(), false, true},
        {"discard", path("d.html"), true, 1, true, true},
        {"cancel", path("c.html"), true, 2, true, false},
        {"escape", path("e.html"), true, QVariant(), true, false},
        {"save", path("s.html"), true, 0, true, true},
        {"save fails", missingFolder, true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptedUi().clear();
        TextEdit editor;
        editor.setDocumentFileName(c.fileName);
        editor.show();
        if (c.modified)
            type(editor.textArea, "edit");
        if (c.answer.isValid())
            scriptedUi().queueAnswer(c.answer);
        EXPECT_EQ(editor.close(), c.closes);
        EXPECT_EQ(editor.isVisible(), !c.closes);
        // A failed save also says why, in a message after the question.
        ASSERT_GE(scriptedUi().calls.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(scriptedUi().calls.size() - scriptedUi().messages().size(), c.asks ? 1u : 0u);
        if (c.asks) {
            // The question names the document.
            EXPECT_EQ(scriptedUi().calls[0].text, "The document '" + QFileInfo(c.fileName).fileName() +
                                                      "'\nhas been modified.\nDo you want to save your changes?");
            EXPECT_EQ(scriptedUi().calls[0].title, "Rich Text");
        }
    }
    EXPECT_TRUE(fileBytes(path("s.html")).contains("edit"));
}

TEST_F(TextEditTest, AFailedSaveAsKeepsTheEditsUnsaved)
{
    TextEdit editor;
    editor.show();
    type(editor.textArea, "precious");
    scriptedUi().queueAnswer(path("no/such/folder/doc"));
    EXPECT_FALSE(editor.fileSaveAs());
    ASSERT_EQ(scriptedUi().messages().size(), 1);
    EXPECT_TRUE(scriptedUi().messages()[0].endsWith("\nNo such file or directory"))
        << scriptedUi().messages()[0].toStdString();
    // The window keeps its name: the file was never written.
    EXPECT_EQ(editor.windowTitle(), "untitled.txt[*] - Rich Text");
    EXPECT_TRUE(editor.textArea->document()->isModified());
    EXPECT_TRUE(editor.isWindowModified());
    EXPECT_TRUE(editor.saveAction->isEnabled());

    scriptedUi().clear();
    scriptedUi().queueAnswer(2); // Cancel
    EXPECT_FALSE(editor.close());
    EXPECT_EQ(scriptedUi().calls.size(), 1u);
}

TEST_F(TextEditTest, BoldWithoutSelectionFormatsTheWordAndTheNextTypedText)
{
    TextEdit editor;
    editor.textArea->setPlainText("hello world");
    QTextCursor caret = editor.textArea->textCursor();
    caret.setPosition(6); // start of "world"
    editor.textArea->setTextCursor(caret);

    editor.boldAction->trigger();
    EXPECT_EQ(editor.textArea->textCursor().position(), 6);
    EXPECT_FALSE(editor.textArea->textCursor().hasSelection());
    type(editor.textArea, "X");

    EXPECT_EQ(editor.textArea->toPlainText(), "hello Xworld");
    const auto weightAt = [&](int position) {
        QTextCursor c(editor.textArea->document());
        c.setPosition(position + 1);
        return c.charFormat().fontWeight();
    };
    EXPECT_EQ(weightAt(0), QFont::Normal);  // h
    EXPECT_EQ(weightAt(5), QFont::Normal);  // the blank
    EXPECT_EQ(weightAt(6), QFont::Bold);    // the typed X
    EXPECT_EQ(weightAt(7), QFont::Bold);    // w
    EXPECT_EQ(weightAt(11), QFont::Bold);   // d
    EXPECT_TRUE(editor.boldAction->isChecked());
}

TEST_F(TextEditTest, SizeBoxTakesOnlyPositiveNumbers)
{
    const std::pair<const char*, double> cases[] = {
        {"10.5", 10.5}, {"0", 0}, {"-3", 0}, {"\u22123", 0}, {"abc", 0}, {"inf", 0}, {"", 0}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        TextEdit editor;
        editor.textArea->setPlainText("word");
        editor.textSize(QString::fromUtf8(text));
        QTextCursor c(editor.textArea->document());
        c.setPosition(2);
        EXPECT_EQ(c.charFormat().fontPointSize(), expected); // 0: no size set
        EXPECT_EQ(editor.textArea->currentCharFormat().fontPointSize(), expected);
    }
}

TEST_F(TextEditTest, ListStylesAreOneUndoStepAndStandardLeavesTheList)
{
    TextEdit editor;
    editor.textArea->setPlainText("first\nsecond");
    QTextCursor cursor(editor.textArea->document());
    QTextBlockFormat indented;
    indented.setIndent(2);
    cursor.setBlockFormat(indented);
    editor.textArea->setTextCursor(cursor);
    editor.textArea->document()->clearUndoRedoStacks();

    emit editor.styleBox->activated(8); // "Ordered List (Roman upper)"
    QTextList* list = editor.textArea->textCursor().currentList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListUpperRoman);
    EXPECT_EQ(list->format().indent(), 3);
    EXPECT_EQ(editor.textArea->textCursor().blockFormat().indent(), 0);
    EXPECT_EQ(editor.textArea->document()->lastBlock().textList(), nullptr);

    // Undo takes back list and indent together.
    QTextDocument* document = editor.textArea->document();
    editor.textArea->undo();
    EXPECT_EQ(document->firstBlock().textList(), nullptr);
    EXPECT_EQ(document->firstBlock().blockFormat().indent(), 2);
    EXPECT_FALSE(document->isUndoAvailable());

    editor.textArea->redo();
    ASSERT_NE(document->firstBlock().textList(), nullptr);
    editor.textArea->setTextCursor(QTextCursor(document->firstBlock()));
    // A second style on a list item restyles the same list.
    editor.textStyle(2);
    ASSERT_NE(editor.textArea->textCursor().currentList(), nullptr);
    EXPECT_EQ(editor.textArea->textCursor().currentList()->format().style(), QTextListFormat::ListCircle);
    EXPECT_EQ(editor.textArea->textCursor().currentList()->format().indent(), 3);

    editor.textStyle(0); // "Standard"
    EXPECT_EQ(editor.textArea->textCursor().currentList(), nullptr);
    EXPECT_EQ(editor.textArea->document()->firstBlock().textList(), nullptr);
}

TEST_F(TextEditTest, AlignmentActionsFollowTheCaret)
{
    TextEdit editor;
    editor.textArea->setPlainText("left\ncentre");
    QTextCursor cursor(editor.textArea->document()->lastBlock());
    editor.textArea->setTextCursor(cursor);
    editor.alignCenterAction->trigger();
    EXPECT_EQ(editor.textArea->alignment(), Qt::AlignHCenter);

    cursor.setPosition(0);
    editor.textArea->setTextCursor(cursor);
    EXPECT_TRUE(editor.alignLeftAction->isChecked());
    EXPECT_FALSE(editor.alignCenterAction->isChecked());

    cursor.movePosition(QTextCursor::End);
    editor.textArea->setTextCursor(cursor);
    EXPECT_TRUE(editor.alignCenterAction->isChecked());
    for (QAction* other : {editor.alignLeftAction, editor.alignRightAction, editor.justifyAction})
        EXPECT_FALSE(other->isChecked());
}

TEST_F(TextEditTest, PasteFollowsTextOnTheClipboard)
{
    TextEdit editor;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("words");
    EXPECT_TRUE(editor.pasteAction->isEnabled());

    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    clipboard->setMimeData(picture);
    EXPECT_FALSE(editor.pasteAction->isEnabled());

    clipboard->setText("again");
    EXPECT_TRUE(editor.pasteAction->isEnabled());
}

TEST_F(TextEditTest, ColourComesFromTheDialogAndCancelChangesNothing)
{
    TextEdit editor;
    editor.textArea->setPlainText("word");
    editor.textColor(); // cancelled
    EXPECT_FALSE(editor.textArea->currentCharFormat().hasProperty(QTextFormat::ForegroundBrush));

    scriptedUi().queueAnswer(QColor(Qt::red));
    editor.textColor();
    QTextCursor c(editor.textArea->document());
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(editor.colorAction->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

} // namespace
