#pragma once

// The atoms of the crystal's OpenGL view as one instanced draw: a unit-sphere
// mesh made once per detail, and per atom only its centre, radius and colour
// (20 bytes) in a buffer. A small shader lights each sphere as the
// fixed-function pipeline does (the light, material and light model in force,
// colour material for ambient and diffuse), so the picture matches the
// per-atom path kept for contexts without instancing. Drawing a sphere per
// atom through the fixed-function pipeline sends every vertex of every
// sphere from the main thread in every frame, which at 100,000 atoms takes
// seconds per frame.

#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLContext;

// Slices and stacks of one atom's sphere.
struct SphereDetail {
    int slices = 32;
    int stacks = 32;
    bool operator==(const SphereDetail&) const = default;
};

// The sphere detail for a frame of count atoms: 32 slices x 32 stacks up
// to 2,000 atoms, then slices falling with the square root of the count
// (stacks three quarters of them, at least 4), so that a frame holds at
// most about the triangles of 2,000 fine spheres, down to 6 x 4.
SphereDetail sphereDetailForAtomCount(int64_t count);

// One atom to draw: centre (model units of the frame), radius, colour.
struct SphereInstance {
    float x, y, z, radius;
    quint8 rgba[4];
};

// The mesh of a unit sphere: positions (also the normals) and triangles
// wound counter-clockwise seen from outside.
struct UnitSphereMesh {
    std::vector<float> points;     // x, y, z per vertex
    std::vector<quint16> triangles; // three vertex indices per triangle
};
UnitSphereMesh unitSphereMesh(SphereDetail detail);

// Off: available() answers false, so that the per-atom path draws (for
// comparing the two). On by default.
void allowInstancedAtomSpheres(bool allowed);

class AtomSpheresGL
{
public:
    AtomSpheresGL();
    ~AtomSpheresGL();
    AtomSpheresGL(const AtomSpheresGL&) = delete;
    AtomSpheresGL& operator=(const AtomSpheresGL&) = delete;

    // With the owning context current: true when it can draw instanced
    // (OpenGL 3.3 or later with the compatibility profile, the shader
    // compiled); decided once per context.
    bool available();
    // Draws the spheres with the current matrices, light and material;
    // false when nothing could be drawn (not available), so that the caller
    // draws them its own way.
    bool draw(const std::vector<SphereInstance>& spheres, SphereDetail detail);
    // With the owning context current: frees the buffers and the program.
    void release();

    // Filled by the caller for each frame; kept here so that its storage is
    // reused from frame to frame.
    std::vector<SphereInstance> frame;

private:
    struct Resources;
    std::unique_ptr<Resources> gl;
};
