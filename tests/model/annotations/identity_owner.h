#pragma once

// A crystal object whose screen is its model space, with a front and back
// depth and a block depth of the test's choosing. With a permuted view the
// model x axis points into the screen (screen = (model z, model y, model x)),
// so that the model x axis is seen end-on and the model z axis lies along
// the screen's x. A zoom scales all three screen coordinates.

#include "model/crystal/crystal_object.h"

class IdentityOwner : public TCrystalObject
{
public:
    explicit IdentityOwner(float front_ = -10.0f, float back_ = 30.0f, float block = 20.0f)
        : front(front_), back(back_), block_(block)
    {
    }

    Vector3 cartesianToScreen(const Vector3& p) override
    {
        return zoom * (permuted ? Vector3(p.z, p.y, p.x) : p);
    }
    Vector3 screenToCartesian(const Vector3& s) override
    {
        const Vector3 m = (1.0 / zoom) * s;
        return permuted ? Vector3(m.z, m.y, m.x) : m;
    }
    float minimumDepth() override { return front; }
    float maximumDepth() override { return back; }
    float blockDepth() override { return block_; }

    float front;
    float back;
    float block_;
    bool permuted = false;
    double zoom = 1.0; // screen units per model unit, in all three axes
};
