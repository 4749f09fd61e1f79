#include "core/bounded_reader.h"

#include "core/system_memory.h"
#include "core/user_files.h"

#include <QFile>
#include <QFileInfo>
#include <limits>
#include <new>

BoundedReader::BoundedReader() = default;

BoundedReader::BoundedReader(const void* data, qint64 size)
    : bytes_(static_cast<const unsigned char*>(data)), size_(size < 0 ? 0 : size), opened_(true)
{
}

BoundedReader::~BoundedReader()
{
    close();
}

void BoundedReader::close()
{
    if (file_) {
        file_->close(); // also unmaps
        file_.reset();
    }
    copy_.clear();
    bytes_ = nullptr;
    size_ = 0;
    position_ = 0;
    opened_ = false;
}

bool BoundedReader::open(const QString& path, qint64 maxBytes)
{
    close();
    error_.clear();
    auto file = std::make_unique<QFile>(path);
    // The message names the file itself: the reason alone.
    if (!openUserFile(*file, -1, &error_).isEmpty())
        return false;
    const qint64 size = file->size();
    if (size < 0 || size > maxBytes) {
        error_ = QStringLiteral("The file is too large");
        return false;
    }
    if (size > 0) {
        if (uchar* mapped = file->map(0, size)) {
            bytes_ = mapped;
        } else {
            // Files that cannot be mapped are read whole, within the limit.
            if (size > std::numeric_limits<int>::max() / 2) {
                // Mapping fails where the address space (ulimit -v) or the
                // memory left cannot take the file.
                const qint64 available = availableMemory();
                error_ = available >= 0 && available < size
                             ? notEnoughMemoryText(OutOfMemory(QStringLiteral("mapping the file"), size),
                                                   QString(), available)
                             : QStringLiteral("The file is too large to be read: %1").arg(file->errorString());
                return false;
            }
            try {
                copy_ = file->readAll();
            } catch (const std::bad_alloc& failure) {
                error_ = notEnoughMemoryText(failure, QStringLiteral("the file (%1)").arg(fileSizeText(size)));
                return false;
            }
            if (copy_.size() != size) {
                error_ = QStringLiteral("The file could not be read whole");
                copy_.clear();
                return false;
            }
            bytes_ = reinterpret_cast<const unsigned char*>(copy_.constData());
        }
    }
    size_ = size;
    position_ = 0;
    file_ = std::move(file);
    opened_ = true;
    return true;
}

bool BoundedReader::seek(qint64 offset)
{
    if (offset < 0 || offset > size_)
        return false;
    position_ = offset;
    return true;
}

bool BoundedReader::read(void* out, qint64 count)
{
    const unsigned char* p = take(count);
    if (!p)
        return false;
    if (count > 0)
        std::memcpy(out, p, static_cast<std::size_t>(count));
    return true;
}

const unsigned char* BoundedReader::take(qint64 count)
{
    if (!contains(position_, count))
        return nullptr;
    static const unsigned char nothing = 0; // the address of no bytes of an empty file
    const unsigned char* p = bytes_ ? bytes_ + position_ : &nothing;
    position_ += count;
    return p;
}

bool checkedProduct(std::initializer_list<qint64> factors, qint64& out)
{
    qint64 product = 1;
    for (qint64 f : factors) {
        if (f < 0)
            return false;
        if (f != 0 && product > std::numeric_limits<qint64>::max() / f)
            return false;
        product *= f;
    }
    out = product;
    return true;
}
