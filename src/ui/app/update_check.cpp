/*
 * Asks a version source for a short text, compares its numbers with the running version and, if
 * they show a newer one, offers the update page in a browser. UpdateCheck::start reads the address
 * from the settings, loads a source if none was given, and hands it a callback that leads to
 * checkVersionText. That method compares, runs the dialog and ends in openInBrowser. The flags
 * started_ and offered_ hold an UpdateCheck to one start and one offer.
 */
#include "ui/app/update_check.h"
#include "ui/frame/shared_gl_context.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QCoreApplication>
#include <QLibrary>
#include <QSettings>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/log.h"
#include "core/numeric.h"
#include "core/user_interaction.h"
#include "ui/app/update_dialog.h"

// checkVersionText reads these when the text arrives, so they must be filled in before that. While
// they are still 0.0.0, a server version such as 2.1.0 has another major number and brings no
// offer.
int gVersionMajor = 0;
int gVersionMinor = 0;
int gVersionPatch = 0;

namespace {

BrowserOpener gBrowserOpener;

} // namespace

int leadingVersionNumber(const char* line)
{
    // strtol stops at the first character that is no digit, so "7 beta" gives 7 and "beta" gives
    // 0. Where long is wider than int, a plain cast could turn a huge number into a small or
    // negative one; the two limits prevent that.
    const long value = std::strtol(line, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

ServerVersion compareVersionText(const QString& text, int runningMajor, int runningMinor,
                                 int runningPatch)
{
    ServerVersion server;
    char buffer[256];
    // Latin-1 has one byte per character, so the cut at 255 splits none and leaves the last place
    // of the buffer for the terminator.
    const QByteArray bytes = text.toLatin1().left(255);
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';

    char* cursor = buffer;
    char line[256];
    if (!readTextLine(line, sizeof line, &cursor))
        return server;
    server.major = leadingVersionNumber(line);
    if (server.major != runningMajor)
        return server;

    if (!readTextLine(line, sizeof line, &cursor))
        return server;
    server.minor = leadingVersionNumber(line);
    // With 2.4.1 running, 2.5 is newer at once and 2.3 is not, whatever patch follows; 2.4.3 goes
    // on to the patch, where 3 > 1 makes it newer.
    if (server.minor != runningMinor) {
        server.newer = server.minor > runningMinor;
        return server;
    }

    if (!readTextLine(line, sizeof line, &cursor))
        return server;
    server.patch = leadingVersionNumber(line);
    server.newer = server.patch > runningPatch;
    return server;
}

bool openInBrowser(const QUrl& url)
{
    if (gBrowserOpener)
        return gBrowserOpener(url);
    return QDesktopServices::openUrl(url);
}

BrowserOpener setBrowserOpener(BrowserOpener opener)
{
    BrowserOpener previous = std::move(gBrowserOpener);
    gBrowserOpener = std::move(opener);
    return previous;
}

// ---------------------------------------------------------------------------

VersionSource::~VersionSource() = default;

QString webEngineRefusal(unsigned effectiveUserId, const QProcessEnvironment& environment)
{
    if (effectiveUserId != 0)
        return QString();
    // Any value but an empty one or "0" counts as switched off, "1" as well as "yes".
    const QString disabled = environment.value(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")).trimmed();
    if (!disabled.isEmpty() && disabled != QLatin1String("0"))
        return QString();
    const QStringList flags =
        environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (flags.contains(QStringLiteral("--no-sandbox")))
        return QString();
    return QStringLiteral("Quarvex runs as root, where the web engine does not start");
}

std::unique_ptr<VersionSource> loadWebVersionSource(const QString& modulePath)
{
    // The engine's refusal would end the program: ask before loading it.
    const QString refusal = webEngineRefusal(unsigned(geteuid()), QProcessEnvironment::systemEnvironment());
    if (!refusal.isEmpty()) {
        logLine(qPrintable(QStringLiteral("The update check is skipped: %1.").arg(refusal)));
        return nullptr;
    }
    // The web engine draws through OpenGL and needs the shared context
    // before it is loaded.
    ensureSharedGlContext();
    // The module stays loaded for the rest of the run (a QLibrary unloads
    // only when told to): the page and the web engine's threads live in it.
    QLibrary module(modulePath);
    using Create = VersionSource* (*)();
    // resolve loads the library if needed and returns null both for a failed load and for a
    // missing symbol. The plain name is found because the module exports it with C linkage.
    const auto create = reinterpret_cast<Create>(module.resolve("quarvexCreateVersionChecker"));
    if (!create) {
        logLine(qPrintable(QStringLiteral("The update check is skipped: %1.").arg(module.errorString())));
        return nullptr;
    }
    return std::unique_ptr<VersionSource>(create());
}

std::unique_ptr<VersionSource> loadWebVersionSource()
{
    return loadWebVersionSource(QCoreApplication::applicationDirPath() + QStringLiteral("/libquarvex_web.so"));
}

// ---------------------------------------------------------------------------

const char* const UpdateCheck::kVersionUrlKey = "update/versionurl";
const char* const UpdateCheck::kUpdatePageUrlKey = "update/pageurl";

UpdateCheck::UpdateCheck(std::unique_ptr<VersionSource> source) : source_(std::move(source)) {}

UpdateCheck::~UpdateCheck() = default;

bool UpdateCheck::start()
{
    if (started_)
        return false;
    const QString address = QSettings().value(kVersionUrlKey).toString().trimmed();
    const QUrl url = QUrl::fromUserInput(address);
    if (address.isEmpty() || !url.isValid())
        return false;
    // Set before the source is loaded, so a failed load is not tried again. A blank or invalid
    // address has returned earlier and leaves the flag alone, so a later call can still start.
    started_ = true;
    if (!source_)
        source_ = loadWebVersionSource();
    if (!source_)
        return false;
    source_->fetch(url, [this](const QString& text) { checkVersionText(text); });
    return true;
}

void UpdateCheck::checkVersionText(const QString& text)
{
    server_ = compareVersionText(text, gVersionMajor, gVersionMinor, gVersionPatch);
    if (!server_.newer || offered_)
        return;
    // Set before the dialog runs: its event loop could deliver another text, which must not open a
    // second dialog.
    offered_ = true;

    const QString running =
        QString::asprintf("%d.%d.%d", gVersionMajor, gVersionMinor, gVersionPatch);
    const QString current =
        QString::asprintf("%d.%d.%d", server_.major, server_.minor, server_.patch);
    TUpdateApplicationDialog dialog(running, current);
    if (QPushButton* go = dialog.buttonBox->button(QDialogButtonBox::Ok))
        go->setText(QStringLiteral(" Go to Update Page "));
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
        return;
    const QString page = QSettings().value(kUpdatePageUrlKey).toString().trimmed();
    if (!page.isEmpty())
        openInBrowser(QUrl::fromUserInput(page));
}

// ---------------------------------------------------------------------------

QByteArray takeDownloadedBytes(QNetworkReply* reply)
{
    if (!reply)
        return QByteArray();
    const QByteArray bytes = reply->readAll();
    // Deletion waits for the event loop, so this can be called from a slot of the reply itself.
    reply->deleteLater();
    return bytes;
}

QString replyErrorLine(QNetworkReply::NetworkError code)
{
    if (code == QNetworkReply::ConnectionRefusedError || code == QNetworkReply::RemoteHostClosedError)
        return QStringLiteral("Error\n");
    return QStringLiteral("Error Code = %1\n").arg(static_cast<int>(code));
}
