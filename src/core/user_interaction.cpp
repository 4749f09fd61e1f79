/*
 * Keeps the one current UserInteraction and builds the whole-number prompt on top of it. Callers
 * reach it through userInteraction(), which gives the installed object or, when none is installed,
 * a static fallback that prints to stderr and answers as a user who cancels would. The prompt
 * fetches text through that object, parses it and checks its range, and asks again until the text
 * is valid or the user cancels.
 */
#include "core/user_interaction.h"

#include <cstdio>

#include "core/log.h"

UserInteraction::~UserInteraction() = default;

namespace {

class FallbackUserInteraction final : public UserInteraction
{
public:
    void showMessage(const QString& text, const QString& title, MessageIcon) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    int askQuestion(const QString& text, const QString& title, const QStringList&, int,
                    int escapeButton) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        // The caller's own escape index comes back, so its code takes the same branch as for
        // Escape: with Cancel at index 1 passed as escapeButton, the answer is 1.
        return escapeButton;
    }
    std::optional<QString> getOpenFileName(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QStringList> getOpenFileNames(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> getSaveFileName(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> getExistingDirectory(const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QColor> getColor(const QColor&, const QString&) override { return std::nullopt; }
    std::optional<int> getInteger(const QString&, const QString&, int, int, int, int) override
    {
        return std::nullopt;
    }
    std::optional<double> getReal(const QString&, const QString&, double, double, double, int) override
    {
        return std::nullopt;
    }
    std::optional<QString> getText(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<int> getItem(const QString&, const QString&, const QStringList&, int) override
    {
        return std::nullopt;
    }
    // The core links no widgets: a dialog run without the application's
    // implementation counts as cancelled.
    int runDialog(QDialog*) override { return 0; }
};

FallbackUserInteraction gFallbackUserInteraction;
// Not owned: whoever installs an object must keep it alive until another, or nullptr, takes its
// place.
UserInteraction* gInstalledUserInteraction = nullptr;

} // namespace

UserInteraction& userInteraction()
{
    return gInstalledUserInteraction ? *gInstalledUserInteraction : gFallbackUserInteraction;
}

UserInteraction* setUserInteraction(UserInteraction* ui)
{
    // The raw pointer is returned, nullptr included, so that passing it back later restores
    // exactly the earlier state.
    UserInteraction* previous = gInstalledUserInteraction;
    gInstalledUserInteraction = ui;
    return previous;
}

int askForInteger(const char* prompt, int value, int minimum, int maximum)
{
    // On Cancel value comes back without a range check: value 0 with minimum 1 still gives 0.
    return askForIntegerOrNothing(QString::fromUtf8(prompt ? prompt : ""), value, minimum, maximum).value_or(value);
}

std::optional<int> askForIntegerOrNothing(const QString& prompt, int value, int minimum, int maximum)
{
    const QString& label = prompt;
    // The refusal names the prompt as the user reads it, without its colon;
    // of a prompt of several lines, the first, which asks the question.
    QString name = label.section(QLatin1Char('\n'), 0, 0).trimmed();
    // "Width::" becomes "Width"; a blank left before a colon is trimmed when the message is built.
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    QString offered = QString::number(value);
    for (;;) {
        const std::optional<QString> text = userInteraction().getText(QStringLiteral("Input"), label, offered);
        if (!text)
            return std::nullopt;
        bool ok = false;
        // A failed parse returns 0, which may lie within the range, so ok must be tested too.
        // Empty text, "2.5" and numbers too large for an int all fail.
        const int read = text->trimmed().toInt(&ok, 10);
        if (ok && read >= minimum && read <= maximum)
            return read;
        showMessage(QStringLiteral("\"%1\" must be a whole number from %2 to %3.")
                        .arg(name.trimmed())
                        .arg(minimum)
                        .arg(maximum));
        offered = *text;
    }
}
