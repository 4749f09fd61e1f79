/*
 * Switches the application between a dark look and its undoing, and passes the questions about the
 * system's theme on to the platform layer. One flag links the two switches: each returns early
 * when the flag shows its work is already done, so repeated calls cost nothing and a light call
 * before a dark one changes nothing.
 */
#include "ui/frame/appearance.h"

#include "ui/frame/dark_mode.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

bool gDarkPaletteApplied = false;

// The platform layer answers from the Windows version and preference, or
// from the desktop's own settings elsewhere.
bool systemSupportsDarkMode()
{
    return platformSupportsDarkMode();
}

bool systemUsesDarkTheme()
{
    return platformUsesDarkTheme();
}

void applyDarkPalette()
{
    if (gDarkPaletteApplied)
        return;
    gDarkPaletteApplied = true;
    QApplication::setStyle(QStyleFactory::create("Fusion"));

    const QColor window(53, 53, 53);
    const QColor highlight(42, 130, 218);
    const QColor disabled(128, 128, 128);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(25, 25, 25));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, highlight);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Link, highlight);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    // A setColor without a group writes the role for every group, so these group-specific lines
    // must follow the general ones or be overwritten. darker(200) halves the brightness: active
    // buttons get 64 per channel, while inactive and disabled ones keep 53.
    palette.setColor(QPalette::Active, QPalette::Button, disabled.darker(200));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
    QApplication::setPalette(palette);
    qApp->setStyleSheet("QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid white; }");
}

void applyLightPalette()
{
    if (!gDarkPaletteApplied)
        return;
    gDarkPaletteApplied = false;
    // An empty sheet replaces the whole application-wide style sheet, not just the tool-tip rule.
    qApp->setStyleSheet(QString());
}
