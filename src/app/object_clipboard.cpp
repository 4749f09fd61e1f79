#include "app/object_clipboard.h"

#include "core/color.h"
#include "core/drawing.h"
#include "core/object.h"
#include "core/object_list.h"

#include <QRect>

namespace {
ObjectClipboard gTheClipboard;
}

ObjectClipboard* gObjectClipboard = &gTheClipboard;

ObjectClipboard::ObjectClipboard() : objects(new TObjectList) {}

ObjectClipboard::~ObjectClipboard()
{
    delete objects;
}

void ObjectClipboard::bounds(IntRect& out)
{
    QRect running(QPoint(0, 0), QPoint(0, 0));
    for (ObjectListNode* node = objects->head; node; node = node->next) {
        const QRect* r = node->object->rect();
        if (!r)
            continue;
        if (running.left() == running.right())
            running = *r;
        else
            unionQRect(running, *r, running);
    }
    intRectFromQRect(out, running);
}

void ObjectClipboard::draw(QPainter* painter)
{
    IntRect r;
    bounds(r);
    fillRectColor(painter, r, kWhiteColor);
    for (ObjectListNode* node = objects->head; node; node = node->next)
        node->object->draw(painter);
}
