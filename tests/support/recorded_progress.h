#pragma once

#include "core/task_progress.h"

#include <QStringList>

#include <memory>

// A progress window for tests, installed for the object's lifetime: it
// records what it is told and, from the chosen report on, answers that the
// user cancelled. A window once cancelled stays cancelled, as a real one does.
struct RecordedProgress {
    int views = 0, updates = 0;
    int cancelAt = -1; // the update (from 0) at which Cancel is pressed; -1 never
    // Every label shown, in order: a window's first and each later step's.
    QStringList labels;
    // Cancel is pressed at the first report of a step whose label starts so.
    QString cancelDuring;

    class View : public ProgressView
    {
    public:
        View(RecordedProgress& r, const QString& label) : r_(r)
        {
            ++r_.views;
            r_.labels << label;
        }
        bool update(qint64) override
        {
            const bool duringChosen = !r_.cancelDuring.isEmpty() && r_.labels.last().startsWith(r_.cancelDuring);
            if (r_.updates++ == r_.cancelAt || duringChosen)
                cancelled_ = true;
            return !cancelled_;
        }
        void restart(const QString& label, qint64) override { r_.labels << label; }

    private:
        RecordedProgress& r_;
        bool cancelled_ = false;
    };
    ProgressViewFactory previous;
    RecordedProgress()
    {
        previous = setProgressViewFactory([this](const QString& label, qint64) -> std::unique_ptr<ProgressView> {
            return std::make_unique<View>(*this, label);
        });
    }
    ~RecordedProgress() { setProgressViewFactory(previous); }
};
