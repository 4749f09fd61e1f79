/*
 * Keeps the copied objects in one owning list, draws them together and opens pasted documents as
 * copies. New content first deletes the old through clearObjectClipboard(), and the list itself is
 * then replaced, so a list pointer kept across a copy dangles. The system clipboard is handled
 * apart: it receives pictures, and a flag in the application records whether it is up to date.
 */
#include "ui/frame/object_clipboard.h"

#include "core/color.h"
#include "core/drawing.h"
#include "core/object.h"
#include "core/object_list.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <vector>

#include "ui/app/quarvex_application.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/diffraction/diffraction_window.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"
#include "model/image/image_transforms.h"
#include "model/interface/interface.h"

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
    // Left equal to right marks "nothing found yet". An empty clipboard leaves this rectangle at
    // the origin as the result.
    QRect running(QPoint(0, 0), QPoint(0, 0));
    for (ObjectListNode* node = objects->head; node; node = node->next) {
        const QRect* r = node->object->rect();
        if (!r)
            continue;
        // The first rectangle replaces the start value, since a union with it would stretch the
        // bounds to (0, 0). Corners (10, 10)-(20, 20) and then (30, 5)-(40, 15) give (10, 5)-(40,
        // 20).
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

void clearObjectClipboard()
{
    TObjectList* list = gObjectClipboard->objects;
    // Collected first, because detaching changes the list that the loop walks.
    std::vector<TObject*> held;
    for (ObjectListNode* node = list->head; node; node = node->next)
        held.push_back(node->object);
    for (TObject* object : held) {
        // Detached before deletion, so that the list never holds a pointer to a deleted object.
        list->detach(object);
        delete object;
    }
}

void putObjectOnClipboard(TObject* object)
{
    // The object must not be on the clipboard already: it would be deleted here and then added.
    if (gObjectClipboard->objects->count > 0) {
        clearObjectClipboard();
        delete gObjectClipboard->objects;
        gObjectClipboard->objects = new TObjectList;
    }
    gObjectClipboard->objects->add(object);
}

void copyImageToSystemClipboard(QImage picture)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(picture, QClipboard::Clipboard);
}

void updateSystemClipboard(bool upToDate)
{
    if (!gApplication)
        return;
    // Set before the export, which therefore runs with the flag already false.
    gApplication->systemClipboardUpToDate = upToDate;
    if (!upToDate)
        gApplication->exportClipboardToSystem();
}

void copyWindowPicture(const QImage& picture)
{
    clearObjectClipboard();
    delete gObjectClipboard->objects;
    gObjectClipboard->objects = new TObjectList;
    copyImageToSystemClipboard(picture);
    // True records the picture just placed as current and skips the export.
    updateSystemClipboard(true);
}

bool openCopyOfClipboardDocument(TObject* object)
{
    if (!object)
        return false;
    // The type tag decides which cast is valid. Each case opens a copy, so the clipboard keeps its
    // own object and can be pasted again. Cross-sections and interfaces open here as well.
    switch (object->typeTag()) {
    case kObjectKindImage: {
        auto* copy = new TImage(*static_cast<TImage*>(object), nullptr);
        copy->setTitle(copyTitle(static_cast<TImage*>(object)->name));
        copy->showInWindow(nullptr, nullptr);
        return true;
    }
    case kObjectKindCrystal: openCrystalWindow(new TCrystal(*static_cast<TCrystal*>(object))); return true;
    case kObjectKindRecipLattice:
        if (TObject* copy = object->clone())
            openDiffractionWindow(static_cast<TRecipLattice*>(copy));
        return true;
    case kObjectKindCrossSection: (new TCrossSection(*static_cast<TCrossSection*>(object)))->openWindow(); return true;
    case kObjectKindInterface: (new TInterface(*static_cast<TInterface*>(object)))->openWindow(); return true;
    default: return false;
    }
}
