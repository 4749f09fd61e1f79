#pragma once

#include "core/task_progress.h"

#include <memory>

// A progress window for tests, installed for the object's lifetime: it
// records what it is told and, from the chosen report on, answers that the
// user cancelled.
struct RecordedProgress {
    int views = 0, updates = 0;
    int cancelAt = -1; // the update (from 0) at which Cancel is pressed; -1 never

    class View : public ProgressView
    {
    public:
        explicit View(RecordedProgress& r) : r_(r) { ++r_.views; }
        bool update(qint64) override { return r_.updates++ != r_.cancelAt; }

    private:
        RecordedProgress& r_;
    };
    ProgressViewFactory previous;
    RecordedProgress()
    {
        previous = setProgressViewFactory(
            [this](const QString&, qint64) -> std::unique_ptr<ProgressView> { return std::make_unique<View>(*this); });
    }
    ~RecordedProgress() { setProgressViewFactory(previous); }
};
