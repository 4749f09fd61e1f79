#pragma once

// Context menus in tests: a timer looks at the open pop-up menu while a
// context-menu event is handled, records its entries and dismisses it or
// triggers one of its entries.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

// Runs fn (which opens context menus) and returns the entries of the menus
// shown, in order ("-" for a separator). Each menu is dismissed, or its entry
// `choose` triggered. With `marks`, a checked entry ends in "*" and a
// disabled one in "~".
inline std::vector<QStringList> collectMenus(const std::function<void()>& fn, const QString& choose = QString(),
                                             bool marks = false)
{
    std::vector<QStringList> menus;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QStringList texts;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
            if (marks && !a->isSeparator())
                text += QString(a->isCheckable() && a->isChecked() ? "*" : "") + (a->isEnabled() ? "" : "~");
            texts.append(text);
            if (!choose.isEmpty() && a->text() == choose)
                chosen = a;
        }
        menus.push_back(texts);
        menu->hide();
        if (chosen)
            chosen->trigger();
    });
    timer.start();
    fn();
    timer.stop();
    return menus;
}
