#include "ui/app/web/version_checker.h"

#include "core/log.h"

#include <QPointer>
#include <QWebEnginePage>

VersionChecker::VersionChecker()
{
    connect(this, &VersionChecker::finished, this, [this](bool ok) {
        if (!page_)
            return;
        // No answer (no network, no server) changes nothing but this line;
        // the text is read either way, as a server's error page can carry it.
        if (!ok)
            logLine(qPrintable(QStringLiteral("The update check found no version file at %1.")
                                   .arg(page_->requestedUrl().toDisplayString())));
        // The text arrives later; the page may be gone by then.
        QPointer<VersionChecker> self(this);
        page_->toPlainText([self](const QString& text) {
            if (self && self->done_) {
                const VersionSource::Done done = std::move(self->done_);
                self->done_ = nullptr;
                done(text);
            }
        });
    });
}

VersionChecker::~VersionChecker()
{
    delete page_;
}

void VersionChecker::fetch(const QUrl& url, Done done)
{
    if (page_)
        return; // the version file loads once per run
    done_ = std::move(done);
    page_ = new QWebEnginePage();
    connect(page_, &QWebEnginePage::loadFinished, this, &VersionChecker::render);
    page_->load(url);
}

void VersionChecker::render(bool ok)
{
    emit finished(ok);
}

// The module's one entry point, looked up by name when it is loaded.
extern "C" Q_DECL_EXPORT VersionSource* quarvexCreateVersionChecker()
{
    return new VersionChecker;
}
