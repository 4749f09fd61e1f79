#pragma once

// Whether the desktop offers a dark appearance and whether the user chose it.
// On Windows the answer comes from the system version and the
// "AppsUseLightTheme" preference; on other desktops from the preferences
// that can be read without extra libraries: the freedesktop colour scheme
// (through the gsettings tool when it is installed), the GTK theme named in
// the environment or in the GTK settings files, and the KDE colour scheme.
// Without any of them the answer is light.

#include <QString>
#include <QVariant>
#include <optional>

// Windows 10 from build 17763 on, and every later major version.
bool windowsVersionSupportsDarkMode(int majorVersion, int buildNumber);
// The "AppsUseLightTheme" value (missing counts as 1, light); 0 means dark.
// A value that does not read as a number converts to 0 and so counts as dark.
bool windowsPreferenceIsDark(const QVariant& appsUseLightTheme);

// What a Linux or other desktop says about its appearance; empty where it
// says nothing.
struct DesktopThemePreferences {
    QString colorScheme;               // freedesktop: "prefer-dark", "prefer-light" or "default"
    QString gtkThemeEnvironment;       // GTK_THEME, such as "Adwaita:dark"
    std::optional<bool> gtkPreferDark; // gtk-application-prefer-dark-theme
    QString gtkThemeName;              // gtk-theme-name, such as "Adwaita-dark"
    QString kdeColorScheme;            // [General] ColorScheme, such as "BreezeDark"
};

// The decision, first answer wins: an explicit colour scheme ("prefer-dark"
// or "prefer-light"); a GTK_THEME whose variant or name ends in "dark"; the
// GTK prefer-dark setting; a GTK theme name ending in "dark"; a KDE colour
// scheme containing "dark"; otherwise light.
bool desktopPrefersDark(const DesktopThemePreferences& preferences);

// Reads the preferences of the running desktop: the environment, the GTK 3
// and 4 settings files and KDE's kdeglobals under the configuration folder,
// and the gsettings colour scheme when the tool is installed.
DesktopThemePreferences readDesktopThemePreferences();
// The same from a given configuration folder and GTK_THEME value; gsettings
// is asked only when its path is given.
DesktopThemePreferences readDesktopThemePreferences(const QString& configFolder, const QString& gtkThemeEnvironment,
                                                    const QString& gsettingsProgram);

// Starts the gsettings queries of readDesktopThemePreferences() now, so that
// they run while the program starts up; the next read takes their answers.
// Nothing on Windows or without gsettings.
void startDesktopThemeQueries();

// The answers the appearance code asks for on this platform.
bool platformSupportsDarkMode();
bool platformUsesDarkTheme();
