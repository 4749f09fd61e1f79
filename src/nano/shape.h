#pragma once

// The polyhedral outline every crystal object owns (its faces and drawing
// arrive with the shape code proper).

#include "core/object.h"

class TCrystalObject;

class TShape : public TObject
{
public:
    explicit TShape(TCrystalObject* owner = nullptr) : owner(owner) { kind = kObjectKindShape; }
    TShape(const TShape& other) : TObject() { kind = kObjectKindShape; }
    ~TShape() override = default;

    TObject* clone() override { return new TShape(*this); }

    TCrystalObject* owner = nullptr; // not owned
};
