#include "core/task_progress.h"

namespace {

ProgressViewFactory& installedFactory()
{
    static ProgressViewFactory factory;
    return factory;
}

// Often enough that the bar moves smoothly and Cancel answers at once.
constexpr qint64 kUpdateMilliseconds = 50;

} // namespace

ProgressView::~ProgressView() = default;

ProgressViewFactory setProgressViewFactory(ProgressViewFactory factory)
{
    std::swap(installedFactory(), factory);
    return factory;
}

TaskProgress::TaskProgress(const QString& label, qint64 total)
{
    if (installedFactory())
        view_ = installedFactory()(label, total);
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
