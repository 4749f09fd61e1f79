#pragma once

// A 64 KiB tmpfs mounted on a folder of its own for one test (root in a
// privileged container only; tests skip when the mount is refused). It fills
// up after a few writes and can be remounted read-only, which fails a write
// even for root.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class SmallFileSystem
{
public:
    SmallFileSystem()
    {
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder_.path()}) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            QProcess::execute("umount", {folder_.path()});
    }
    bool mounted() const { return mounted_; }
    QString path(const QString& name) const { return folder_.filePath(name); }
    bool remountReadOnly() { return QProcess::execute("mount", {"-o", "remount,ro", folder_.path()}) == 0; }

    // Writes a file that takes every block still free.
    bool fill()
    {
        QFile filler(path("filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        return true;
    }
    bool unfill() { return QFile::remove(path("filler")); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
};
