/*
 * Hands out short window tags from a shared flag table and puts them before titles. Reserving sets
 * a flag and writes the tag text; releasing reads the number back from that text, so windowTag
 * must stay as it was written.
 */
#include "ui/image/window_tag.h"

#include "ui/frame/log_window.h"
#include "core/object_owner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::uint8_t* windowTagTable = nullptr;

TTaggedWindow::~TTaggedWindow() = default;

void TTaggedWindow::allocateWindowTag(short requested, std::int16_t* imageTag)
{
    if (!windowTagTable)
        windowTagTable = static_cast<std::uint8_t*>(std::calloc(kWindowTagCount, 1));
    if (!windowTagTable)
        return;
    int n = requested;
    if (requested < 0) {
        n = 0;
        while (n < kWindowTagCount && windowTagTable[n])
            ++n;
        if (n == kWindowTagCount)
            return; // every tag is in use: the window goes without one
    } else if (requested >= kWindowTagCount) {
        showMessage("Please use a window tag in the range 0-499");
        n = kWindowTagCount - 1;
    }
    // The old flag is cleared before the new one is set: a window that asks again for its own tag
    // would otherwise end with it marked free.
    releaseWindowTag();
    windowTagTable[n] = 1;
    std::snprintf(windowTag, sizeof windowTag, "A%d", n);
    if (imageTag)
        *imageTag = static_cast<std::int16_t>(n);
}

void TTaggedWindow::releaseWindowTag()
{
    if (!hasWindowTag())
        return;
    // "A12" gives 12: the number starts after the letter.
    const int n = std::atoi(windowTag + 1);
    if (windowTagTable && n >= 0 && n < kWindowTagCount)
        windowTagTable[n] = 0;
    windowTag[0] = '\0';
}

QString TTaggedWindow::taggedTitle(const QString& title) const
{
    const QByteArray text = title.toLatin1();
    char buffer[256];
    if (hasWindowTag())
        std::snprintf(buffer, sizeof buffer, "%s : %s", windowTag, text.constData());
    else
        std::snprintf(buffer, sizeof buffer, "%s", text.constData());
    return QString::fromLatin1(buffer);
}

TTaggedWindow* taggedWindowOf(TObjectOwner* owner)
{
    return dynamic_cast<TTaggedWindow*>(owner);
}
