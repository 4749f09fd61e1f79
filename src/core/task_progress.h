#pragma once

// Progress of a long job that runs inline (reading a large image file): the
// job reports how far it has come and learns whether the user cancelled.
// The view (a progress window with a Cancel button) comes from a factory the
// application installs; it appears only when the job lasts longer than a
// moment. Without a factory nothing is shown and nothing is cancelled.

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class ProgressView
{
public:
    virtual ~ProgressView();
    // Shows done of the total; false once the user has cancelled.
    virtual bool update(qint64 done) = 0;
};

using ProgressViewFactory = std::function<std::unique_ptr<ProgressView>(const QString& label, qint64 total)>;

// Installs the factory of every later TaskProgress; an empty one removes it.
// Returns the one installed before.
ProgressViewFactory setProgressViewFactory(ProgressViewFactory factory);

class TaskProgress
{
public:
    TaskProgress(const QString& label, qint64 total);
    ~TaskProgress();
    TaskProgress(const TaskProgress&) = delete;
    TaskProgress& operator=(const TaskProgress&) = delete;

    // Cheap enough to call per row: the view hears of it a few times a
    // second. False once the user has cancelled (and from then on).
    bool advance(qint64 done);
    bool cancelled() const { return cancelled_; }

private:
    std::unique_ptr<ProgressView> view_;
    QElapsedTimer sinceUpdate_;
    bool cancelled_ = false;
};
