#pragma once

// The application-level commands that open or create documents: New, Open
// Structure File, opening a path from the command line, the operating system
// or the recent files, the CIF files with their chooser, Dump CIF File,
// Open Image, Play Movie, the generators, New Interface, and the
// recent-file list. The application object's slots call these; they also
// work without the application object.

#include <QByteArray>
#include <QString>

class QWidget;

class QFile;
class TCrystalWindow;

// Installs the structure-file opening into the framework's hooks, so that
// the windows' recent-file entries and the application's open paths reach it.
void installOpenCommands();

// Opens the file for reading, or shows "Unable to open file" with the
// system's reason and the file's path.
bool openForReading(QFile& file);
// The whole text of an open file as Latin-1, read under the wait cursor;
// false for a file too large to be a structure file, with the reason.
bool readLatin1Text(QFile& file, QByteArray& text, QString* reason = nullptr);

// --- recent files ---------------------------------------------------------------------

// The path made absolute (against the current folder) and cleaned of "."
// and ".." parts; links are kept as named.
QString fullFilePath(const QString& path);
// Puts the full path at the head of the stored list ("recentFileList": at
// most 8 full paths, newest first, each file once) and refills every
// window's entries.
void addRecentFilePath(const QString& path);

// --- commands ---------------------------------------------------------------------------

// File > New: the default crystal in a new window titled "untitled", which
// then asks for its crystal data.
TCrystalWindow* newCrystalDocument();
// File > Open.
void openStructureFileFromDialog();
// A path from the command line, the operating system or the recent files;
// a relative path is taken from the current folder.
void openStructurePath(const QString& path);
// Reads a native, XYZ or ems text (Latin-1) and opens its crystal in a new
// window. True when a window opened; false after the reader has reported a
// bad file. Throws when the record cannot be built.
bool openStructureText(const QString& path, const QByteArray& text, int format);
// A CIF file: one structure opens in a window, several in the chooser, and
// the file enters the recent files. False when nothing opened (the reader
// has said why, or the user cancelled).
bool openCifFile(const QString& path);
// Lists a CIF file to the log window; false when it could not be read
// (reported).
bool dumpCifFile(const QString& path);
// File > Dump CIF File.
void dumpCifFileFromDialog();
// Asks for a structure file and reads it; nothing is made from it.
void openFileWithoutDocument();
// File > Open Image: asks for an image file (the folder is stored as soon as
// the file opens), reads it by its suffix and shows what came in a new image
// window.
void openImageFromDialog();
// Why a file of no kind Quarvex opens is refused: "Quarvex cannot open the
// file <path>: its kind is not known by its suffix (.mat). Quarvex opens
// crystal structures from ... and images from ... files."
QString unknownFileKindMessage(const QString& path);
// Reads the image file and shows it in a new image window (an HDF5 file in
// the inspector) and puts it at the head of the recent files; false when
// nothing opened (the reader has said why).
bool openImagePath(const QString& path);
void playMovieFromDialog();
// With at least one crystal window open: the new-interface dialog and, on
// OK, the interface in its window. The dialog proposes the crystal of the
// window the command came from (else of the active window, when that is a
// crystal window).
void newInterfaceDocument(QWidget* from = nullptr);
// The body of Quit: asks every window but the log window whether it may
// close, the text editors included, before any closes. When one refuses,
// nothing closes, gQuitting is cleared and the answer is false; otherwise
// every window closes, the log window and the editors too, and gQuitting
// stays set.
bool closeAllWindowsToQuit();
