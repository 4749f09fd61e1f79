#pragma once

// A file being written by the image writers, through the program's one safe
// save (UserFileSave, core/user_files.h): the bytes go to a new file beside
// the file replaced (a symbolic link followed), which takes its place only
// when everything was written and closed without an error, so a failed
// write (a full disk, a lost device) never costs the user the previous file
// and no half-written file is left behind. A file the user may not write
// (mode 444) is refused before anything is written, with "Permission
// denied". The first failure's reason is kept for the message.
//
// Speed: the new file is not forced to the disk (that makes saving a 64 MB
// image several times slower); a full disk fails the writes themselves.

#include "core/user_files.h"

#include <QString>

// "Unable to save the file <path>", followed on a line of its own by the
// system's reason the last CheckedOutput recorded, if any.
QString unableToSaveText(const QString& path);

class CheckedOutput
{
public:
    explicit CheckedOutput(const QString& path);
    // Without a successful commit the new file is removed; the old one
    // stays, and the reason of a write that failed is kept for the message,
    // however the writer gave up (a directory written straight to the
    // device, say).
    ~CheckedOutput();
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    bool isOpen() const { return save_.isOpen(); }
    // No write has failed so far.
    bool ok() const { return save_.ok(); }
    QIODevice* device() { return &save_; }
    bool write(const void* data, qint64 length)
    {
        if (length > 0 && ok() && save_.write(static_cast<const char*>(data), length) != length)
            noteFailure();
        return ok();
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
    UserFileSave save_;
    bool committed_ = false;
};
