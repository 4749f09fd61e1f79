#pragma once

// The web-engine side of the update check, built as a module of its own
// (libquarvex_web.so beside the program) and loaded only when a check
// starts. The web engine makes an OpenGL context and loads several dozen
// libraries as soon as it is linked in, which would delay every start for
// a check that is off by default.

#include "ui/app/update_check.h"

#include <QObject>

class QWebEnginePage;

// Loads the version file with a web-engine page, which follows redirects and
// copes with whatever the server sends, and hands back its plain text.
class VersionChecker : public QObject, public VersionSource
{
    Q_OBJECT
public:
    VersionChecker();
    ~VersionChecker() override;

    void fetch(const QUrl& url, Done done) override;

signals:
    void finished(bool ok);

public slots:
    // Reached when the page has loaded; ok is ignored, the page's text is
    // read either way.
    void render(bool ok);

private:
    QWebEnginePage* page_ = nullptr;
    Done done_;
};
