#pragma once

// The coordination polyhedron of an atom site. Atom records own one each
// (AtomSite::shape) and delete it through the virtual destructor; copies are
// made with the copy constructor.

#include "core/object.h"

class TCrystalObject;

class TCoordinationShape : public TObject
{
public:
    explicit TCoordinationShape(TCrystalObject* owner) : owner(owner) { kind = kObjectKindCoordinationShape; }
    TCoordinationShape(const TCoordinationShape& other) : TObject(), owner(other.owner)
    {
        kind = kObjectKindCoordinationShape;
    }
    ~TCoordinationShape() override = default;

    TObject* clone() override { return new TCoordinationShape(*this); }

    TCrystalObject* owner = nullptr; // not owned
};
