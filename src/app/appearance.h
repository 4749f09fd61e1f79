#pragma once

// Light and dark appearance of the application.

// Set while the dark palette is in force.
extern bool gDarkPaletteApplied;

// Whether the operating system offers a dark mode (Windows 10 build 17763 or
// later); false elsewhere, so the program stays light.
bool systemSupportsDarkMode();
// Whether the user chose the dark theme (the "AppsUseLightTheme" preference).
bool systemUsesDarkTheme();

// Fusion style with a dark palette and a tool-tip style sheet; once only.
void applyDarkPalette();
// Removes the tool-tip style sheet; the style and palette of the dark mode stay.
void applyLightPalette();
