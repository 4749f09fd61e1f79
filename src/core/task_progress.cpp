#include "core/task_progress.h"

#include <algorithm>

namespace {

ProgressViewFactory& installedFactory()
{
    static ProgressViewFactory factory;
    return factory;
}

// Reports over a job: as fine as the progress bar draws, so the bar moves
// smoothly and a Cancel is heard within a thousandth of the work.
constexpr qint64 kReportsPerJob = 1000;

// The outermost scope of steps on this thread; null when none lives.
thread_local TaskProgressSteps* tSteps = nullptr;

} // namespace

ProgressView::~ProgressView() = default;

void ProgressView::restart(const QString&, qint64) {}

ProgressViewFactory setProgressViewFactory(ProgressViewFactory factory)
{
    std::swap(installedFactory(), factory);
    return factory;
}

TaskProgress::TaskProgress(const QString& label, qint64 total)
    : step_(std::max<qint64>(total / kReportsPerJob, 1))
{
    if (tSteps && tSteps->view_) {
        view_ = tSteps->view_.get();
        view_->restart(label, total);
        return;
    }
    if (!installedFactory())
        return;
    std::unique_ptr<ProgressView> made = installedFactory()(label, total);
    view_ = made.get();
    if (tSteps)
        tSteps->view_ = std::move(made);
    else
        own_ = std::move(made);
}

TaskProgress::~TaskProgress() = default;

bool TaskProgress::advance(qint64 done)
{
    if (cancelled_)
        return false;
    if (!view_)
        return true;
    if (done < nextReport_)
        return true;
    nextReport_ = (std::max<qint64>(done, 0) / step_ + 1) * step_;
    cancelled_ = !view_->update(done);
    return !cancelled_;
}

TaskProgressSteps::TaskProgressSteps()
{
    if (!tSteps)
        tSteps = this;
}

TaskProgressSteps::~TaskProgressSteps()
{
    if (tSteps == this)
        tSteps = nullptr;
}

void TaskProgressSteps::announce(const QString& label)
{
    if (tSteps && tSteps->view_)
        tSteps->view_->restart(label, 0);
}

std::unique_ptr<ProgressView> TaskProgressSteps::takeView()
{
    return tSteps == this ? std::move(view_) : nullptr;
}
