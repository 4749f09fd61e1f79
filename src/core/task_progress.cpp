#include "core/task_progress.h"

namespace {

ProgressViewFactory& installedFactory()
{
    static ProgressViewFactory factory;
    return factory;
}

// Often enough that the bar moves smoothly and Cancel answers at once.
constexpr qint64 kUpdateMilliseconds = 50;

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
    if (sinceUpdate_.isValid() && sinceUpdate_.elapsed() < kUpdateMilliseconds)
        return true;
    sinceUpdate_.start();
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
