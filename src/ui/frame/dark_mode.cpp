#include "ui/frame/dark_mode.h"

#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace {

// Settings files are a few kilobytes; a larger one is not read.
constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

bool endsWithDark(const QString& text)
{
    return text.trimmed().endsWith(QLatin1String("dark"), Qt::CaseInsensitive);
}

// An INI-style settings file, read once; nothing for a missing or oversized file.
std::optional<QSettings> openIniFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxSettingsFileSize)
        return std::nullopt;
    return std::optional<QSettings>(std::in_place, path, QSettings::IniFormat);
}

// The value of one key of an open INI file, or nothing.
std::optional<QString> iniValue(const std::optional<QSettings>& settings, const QString& key)
{
    if (!settings)
        return std::nullopt;
    const QVariant value = settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString().trimmed();
}

// One gsettings query, started at once and read when its answer is needed:
// the tool takes a noticeable part of a second to start, so the queries of
// a start-up run side by side and beside the program's own start-up work.
class GsettingsQuery
{
public:
    GsettingsQuery(const QString& program, const QString& key) : program(program), key(key)
    {
        process.start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), key});
    }
    ~GsettingsQuery()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(200);
        }
    }
    GsettingsQuery(const GsettingsQuery&) = delete;
    GsettingsQuery& operator=(const GsettingsQuery&) = delete;

    bool asks(const QString& otherProgram, const QString& otherKey) const
    {
        return program == otherProgram && key == otherKey;
    }

    // gsettings prints a string value in single quotes.
    QString answer()
    {
        if (!process.waitForFinished(1000)) {
            process.kill();
            process.waitForFinished(200);
            return QString();
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString();
        QString text = QString::fromUtf8(process.readAllStandardOutput().left(256)).trimmed();
        if (text.size() >= 2 && text.startsWith('\'') && text.endsWith('\''))
            text = text.mid(1, text.size() - 2);
        return text;
    }

private:
    QString program, key;
    QProcess process;
};

// Queries started ahead by startDesktopThemeQueries, each taken by the first
// read that asks the same.
std::unique_ptr<GsettingsQuery> gStartedScheme, gStartedTheme;

std::unique_ptr<GsettingsQuery> takeOrStart(std::unique_ptr<GsettingsQuery>& started, const QString& program,
                                            const QString& key)
{
    if (started && started->asks(program, key))
        return std::move(started);
    return std::make_unique<GsettingsQuery>(program, key);
}

QString findGsettings()
{
    return QStandardPaths::findExecutable(QStringLiteral("gsettings"));
}

} // namespace

void startDesktopThemeQueries()
{
#ifndef Q_OS_WIN
    const QString program = findGsettings();
    if (program.isEmpty())
        return;
    gStartedScheme = std::make_unique<GsettingsQuery>(program, QStringLiteral("color-scheme"));
    gStartedTheme = std::make_unique<GsettingsQuery>(program, QStringLiteral("gtk-theme"));
#endif
}

DesktopThemePreferences readDesktopThemePreferences(const QString& configFolder, const QString& gtkThemeEnvironment,
                                                    const QString& gsettingsProgram)
{
    DesktopThemePreferences preferences;
    preferences.gtkThemeEnvironment = gtkThemeEnvironment;
    // Both keys are asked at once; the theme's answer is used only when the
    // settings files name no theme.
    std::unique_ptr<GsettingsQuery> scheme, theme;
    if (!gsettingsProgram.isEmpty()) {
        scheme = takeOrStart(gStartedScheme, gsettingsProgram, QStringLiteral("color-scheme"));
        theme = takeOrStart(gStartedTheme, gsettingsProgram, QStringLiteral("gtk-theme"));
        preferences.colorScheme = scheme->answer();
    }

    if (!configFolder.isEmpty()) {
        // GTK 4 first: it is the newer of the two when both exist.
        for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
            if (!preferences.gtkThemeName.isEmpty() && preferences.gtkPreferDark)
                break;
            const auto file = openIniFile(configFolder + "/" + version + "/settings.ini");
            if (preferences.gtkThemeName.isEmpty())
                if (const auto name = iniValue(file, QStringLiteral("Settings/gtk-theme-name")))
                    preferences.gtkThemeName = *name;
            if (!preferences.gtkPreferDark)
                if (const auto flag = iniValue(file, QStringLiteral("Settings/gtk-application-prefer-dark-theme")))
                    preferences.gtkPreferDark = flag->compare("1") == 0 || flag->compare("true", Qt::CaseInsensitive) == 0;
        }
        // The INI reader files the keys of a [General] section at top level.
        if (const auto kde = iniValue(openIniFile(configFolder + "/kdeglobals"), QStringLiteral("ColorScheme")))
            preferences.kdeColorScheme = *kde;
    }
    if (preferences.gtkThemeName.isEmpty() && theme)
        preferences.gtkThemeName = theme->answer();
    return preferences;
}

bool windowsVersionSupportsDarkMode(int majorVersion, int buildNumber)
{
    if (majorVersion == 10)
        return buildNumber > 17762;
    return majorVersion > 10;
}

bool windowsPreferenceIsDark(const QVariant& appsUseLightTheme)
{
    const QVariant value = appsUseLightTheme.isValid() ? appsUseLightTheme : QVariant(1);
    return value.toInt() == 0;
}

bool desktopPrefersDark(const DesktopThemePreferences& preferences)
{
    const QString scheme = preferences.colorScheme.trimmed();
    if (scheme.compare(QLatin1String("prefer-dark"), Qt::CaseInsensitive) == 0)
        return true;
    if (scheme.compare(QLatin1String("prefer-light"), Qt::CaseInsensitive) == 0)
        return false;
    // GTK_THEME is "name" or "name:variant".
    if (endsWithDark(preferences.gtkThemeEnvironment))
        return true;
    if (preferences.gtkPreferDark.value_or(false))
        return true;
    if (endsWithDark(preferences.gtkThemeName))
        return true;
    return preferences.kdeColorScheme.contains(QLatin1String("dark"), Qt::CaseInsensitive);
}

DesktopThemePreferences readDesktopThemePreferences()
{
    return readDesktopThemePreferences(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                           qEnvironmentVariable("GTK_THEME"),
                           findGsettings());
}

bool platformSupportsDarkMode()
{
#ifdef Q_OS_WIN
    const QOperatingSystemVersion v = QOperatingSystemVersion::current();
    return windowsVersionSupportsDarkMode(v.majorVersion(), v.microVersion());
#else
    // Other desktops can always be asked; the answer may be "light".
    return true;
#endif
}

bool platformUsesDarkTheme()
{
#ifdef Q_OS_WIN
    QSettings settings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                       QSettings::NativeFormat);
    return windowsPreferenceIsDark(settings.value(QStringLiteral("AppsUseLightTheme")));
#else
    return desktopPrefersDark(readDesktopThemePreferences());
#endif
}
