#pragma once

// Light and dark appearance of the application.

// Set while the dark palette is in force.
extern bool gDarkPaletteApplied;

// Whether the operating system offers a dark mode (Windows 10 build 17763 or
// later; other desktops can always be asked, see app/dark_mode.h).
bool systemSupportsDarkMode();
// Whether the user chose the dark theme (the "AppsUseLightTheme" preference
// on Windows, the desktop's colour scheme or theme elsewhere).
bool systemUsesDarkTheme();

// Fusion style with a dark palette and a tool-tip style sheet; once only.
void applyDarkPalette();
// Removes the tool-tip style sheet; the style and palette of the dark mode stay.
void applyLightPalette();
