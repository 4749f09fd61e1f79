#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <climits>
#include <cmath>
#include <utility>

#include "model/crystal/cif_dictionaries.h"
#include "model/crystal/program_globals.h"
#include "ui/app/quarvex_application.h"
#include "ui/app/update_check.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(CifDictionaries, MissingOnesAreCopiedAndPresentOnesKept)
{
    const QString source = QUARVEX_CIF_DIR;
    if (!QFile::exists(source + "/ddl_core"))
        GTEST_SKIP() << "no dictionaries beside the program";
    QTemporaryDir appData;
    const QString target = appData.path() + "/data/cif";

    // Fresh: the folders are made and both dictionaries copied.
    EXPECT_EQ(installCifDictionariesFrom(source, appData.path() + "/data"), 2);
    EXPECT_EQ(readAll(target + "/ddl_core"), readAll(source + "/ddl_core"));
    EXPECT_EQ(readAll(target + "/cif_mm.dic"), readAll(source + "/cif_mm.dic"));

    // Complete: nothing to do.
    EXPECT_EQ(installCifDictionariesFrom(source, appData.path() + "/data"), 0);

    // Partial (an earlier start left one missing): it is mended, and the one
    // that is there, even edited, is never replaced.
    ASSERT_TRUE(QFile::remove(target + "/cif_mm.dic"));
    writeFile(target + "/ddl_core", "user's own copy");
    EXPECT_EQ(installCifDictionariesFrom(source, appData.path() + "/data/"), 1);
    EXPECT_EQ(readAll(target + "/ddl_core"), "user's own copy");
    EXPECT_TRUE(QFile::exists(target + "/cif_mm.dic"));

    // Without a source folder the per-user folder is made empty; a later
    // start with dictionaries fills it.
    QTemporaryDir other;
    EXPECT_EQ(installCifDictionariesFrom(other.path() + "/nowhere", other.path()), 0);
    EXPECT_TRUE(QDir(other.path() + "/cif").exists());
    EXPECT_EQ(installCifDictionariesFrom(source, other.path()), 2);

    EXPECT_TRUE(cifDictionaryDirectory().endsWith("/cif"));
}

TEST(Version, ReadFromTheResourceAndZeroWhenMissing)
{
    struct Restore {
        ~Restore() { gVersionMajor = gVersionMinor = gVersionPatch = 0; }
    } restore;

    gVersionMajor = gVersionMinor = gVersionPatch = 0;
    EXPECT_TRUE(readVersionNumbers(":/Datafiles/version.txt"));
    EXPECT_EQ(gVersionMajor, 2);
    EXPECT_EQ(gVersionMinor, 1);
    EXPECT_EQ(gVersionPatch, 1);

    gVersionMajor = gVersionMinor = gVersionPatch = 0;
    EXPECT_FALSE(readVersionNumbers(":/Datafiles/no_version.txt"));
    EXPECT_EQ(gVersionMajor, 0);
    EXPECT_EQ(gVersionMinor, 0);
    EXPECT_EQ(gVersionPatch, 0);

    // Two lines give patch 0; garbage reads as nothing.
    QTemporaryDir dir;
    writeFile(dir.path() + "/two.txt", "\r\n3\r\n  4\r\n");
    EXPECT_TRUE(readVersionNumbers(dir.path() + "/two.txt"));
    EXPECT_EQ(gVersionMajor, 3);
    EXPECT_EQ(gVersionMinor, 4);
    EXPECT_EQ(gVersionPatch, 0);
    gVersionMajor = gVersionMinor = 0;
    writeFile(dir.path() + "/garbage.txt", QByteArray(100000, '\xff'));
    EXPECT_TRUE(readVersionNumbers(dir.path() + "/garbage.txt"));
    EXPECT_EQ(gVersionMajor, 0);

    // Numbers beyond the range of int are held at its ends.
    writeFile(dir.path() + "/huge.txt", "99999999999999999999\n-99999999999999999999\n7\n");
    EXPECT_TRUE(readVersionNumbers(dir.path() + "/huge.txt"));
    EXPECT_EQ(gVersionMajor, INT_MAX);
    EXPECT_EQ(gVersionMinor, INT_MIN);
    EXPECT_EQ(gVersionPatch, 7);
}

TEST(ProgramGlobals, DodecahedronIsRegularAndMatricesAreSigned)
{
    // Every vertex lies at sqrt(3) from the centre and has exactly three
    // neighbours at the edge length 2 / phi.
    const double edge = 2.0 / ((1.0 + std::sqrt(5.0)) / 2.0);
    for (int i = 0; i < 20; ++i) {
        const float* a = gDodecahedronVertices[i];
        EXPECT_NEAR(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), std::sqrt(3.0), 1e-5) << i;
        int neighbours = 0;
        for (int j = 0; j < 20; ++j) {
            const float* b = gDodecahedronVertices[j];
            const double d = std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
            if (j != i && std::fabs(d - edge) < 1e-5)
                ++neighbours;
        }
        EXPECT_EQ(neighbours, 3) << i;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(gIdentityMatrix[r][c], r == c ? 1.0 : 0.0);
            EXPECT_EQ(gInversionMatrix[r][c], r == c ? -1.0 : 0.0);
            EXPECT_EQ(gGeneratorMatrices[19][r][c], r == c ? 1.0 : 0.0);
        }
}

// Runs the real program on the offscreen platform with the further
// environment; it lists its visible windows after quitAfterMs and quits.
struct ProgramRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out, err;
};

ProgramRun runProgram(const QString& program, const QProcessEnvironment& extra, int quitAfterMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QUARVEX_QUIT_AFTER_MS", QString::number(quitAfterMs));
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    // A file that cannot be opened is reported by a message box, which the
    // offscreen platform would leave waiting: name none.
    process.start(program, {});
    ProgramRun run;
    run.finished = process.waitForFinished(60000);
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The program must show the tool palette and the log window and leave
// through the quit command with exit code 0: with nothing configured, and
// with an update address, where the check must neither end nor hold up the
// program (run by root, the web engine would refuse to start).
TEST(Startup, ProgramShowsPaletteAndLogWindowAndQuitsCleanly)
{
    const QString program = QString(QUARVEX_CIF_DIR) + "/../quarvex";
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built";
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath("norvale"));
    writeFile(config.path() + "/norvale/Quarvex.conf", "[update]\nversionurl=http://127.0.0.1:9/version.txt\n");
    QProcessEnvironment withUpdateAddress;
    withUpdateAddress.insert("XDG_CONFIG_HOME", config.path());

    for (const auto& [extra, quitAfterMs] : {std::pair{QProcessEnvironment(), 300},
                                            std::pair{withUpdateAddress, 2000}}) {
        const ProgramRun run = runProgram(program, extra, quitAfterMs);
        SCOPED_TRACE(run.err.toStdString());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains("visible: TToolWindow \"Tools\"")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("visible: TLogWindow")) << run.out.toStdString();
    }
}

} // namespace
