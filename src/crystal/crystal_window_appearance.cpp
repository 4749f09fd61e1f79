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

ColorRGB crystalWindowLabelColor(TObjectOwner* owner)
{
    const int background = crystalWindowBackgroundKind(owner);
    if (background == kWhiteBackgroundKind)
        return kBlackColor;
    if (background == kCustomBackgroundKind)
        if (const auto* appearance = dynamic_cast<const CrystalWindowAppearance*>(crystalWindowOf(owner))) {
            const ColorRGB custom = appearance->customBackgroundColor();
            const double brightness = 0.299 * custom.red + 0.587 * custom.green + 0.114 * custom.blue;
            return brightness > 32768.0 ? kBlackColor : kWhiteColor;
        }
    return kWhiteColor;
}
