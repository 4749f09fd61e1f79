#include "scripted_user_interaction.h"

#ifdef QUARVEX_UI_TESTS
#include <QDialog>
#endif

QVariant ScriptedUserInteraction::next()
{
    if (answers_.empty())
        return QVariant();
    QVariant v = answers_.front();
    answers_.pop_front();
    return v;
}

QStringList ScriptedUserInteraction::messages() const
{
    QStringList out;
    for (const Call& c : calls)
        if (c.kind == "message")
            out << c.text;
    return out;
}

void ScriptedUserInteraction::showMessage(const QString& text, const QString& title, MessageIcon)
{
    calls.push_back({"message", title, text});
}

int ScriptedUserInteraction::askQuestion(const QString& text, const QString& title, const QStringList&,
                                         int, int escapeButton)
{
    calls.push_back({"question", title, text});
    const QVariant v = next();
    return v.isValid() ? v.toInt() : escapeButton;
}

std::optional<QString> ScriptedUserInteraction::getOpenFileName(const QString& caption, const QString&,
                                                                const QString& filter)
{
    calls.push_back({"open", caption, caption, QString(), filter});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> ScriptedUserInteraction::getOpenFileNames(const QString& caption, const QString&,
                                                                     const QString&)
{
    calls.push_back({"openMany", caption, caption});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toStringList();
}

std::optional<QString> ScriptedUserInteraction::getSaveFileName(const QString& caption, const QString& dir,
                                                                const QString& filter)
{
    calls.push_back({"save", caption, caption, dir, filter});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QString> ScriptedUserInteraction::getExistingDirectory(const QString& caption, const QString&)
{
    calls.push_back({"dir", caption, caption});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QColor> ScriptedUserInteraction::getColor(const QColor& initial, const QString& title)
{
    calls.push_back({"color", title, title, initial.name()});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.value<QColor>();
}

std::optional<int> ScriptedUserInteraction::getInteger(const QString& title, const QString& label, int, int,
                                                       int, int)
{
    calls.push_back({"int", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

std::optional<double> ScriptedUserInteraction::getReal(const QString& title, const QString& label, double,
                                                       double, double, int)
{
    calls.push_back({"real", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> ScriptedUserInteraction::getText(const QString& title, const QString& label,
                                                        const QString&)
{
    calls.push_back({"text", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<int> ScriptedUserInteraction::getItem(const QString& title, const QString& label,
                                                    const QStringList&, int)
{
    calls.push_back({"item", title, label});
    const QVariant v = next();
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

int ScriptedUserInteraction::runDialog(QDialog* dialog)
{
#ifdef QUARVEX_UI_TESTS
    if (!dialog)
        return 0;
    calls.push_back({"dialog", dialog->windowTitle(), dialog->objectName()});
    if (dialogScripts_.empty())
        return 0;
    // Popped before it runs, so that dialogs the script opens in turn take
    // the scripts queued after it.
    DialogScript script = std::move(dialogScripts_.front());
    dialogScripts_.pop_front();
    dialog->setResult(0);
    dialog->show();
    script(dialog);
    const int result = dialog->result();
    dialog->hide();
    return result;
#else
    // Below the UI there are no dialogs of the program to run.
    Q_UNUSED(dialog);
    return 0;
#endif
}
