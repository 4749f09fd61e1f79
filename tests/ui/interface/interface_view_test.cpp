#include <gtest/gtest.h>

#include <cmath>

#include "model/crystal/crystal.h"
#include "interface_test_support.h"

TEST(InterfaceView, ZoomFitAndDrags)
{
    CubicPair pair;
    TInterface interface(pair.a.get(), pair.b.get(), defaultParameters());
    interface.fitView(880, 657);
    EXPECT_NEAR(interface.zoom, 11.826, 1e-3);

    // Zooming in and out again returns to the same pan.
    const float panX = interface.panX, panY = interface.panY;
    interface.scaleBy(2.0);
    interface.scaleBy(0.5);
    EXPECT_NEAR(interface.panX, panX, 1e-3);
    EXPECT_NEAR(interface.panY, panY, 1e-3);

    // A drag of (10, 3) pixels at zoom 2 moves the grain 5 A along x only.
    interface.zoom = 2.0f;
    interface.selectedGrain = interface.crystalA;
    interface.translateGrainByDrag(10.0f, 3.0f);
    EXPECT_EQ(interface.translationA, Vector4(5.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(interface.translationB, Vector4());

    // A grain turned past a whole turn keeps the rest of it.
    interface.rotationA = 365.0f;
    interface.previousRotationVector = Vector4(10, 0, 0, 0);
    interface.rotationVector = Vector4(10, -10, 0, 0); // (u x v).z < 0: +45 degrees
    interface.rotateGrainByDrag();
    EXPECT_NEAR(interface.rotationA, 50.0f, 1e-4);
    EXPECT_EQ(interface.parameters.orientation.rotationCrystalA, interface.rotationA);
    interface.rotationA = -365.0f;
    interface.previousRotationVector = Vector4(10, 0, 0, 0);
    interface.rotationVector = Vector4(10, 10, 0, 0);
    interface.rotateGrainByDrag();
    EXPECT_NEAR(interface.rotationA, -50.0f, 1e-4);

    // A drag vector without length turns nothing (no NaN enters the view).
    interface.previousRotationVector = Vector4();
    interface.rotationVector = Vector4(5, 5, 0, 0);
    interface.rotateByDrag(0, 0, true);
    EXPECT_EQ(interface.orientationMatrix[0][0], 1.0);
    // With only the patterns shown a drag turns nothing.
    interface.latticeView = 1;
    interface.rotateByDrag(10, 10, false);
    EXPECT_EQ(interface.orientationMatrix[0][0], 1.0);
}
