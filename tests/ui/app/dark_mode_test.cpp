/*
 * Checks the choice between dark and light from the plain rules up to the running application.
 * Version numbers, registry-style values and filled-in preference structs are judged first,
 * without touching the system. Then settings files written to a temporary folder are read into the
 * same struct and judged by the same function, each step building on the files left by the one
 * before. The last test goes through the appearance layer, steered by the process-wide GTK_THEME
 * variable.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui/frame/appearance.h"
#include "ui/frame/dark_mode.h"

namespace {

TEST(DarkMode, WindowsVersionAndPreference)
{
    // Build 17763 is the lowest accepted for major version 10. The build does not count for other
    // majors: 11 passes with build 0, and 8 fails with 99999.
    EXPECT_TRUE(windowsVersionSupportsDarkMode(10, 17763));
    EXPECT_FALSE(windowsVersionSupportsDarkMode(10, 17762));
    EXPECT_TRUE(windowsVersionSupportsDarkMode(11, 0));
    EXPECT_FALSE(windowsVersionSupportsDarkMode(8, 99999));

    EXPECT_TRUE(windowsPreferenceIsDark(0));
    EXPECT_FALSE(windowsPreferenceIsDark(1));
    EXPECT_FALSE(windowsPreferenceIsDark(QVariant())); // missing counts as light
    // Text that is no number counts as dark although a missing value counts as light. Both convert
    // to 0 as integers, so a missing value has to be told apart before the conversion.
    EXPECT_TRUE(windowsPreferenceIsDark(QString("garbage")));
}

TEST(DarkMode, DesktopDecisionTable)
{
    struct Case {
        const char* scheme;
        const char* gtkEnv;
        std::optional<bool> preferDark;
        const char* themeName;
        const char* kde;
        bool dark;
    };
    // An explicit light or dark scheme decides alone, while "default" leaves the choice to the
    // later sources. A false gtkPreferDark does not overrule a dark theme name, as the Yaru-dark
    // row shows, and "Darkly-light" shows that merely containing "Dark" is not enough.
    const Case cases[] = {
        {"", "", std::nullopt, "", "", false},
        {"prefer-dark", "", std::nullopt, "", "", true},
        {"prefer-light", "Adwaita:dark", true, "Adwaita-dark", "BreezeDark", false},
        {"default", "Adwaita:dark", std::nullopt, "", "", true},
        {"", "Adwaita", std::nullopt, "", "", false},
        {"", "", true, "Adwaita", "", true},
        {"", "", false, "Yaru-dark", "", true},
        {"", "", std::nullopt, "Adwaita", "", false},
        {"", "", std::nullopt, "", "BreezeDark", true},
        {"", "", std::nullopt, "", "Breeze", false},
        {"", "", std::nullopt, "Darkly-light", "", false},
    };
    for (const Case& c : cases) {
        DesktopThemePreferences p;
        p.colorScheme = c.scheme;
        p.gtkThemeEnvironment = c.gtkEnv;
        p.gtkPreferDark = c.preferDark;
        p.gtkThemeName = c.themeName;
        p.kdeColorScheme = c.kde;
        EXPECT_EQ(desktopPrefersDark(p), c.dark)
            << c.scheme << "|" << c.gtkEnv << "|" << c.themeName << "|" << c.kde;
    }
}

TEST(DarkMode, ReadsTheDesktopSettingsFiles)
{
    QTemporaryDir config;
    const auto write = [&](const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(config.path() + "/" + name).absolutePath());
        QFile f(config.path() + "/" + name);
        // A failed open leaves only this lambda, not the test that calls it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };

    EXPECT_FALSE(desktopPrefersDark(readDesktopThemePreferences(config.path(), "", "")));

    write("gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-icon-theme-name=Adwaita\n");
    DesktopThemePreferences p = readDesktopThemePreferences(config.path(), "", "");
    EXPECT_EQ(p.gtkThemeName, "Adwaita-dark");
    EXPECT_TRUE(desktopPrefersDark(p));

    // GTK 4 settings win over GTK 3.
    write("gtk-4.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=false\n");
    p = readDesktopThemePreferences(config.path(), "", "");
    EXPECT_EQ(p.gtkThemeName, "Adwaita");
    EXPECT_EQ(p.gtkPreferDark, std::optional<bool>(false));
    EXPECT_FALSE(desktopPrefersDark(p));

    // The light GTK 4 file is still in place, so this shows that a dark KDE scheme wins over a
    // light GTK theme name.
    write("kdeglobals", "[General]\nColorScheme=BreezeDark\n");
    EXPECT_TRUE(desktopPrefersDark(readDesktopThemePreferences(config.path(), "", "")));
    EXPECT_TRUE(desktopPrefersDark(readDesktopThemePreferences(QString(), "Adwaita:dark", "")));

    // Garbage and oversized files read as saying nothing.
    write("kdeglobals", QByteArray(2 * 1024 * 1024, '\x01'));
    // The explicit length of 16 keeps the two trailing zero bytes, which a plain C string would
    // drop.
    write("gtk-4.0/settings.ini", QByteArray("\xff\xfe[Settings\n=\n\0\0", 16));
    p = readDesktopThemePreferences(config.path(), "", "");
    EXPECT_TRUE(p.kdeColorScheme.isEmpty());
    EXPECT_EQ(p.gtkThemeName, "Adwaita-dark"); // from the GTK 3 file
}

TEST(DarkMode, AppearanceAsksTheDesktopThroughTheLayer)
{
    const QByteArray saved = qgetenv("GTK_THEME");
    qputenv("GTK_THEME", "Adwaita:dark");
    EXPECT_TRUE(systemSupportsDarkMode());
    EXPECT_TRUE(systemUsesDarkTheme());
    qputenv("GTK_THEME", "Adwaita");
    EXPECT_FALSE(systemUsesDarkTheme()); // the test's own settings folder says nothing
    // A null array means the variable was not set, so it is removed again rather than left behind
    // for later tests.
    if (saved.isNull())
        qunsetenv("GTK_THEME");
    else
        qputenv("GTK_THEME", saved);
}

} // namespace
