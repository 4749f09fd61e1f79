#include "app/dark_mode.h"

#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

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

// gsettings prints a string value in single quotes.
QString askGsettings(const QString& program, const QString& key)
{
    QProcess process;
    process.start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), key});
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

} // namespace

DesktopThemePreferences readDesktopThemePreferences(const QString& configFolder, const QString& gtkThemeEnvironment,
                                                    const QString& gsettingsProgram)
{
    DesktopThemePreferences preferences;
    preferences.gtkThemeEnvironment = gtkThemeEnvironment;
    if (!gsettingsProgram.isEmpty())
        preferences.colorScheme = askGsettings(gsettingsProgram, QStringLiteral("color-scheme"));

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
        if (const auto scheme = iniValue(openIniFile(configFolder + "/kdeglobals"), QStringLiteral("ColorScheme")))
            preferences.kdeColorScheme = *scheme;
    }
    if (preferences.gtkThemeName.isEmpty() && !gsettingsProgram.isEmpty())
        preferences.gtkThemeName = askGsettings(gsettingsProgram, QStringLiteral("gtk-theme"));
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
                           QStandardPaths::findExecutable(QStringLiteral("gsettings")));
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
