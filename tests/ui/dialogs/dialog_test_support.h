#pragma once

// Shared by the dialog tests: the element table loaded once, widgets found
// by object name, and typing, clicking and cell edits as a user makes them.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "scripted_user_interaction.h"
#include "ui/app/application_command_links.h"
#include "ui/app/open_commands.h"
#include "ui/app/quarvex_application.h"
#include "ui/frame/window.h"

#include <algorithm>
#include <iterator>
#include <memory>

// The wurtzite ZnO crystal the dialog walks start from.
inline std::unique_ptr<TCrystal> wurtzite()
{
    QFile source(QDir::cleanPath(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crosssection/zno_wurtzite.at")));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    auto crystal = std::make_unique<TCrystal>(new StructureFileRecord(text.constData(), kStructureFileNative));
    crystal->setName(QStringLiteral("ZnO"));
    return crystal;
}

class DialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadCovalentRadii(); }
};

// The named child; fails the test when it is missing.
template <typename T>
T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Replaces the field's text key by key, as typing does (textEdited fires).
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(field, &erase);
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
    }
}

inline void pressAt(QWidget* widget, const QPoint& point, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), widget->mapToGlobal(QPointF(point)), button,
                      button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Opens the cell's editor and types into it without committing.
inline QLineEdit* startEditing(QTableWidget* table, int row, int column, const QString& text)
{
    table->setCurrentCell(row, column);
    table->editItem(table->item(row, column));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor)
        editor = table->viewport()->findChild<QLineEdit*>();
    EXPECT_NE(editor, nullptr);
    if (editor)
        editor->setText(text);
    return editor;
}

inline QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* cell = table->item(row, column);
    return cell ? cell->text() : QString();
}

// A window's Open Recent entry: the application opens its file.
inline bool isRecentFileEntry(const QAction* action)
{
    const auto* window = qobject_cast<const TWindow*>(action->parent());
    return window && std::find(std::begin(window->recentFileActions), std::end(window->recentFileActions), action)
                         != std::end(window->recentFileActions);
}

// Runs a command as its menu does: the application's commands through the
// functions their slots call (the tests run on a plain QApplication).
inline void triggerAsItsMenuDoes(QAction* action)
{
    if (isRecentFileEntry(action)) {
        openStructurePath(action->data().toString());
        return;
    }
    for (const ApplicationCommandLink& link : applicationCommandLinks())
        if (action->objectName() == QLatin1String(link.action)) {
            for (const ApplicationCommandFunction& f : applicationCommandFunctions())
                if (qstrcmp(f.slot, link.slot) == 0)
                    f.run();
            return;
        }
    action->trigger();
}
