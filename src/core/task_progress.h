#pragma once

// Progress of a long job that runs inline (reading a large image file): the
// job reports how far it has come and learns whether the user cancelled.
// The view (a progress window with a Cancel button) comes from a factory the
// application installs; it appears only when the job lasts longer than a
// moment. Without a factory nothing is shown and nothing is cancelled.
// A job of several steps (opening a structure file: reading, filling the
// cell, the display list, the distance check) shows them all in one window
// through TaskProgressSteps.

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
    // The next step of a job shown in this window: its label and total.
    virtual void restart(const QString& label, qint64 total);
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

    // Cheap enough to call per row: the view hears of the first call and then
    // of each thousandth of the total the work passes (of every call when the
    // total is below a thousand), so that how often it is told, and so when
    // a Cancel is heard, depends on the work done and not on the machine's
    // speed. False once the user has cancelled (and from then on).
    bool advance(qint64 done);
    bool cancelled() const { return cancelled_; }

private:
    std::unique_ptr<ProgressView> own_; // null when the steps' window shows this job
    ProgressView* view_ = nullptr;
    qint64 step_ = 1;        // the work between two reports
    qint64 nextReport_ = 0;  // the count at which the view hears next
    bool cancelled_ = false;
};

// One window for the steps of a job. While a scope lives, every TaskProgress
// made on its thread shows its label and count in the scope's window, made by
// the first of them, instead of a window of its own; the window stays up until
// the scope ends, so a stretch between two steps that reports nothing (a large
// allocation, a window being built) leaves it on screen rather than nothing.
// An inner scope joins the outer one.
class TaskProgressSteps
{
public:
    TaskProgressSteps();
    ~TaskProgressSteps();
    TaskProgressSteps(const TaskProgressSteps&) = delete;
    TaskProgressSteps& operator=(const TaskProgressSteps&) = delete;

    // A step that reports nothing, such as building a window: the window, when
    // one is up already, shows its label with an empty bar.
    void announce(const QString& label);
    // Hands the window over (null when no step made one): the caller keeps it
    // up past the scope, for example until a new document window has drawn.
    std::unique_ptr<ProgressView> takeView();

private:
    friend class TaskProgress;
    std::unique_ptr<ProgressView> view_;
};
