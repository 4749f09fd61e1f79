#pragma once

#include "core/task_progress.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// A progress window for tests, installed for the object's lifetime: it
// records what it is told and, from the chosen report on, answers that the
// user cancelled. A window once cancelled stays cancelled, as a real one does.
struct RecordedProgress {
    int views = 0, updates = 0;
    int cancelAt = -1; // the update (from 0) at which Cancel is pressed; -1 never
    // Every label shown, in order: a window's first and each later step's.
    QStringList labels;
    // Cancel is pressed at a report of a step whose label starts so: the
    // first, or the one cancelAtStepReport (from 0) counts.
    QString cancelDuring;
    int cancelAtStepReport = 0;
    // What each label in labels was told, report by report.
    QList<QList<qint64>> stepReports;

    class View : public ProgressView
    {
    public:
        View(RecordedProgress& r, const QString& label) : r_(r)
        {
            ++r_.views;
            r_.labels << label;
            r_.stepReports.append(QList<qint64>());
        }
        bool update(qint64 done) override
        {
            r_.stepReports.last() << done;
            const bool duringChosen = !r_.cancelDuring.isEmpty() && r_.labels.last().startsWith(r_.cancelDuring)
                                      && r_.stepReports.last().size() > r_.cancelAtStepReport;
            if (r_.updates++ == r_.cancelAt || duringChosen)
                cancelled_ = true;
            return !cancelled_;
        }
        void restart(const QString& label, qint64) override
        {
            r_.labels << label;
            r_.stepReports.append(QList<qint64>());
        }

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

// A build run to its end told at least `steps` steps (by their labels), each
// told at least three times and moving forward.
inline void expectEveryStepAdvances(const RecordedProgress& whole, qsizetype steps)
{
    ASSERT_GE(whole.labels.size(), steps);
    for (qsizetype i = 0; i < whole.labels.size(); ++i) {
        SCOPED_TRACE(whole.labels[i].toStdString());
        const QList<qint64>& told = whole.stepReports[i];
        ASSERT_GE(told.size(), 3);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_LT(told.first(), told.last());
    }
}
