#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <unistd.h>

#include "core/log.h"
#include "ui/app/update_check.h"
#include "ui/app/update_dialog.h"
#include "scripted_user_interaction.h"

namespace {

struct VersionCase {
    const char* text;
    bool newer;
    int major, minor, patch;
};

// Hands back a fixed text instead of loading anything.
class FixedVersionSource : public VersionSource
{
public:
    FixedVersionSource(QString text, int* fetches) : text_(std::move(text)), fetches_(fetches) {}
    void fetch(const QUrl& url, Done done) override
    {
        ++*fetches_;
        lastUrl = url;
        done(text_);
    }
    QUrl lastUrl;

private:
    QString text_;
    int* fetches_;
};

// Keeps what is logged while it lives.
struct RecordedLog : LogSink {
    RecordedLog() : previous(setLogSink(this)) {}
    ~RecordedLog() override { setLogSink(previous); }
    void logString(const QString& text) override { lines << text; }
    void logLine(const QString& text) override { lines << text; }
    void show() override {}
    QStringList lines;
    LogSink* previous;
};

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gVersionMajor = 2;
        gVersionMinor = 1;
        gVersionPatch = 1;
        previousOpener_ = setBrowserOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        setBrowserOpener(previousOpener_);
        QSettings().remove("update");
        gVersionMajor = gVersionMinor = gVersionPatch = 0;
    }
    std::vector<QUrl> opened;

private:
    BrowserOpener previousOpener_;
};

} // namespace

TEST(UpdateCheck, ComparesTheServerVersionWithTheRunningOne)
{
    const VersionCase cases[] = {
        {"2\n1\n2", true, 2, 1, 2},
        {"2\n2\n0", true, 2, 2, 0},  // the minor decides
        {"2\n2\n", true, 2, 2, 0},   // ... without reading a patch line
        {"2\n1\n1", false, 2, 1, 1},
        {"2\n0\n9", false, 2, 0, 0},
        {"2\n1", false, 2, 1, 0},
        {"\n\n 2\n 1\n 2\n", true, 2, 1, 2},
        {"2\r\n1\r\n3 (bug fixes)\r\n", true, 2, 1, 3},
        {"3\n0\n0", false, 3, 0, 0},
        {"<html>not found</html>", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const VersionCase& c : cases) {
        const ServerVersion v = compareVersionText(c.text, 2, 1, 1);
        EXPECT_EQ(v.newer, c.newer) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
    }

    // Only the first 255 bytes count: the patch line lies beyond them here.
    const QString longText = "2\n1\n" + QString(300, ' ') + "2\n";
    EXPECT_FALSE(compareVersionText(longText, 2, 1, 1).newer);
    const ServerVersion garbage = compareVersionText(QString(100000, QChar(0x263A)), 2, 1, 1);
    EXPECT_FALSE(garbage.newer);
}

TEST_F(UpdateCheckTest, NoAddressNoCheck)
{
    int fetches = 0;
    UpdateCheck check(std::make_unique<FixedVersionSource>("9\n9\n9", &fetches));
    EXPECT_FALSE(check.start());
    EXPECT_EQ(fetches, 0);
    EXPECT_TRUE(scriptedUi().calls.empty());
}

// The web-engine source lives in a module of its own, loaded only when a
// check starts; where the module is missing, no check starts.
TEST_F(UpdateCheckTest, WebSourceComesFromItsModule)
{
    RecordedLog log;
    EXPECT_EQ(loadWebVersionSource(QStringLiteral("/nonexistent/libquarvex_web.so")), nullptr);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("The update check is skipped: ")) << log.lines[0].toStdString();

    // Without a module (or, run by root, without a web engine that would
    // start) the check is skipped with one line and the program runs on.
    log.lines.clear();
    QSettings().setValue(UpdateCheck::kVersionUrlKey, "http://127.0.0.1:9/version.txt");
    UpdateCheck besideTheTests; // looks beside this test program, where no module is
    EXPECT_FALSE(besideTheTests.start());
    EXPECT_FALSE(besideTheTests.start());
    EXPECT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(scriptedUi().calls.empty());
    bool ranOn = false;
    QTimer::singleShot(0, [&ranOn] { ranOn = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranOn);

    // The module that is there is loaded, where the engine would start.
    const bool engineStarts =
        webEngineRefusal(unsigned(geteuid()), QProcessEnvironment::systemEnvironment()).isEmpty();
    EXPECT_EQ(loadWebVersionSource(QStringLiteral(QUARVEX_WEB_MODULE)) != nullptr, engineStarts);
}

// Run by root, the web engine's sandbox refuses to start and ends the whole
// program; only a sandbox the user turned off lets it start.
TEST(UpdateCheck, WebEngineRefusesRootUnlessTheSandboxIsOff)
{
    const struct {
        unsigned user;
        const char* variable;
        const char* value;
        bool refused;
    } cases[] = {
        {1000, nullptr, nullptr, false},
        {0, nullptr, nullptr, true},
        {0, "QTWEBENGINE_DISABLE_SANDBOX", "1", false},
        {0, "QTWEBENGINE_DISABLE_SANDBOX", "0", true},
        {0, "QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", false},
        {0, "QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandboxing", true},
        {1000, "QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", false},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        if (c.variable)
            environment.insert(c.variable, c.value);
        EXPECT_EQ(!webEngineRefusal(c.user, environment).isEmpty(), c.refused)
            << c.user << " " << (c.variable ? c.variable : "") << "=" << (c.value ? c.value : "");
    }
}

TEST_F(UpdateCheckTest, OffersOnceAndOpensThePageOnlyWhenAccepted)
{
    QSettings().setValue(UpdateCheck::kVersionUrlKey, "https://updates.example.org/quarvex/version.txt");
    QSettings().setValue(UpdateCheck::kUpdatePageUrlKey, "https://updates.example.org/quarvex/");

    int fetches = 0;
    auto source = std::make_unique<FixedVersionSource>("2\n1\n2\n", &fetches);
    FixedVersionSource* sourceSeen = source.get();
    UpdateCheck check(std::move(source));
    QStringList shown;
    scriptedUi().queueDialog([&shown](QDialog* dialog) {
        auto* offer = qobject_cast<TUpdateApplicationDialog*>(dialog);
        ASSERT_NE(offer, nullptr);
        shown << offer->versionNumber->text() << offer->newVersionNumber->text()
              << offer->buttonBox->button(QDialogButtonBox::Ok)->text()
              << offer->buttonBox->button(QDialogButtonBox::Cancel)->text();
        dialog->accept(); // " Go to Update Page "
    });
    ASSERT_TRUE(check.start());
    EXPECT_EQ(sourceSeen->lastUrl, QUrl("https://updates.example.org/quarvex/version.txt"));
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].text, "TUpdateApplicationDialog");
    EXPECT_EQ(shown, QStringList({"2.1.1", "2.1.2", " Go to Update Page ", "Not Now"}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://updates.example.org/quarvex/"));

    // Never a second offer or a second load in the same run.
    EXPECT_FALSE(check.start());
    check.checkVersionText("2\n3\n0");
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(scriptedUi().calls.size(), 1u);

    // "Not Now" opens nothing.
    UpdateCheck declined(std::make_unique<FixedVersionSource>("2\n2\n0", &fetches));
    scriptedUi().queueDialog([](QDialog* dialog) { dialog->reject(); });
    ASSERT_TRUE(declined.start());
    EXPECT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(opened.size(), 1u);
}

// The download slots against an HTTP server of the test's own on the loopback
// address: a served version file comes back whole and, compared, offers the
// update; a refused connection and a missing file give their debug lines.
TEST_F(UpdateCheckTest, DownloadsFromALocalServer)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const QByteArray request = socket->readAll();
            const bool known = request.startsWith("GET /version.txt ");
            const QByteArray body = known ? "2\n1\n2\n" : "missing";
            socket->write(QByteArray(known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                          "Content-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());

    QNetworkAccessManager manager;
    auto fetch = [&manager](const QString& url, QByteArray* bytes, QString* error) {
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                         [error](QNetworkReply::NetworkError code) { *error = replyErrorLine(code); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(reply->isFinished());
        *bytes = takeDownloadedBytes(reply);
    };

    QByteArray bytes;
    QString error;
    fetch(base + "/version.txt", &bytes, &error);
    EXPECT_EQ(bytes, "2\n1\n2\n");
    EXPECT_TRUE(error.isEmpty());
    int fetches = 0;
    UpdateCheck check(std::make_unique<FixedVersionSource>(QString::fromLatin1(bytes), &fetches));
    scriptedUi().queueDialog([](QDialog* dialog) { dialog->reject(); });
    check.checkVersionText(QString::fromLatin1(bytes));
    EXPECT_TRUE(check.serverVersion().newer);
    EXPECT_EQ(scriptedUi().calls.size(), 1u);

    fetch(base + "/other.txt", &bytes, &error);
    EXPECT_EQ(error, QStringLiteral("Error Code = %1\n").arg(int(QNetworkReply::ContentNotFoundError)));

    const quint16 port = server.serverPort();
    server.close();
    error.clear();
    fetch(QStringLiteral("http://127.0.0.1:%1/version.txt").arg(port), &bytes, &error);
    EXPECT_EQ(error, "Error\n");
    EXPECT_TRUE(bytes.isEmpty());
}
