/*
 * Answers appearance questions for an owner that may be null or no crystal window. The queries
 * filter by document kind, then look for an interface with dynamic_cast, and fall back to null or
 * a fixed value when either step fails.
 */
#include "model/crystal/crystal_window_appearance.h"

#include "core/object_owner.h"

TObjectOwner* crystalWindowOf(TObjectOwner* owner)
{
    return owner && owner->documentWindowKind() == kCrystalWindowKind ? owner : nullptr;
}

CrystalWindowLink::~CrystalWindowLink() = default;

CrystalWindowLink* crystalWindowLinkOf(TObjectOwner* owner)
{
    // A null from the kind filter passes through dynamic_cast as null.
    return dynamic_cast<CrystalWindowLink*>(crystalWindowOf(owner));
}

int crystalWindowBackgroundKind(TObjectOwner* owner)
{
    TObjectOwner* window = crystalWindowOf(owner);
    if (!window)
        return 0;
    if (const auto* appearance = dynamic_cast<const CrystalWindowAppearance*>(window))
        return appearance->backgroundColorKind();
    // A crystal window without the appearance interface counts as black; 0 is returned only for no
    // crystal window or by the interface itself.
    return kBlackBackgroundKind;
}

Vector3 crystalWindowShadingLight(TObjectOwner* owner)
{
    if (TObjectOwner* window = crystalWindowOf(owner))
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
            // The weights sum to 1, so brightness stays on the channel scale: green 60000 alone
            // gives 35220 and a black label, red 60000 alone 17940 and a white one.
            const double brightness = 0.299 * custom.red + 0.587 * custom.green + 0.114 * custom.blue;
            return brightness > 32768.0 ? kBlackColor : kWhiteColor;
        }
    return kWhiteColor;
}
