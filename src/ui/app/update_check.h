#pragma once

// Once per run the program reads a small version file from the update server
// and, when it names a newer minor or patch version under the running major
// version, offers to open the update page in the web browser. Nothing else
// depends on the answer: a missing or garbled file changes nothing.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// The running version, read from the compiled-in version resource at start-up
// (0.0.0 until then).
extern int gVersionMajor;
extern int gVersionMinor;
extern int gVersionPatch;

// The version named by the server's version file.
struct ServerVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    // A newer minor or patch version under the running major version.
    bool newer = false;
};

// The leading decimal number of a version line, held to the range of int;
// 0 when the line starts with no number.
int leadingVersionNumber(const char* line);

// Reads the first three non-empty lines of the version file (at most its first
// 255 bytes), each starting with one decimal number, and compares them with
// the running version. The minor number decides when it differs; the patch
// number is read only when the minor numbers agree. A different major version
// is never offered.
ServerVersion compareVersionText(const QString& text, int runningMajor, int runningMinor,
                                 int runningPatch);

// What a finished download holds; the reply is scheduled for deletion.
QByteArray takeDownloadedBytes(QNetworkReply* reply);
// The debug line of a failed download: "Error" for a refused or closed
// connection, "Error Code = n" otherwise, each with its line end.
QString replyErrorLine(QNetworkReply::NetworkError code);

// Opens an address in the desktop's web browser. Tests replace the call.
bool openInBrowser(const QUrl& url);
using BrowserOpener = std::function<bool(const QUrl&)>;
// Installs the call used by openInBrowser (empty: QDesktopServices). Returns
// the previous one.
BrowserOpener setBrowserOpener(BrowserOpener opener);

// Where the version file's plain text comes from.
class VersionSource
{
public:
    using Done = std::function<void(const QString& text)>;
    virtual ~VersionSource();
    // Starts loading url and calls done once with the loaded plain text (the
    // text of whatever page loaded, empty when nothing did).
    virtual void fetch(const QUrl& url, Done done) = 0;
};

// Why the web engine cannot make its page in a process of the effective user
// with the environment, or empty when it can. Run by root, the engine's
// sandbox refuses to start and ends the whole program, unless the user has
// turned the sandbox off.
QString webEngineRefusal(unsigned effectiveUserId, const QProcessEnvironment& environment);

// The web-engine version source, from the module libquarvex_web.so beside
// the program, loaded on the first call; null (with one log line) when the
// engine would refuse to start here or the module cannot be loaded.
std::unique_ptr<VersionSource> loadWebVersionSource();
// The same from the module at modulePath.
std::unique_ptr<VersionSource> loadWebVersionSource(const QString& modulePath);

// The update check of one run.
class UpdateCheck
{
public:
    // Settings keys of the two addresses. With no version address (the
    // default) no check starts.
    static const char* const kVersionUrlKey;
    static const char* const kUpdatePageUrlKey;

    // source: where the version file comes from; null loads the web-engine
    // source, only when a check actually starts.
    explicit UpdateCheck(std::unique_ptr<VersionSource> source = nullptr);
    ~UpdateCheck();

    // Starts loading the version file named in the settings. Returns false
    // when no address is set, a check has already been started, or the
    // web-engine source cannot be made (then the check is skipped; it never
    // ends or holds up the program).
    bool start();

    // Compares the version file's text with the running version and makes
    // the offer when the server has a newer version and no offer was made
    // in this run yet.
    void checkVersionText(const QString& text);

    const ServerVersion& serverVersion() const { return server_; }

private:
    std::unique_ptr<VersionSource> source_;
    ServerVersion server_;
    bool started_ = false;
    bool offered_ = false;
};
