#include "crystal/crystal_window_appearance.h"

#include "app/window.h"

TWindow* documentWindowOf(TObjectOwner* owner)
{
    return dynamic_cast<TWindow*>(owner);
}

TWindow* crystalWindowOf(TObjectOwner* owner)
{
    TWindow* window = documentWindowOf(owner);
    return window && window->kind == kCrystalWindowKind ? window : nullptr;
}

int crystalWindowBackgroundKind(TObjectOwner* owner)
{
    TWindow* window = crystalWindowOf(owner);
    if (!window)
        return 0;
    if (const auto* appearance = dynamic_cast<const CrystalWindowAppearance*>(window))
        return appearance->backgroundColorKind();
    return kBlackBackgroundKind;
}

Vector3 crystalWindowShadingLight(TObjectOwner* owner)
{
    if (TWindow* window = crystalWindowOf(owner))
        if (const auto* appearance = dynamic_cast<const CrystalWindowAppearance*>(window))
            return appearance->shadingLightPosition();
    return kDefaultShadingLight;
}
