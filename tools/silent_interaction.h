#pragma once

// The user interaction of the fuzz harnesses: nothing is shown, messages are
// counted, every question is dismissed and every prompt cancelled, except the
// whole-number prompts, which give integerAnswer when one is set (the
// program's one-line prompt asks through getText, and is cancelled when it
// asks again after refusing the answer).

#include "core/user_interaction.h"

#include <QColor>
#include <QStringList>

class SilentInteraction : public UserInteraction
{
public:
    long messages = 0;
    std::optional<int> integerAnswer;

    void showMessage(const QString&, const QString&, MessageIcon) override { ++messages; }
    int askQuestion(const QString&, const QString&, const QStringList&, int, int escape) override { return escape; }
    std::optional<QString> getOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QStringList> getOpenFileNames(const QString&, const QString&, const QString&) override
    {
        return {};
    }
    std::optional<QString> getSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> getExistingDirectory(const QString&, const QString&) override { return {}; }
    std::optional<QColor> getColor(const QColor&, const QString&) override { return {}; }
    std::optional<int> getInteger(const QString&, const QString&, int, int, int, int) override
    {
        return integerAnswer;
    }
    std::optional<double> getReal(const QString&, const QString&, double, double, double, int) override
    {
        return {};
    }
    std::optional<QString> getText(const QString&, const QString&, const QString& offered) override
    {
        const QString answer = integerAnswer ? QString::number(*integerAnswer) : QString();
        if (answer.isEmpty() || offered == answer)
            return {};
        return answer;
    }
    std::optional<int> getItem(const QString&, const QString&, const QStringList&, int) override { return {}; }
    int runDialog(QDialog*) override { return 0; }
};
