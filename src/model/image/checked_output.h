#pragma once

// A file being written by the image writers, with the first failure
// remembered. The bytes go to a new file in the same folder, which replaces
// the file (rename) only when everything was written and closed without an
// error: a failed write (a full disk, a lost device) never costs the user the
// previous file, and no half-written file is left behind. A file the user
// may not write (mode 444) is refused before anything is written, with
// "Permission denied".
//
// Speed: QSaveFile forces the new file to the disk, and a plain rename over
// an existing file makes ext4 allocate all of the new file's blocks inside
// the rename; either makes saving a 64 MB image several times slower. The
// new file is therefore exchanged with the old one (one atomic step that
// leaves the allocation to the system's writeback), and the old contents,
// now under the temporary name, are removed.

#include "model/imagefiles/tiff_writer.h"

#include <QFile>
#include <QString>
#include <memory>

// "Unable to save the file <path>", followed on a line of its own by the
// system's reason the last CheckedOutput recorded, if any.
QString unableToSaveText(const QString& path);

class CheckedOutput
{
public:
    explicit CheckedOutput(const QString& path);
    // Without a successful commit the new file is removed; the old one stays.
    ~CheckedOutput();
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // No write has failed so far.
    bool ok() const { return ok_; }
    QIODevice* device() { return file_.get(); }
    bool write(const void* data, qint64 length)
    {
        if (ok_ && !writeFileBytes(file_.get(), data, length))
            noteFailure();
        return ok_;
    }
    void fail() { noteFailure(); }
    // A failure the writer found itself, with its reason for the user.
    void fail(const QString& reason);
    // True when every write succeeded and the new file took the path.
    bool commit();

    // The system's reason for the last file that could not be written, by
    // any CheckedOutput ("No space left on device", "Permission denied");
    // empty after a file was written.
    static QString lastError();

private:
    void noteFailure();
    void noteFailure(int error);
    QString path_;
    std::unique_ptr<QFile> file_; // the new file, under a temporary name
    bool ok_ = true;
    bool committed_ = false;
};
