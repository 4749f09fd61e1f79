#include "ui/frame/shared_gl_context.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Exported by Qt Gui (it is how the toolkit's own modules install the
// context that Qt::AA_ShareOpenGLContexts otherwise makes at start-up).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

QOpenGLContext* gSharedContext = nullptr;

void deleteSharedContext()
{
    qt_gl_set_global_share_context(nullptr);
    delete gSharedContext;
    gSharedContext = nullptr;
}

} // namespace

void ensureSharedGlContext()
{
    if (QOpenGLContext::globalShareContext() || !QCoreApplication::instance())
        return;
    gSharedContext = new QOpenGLContext;
    gSharedContext->setFormat(QSurfaceFormat::defaultFormat());
    gSharedContext->create();
    qt_gl_set_global_share_context(gSharedContext);
    qAddPostRoutine(deleteSharedContext);
    // Qt warns that the attribute belongs before the application object;
    // here it is set on purpose, with the context it stands for.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
}
