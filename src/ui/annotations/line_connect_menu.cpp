// The connector's options menu: the widget side of its context menu. The
// choice is applied by TLineConnect::applyOptionsChoice.

#include "model/annotations/line_connect.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <cmath>
#include <iterator>

namespace {

const char* const kWidthItems[] = {"0.05", "0.1", "0.125", "0.15", "0.2", "0.25", "0.3", "0.4", "0.5"};
const char* const kRadiusItems[] = {"1.0", "1.125", "1.25", "1.5", "1.75", "2.0", "2.25"};

} // namespace

void TLineConnect::fillOptionsMenu(QMenu& menu)
{
    menu.setTitle(QMenu::tr("Connector Options"));
    menu.addSeparator();
    const bool tube = style.connectorType == 1;

    QMenu* typeMenu = menu.addMenu(QMenu::tr("Line Connector Type"));
    auto* typeGroup = new QActionGroup(typeMenu);
    const char* const types[] = {"Normal Line", "Tube"};
    for (int i = 0; i < 2; ++i) {
        QAction* action = typeMenu->addAction(QMenu::tr(types[i]));
        action->setCheckable(true);
        action->setChecked(style.connectorType == i);
        action->setData(QStringLiteral("type:%1").arg(i));
        typeGroup->addAction(action);
    }

    auto addValues = [&menu](const char* title, const char* const* items, int count, float current, bool enabled,
                             const QString& tag) {
        QMenu* sub = menu.addMenu(QMenu::tr(title));
        auto* group = new QActionGroup(sub);
        for (int i = 0; i < count; ++i) {
            QAction* action = sub->addAction(QString::fromLatin1(items[i]));
            action->setCheckable(true);
            const double value = QString::fromLatin1(items[i]).toDouble();
            action->setChecked(std::fabs(value - current) < 0.001);
            action->setData(tag + QString::fromLatin1(items[i]));
            group->addAction(action);
        }
        sub->setEnabled(enabled);
    };
    addValues("Line Width", kWidthItems, int(std::size(kWidthItems)), style.lineWidth, !tube,
              QStringLiteral("width:"));
    addValues("Tube Relative Radius", kRadiusItems, int(std::size(kRadiusItems)), style.tubeRadius, tube,
              QStringLiteral("radius:"));

    QAction* transparent = menu.addAction(QMenu::tr("Transparent Tubes"));
    transparent->setCheckable(true);
    transparent->setChecked(style.transparentTubes);
    transparent->setEnabled(tube);
    transparent->setData(QStringLiteral("transparent"));
    QAction* mesh = menu.addAction(QMenu::tr("Polygon Mesh"));
    mesh->setCheckable(true);
    mesh->setChecked(style.polygonMesh);
    mesh->setEnabled(tube);
    mesh->setData(QStringLiteral("mesh"));
}
