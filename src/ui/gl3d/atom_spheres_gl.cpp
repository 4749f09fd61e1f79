/*
 * Draws all atoms of a frame with one instanced call. The caller picks a detail with
 * sphereDetailForAtomCount and passes its spheres to draw(), which asks available() first; that
 * sets up the program and buffers once per context and remembers the outcome. The unit mesh is
 * uploaded again only when the detail changes, the per-atom buffer in each draw. release() must
 * run with the same context current for the buffers to be deleted, since the destructor does not
 * delete them.
 */
#include "ui/gl3d/atom_spheres_gl.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/log.h"
#include "core/numeric.h"

namespace {

// Up to this many atoms every sphere keeps the full 32 x 32 detail.
constexpr int64_t kFullDetailAtoms = 2000;
constexpr int kFullDetail = 32;
constexpr int kLeastDetail = 6;

// Attribute slots, bound before linking.
constexpr GLuint kUnitPoint = 0;
// xyz is the centre and w the radius, matching the first four floats of SphereInstance.
constexpr GLuint kCentreRadius = 1;
constexpr GLuint kColour = 2;

// The fixed-function lighting of one vertex (one light, directional or
// positional, infinite viewer, colour material for ambient and diffuse,
// front faces only), so that the instanced atoms look as the others do.
const char* const kVertexShader = R"(#version 120
attribute vec3 unitPoint;
attribute vec4 centreRadius;
attribute vec4 colour;
varying vec4 litColour;
void main()
{
    vec4 eye = gl_ModelViewMatrix * vec4(centreRadius.xyz + centreRadius.w * unitPoint, 1.0);
    gl_Position = gl_ProjectionMatrix * eye;
    vec3 n = normalize(gl_NormalMatrix * unitPoint);
    vec4 light = gl_LightSource[0].position;
    vec3 l = normalize(light.xyz - eye.xyz * light.w);
    float diffuse = max(dot(n, l), 0.0);
    vec3 c = gl_FrontMaterial.emission.rgb
             + colour.rgb * (gl_LightModel.ambient.rgb + gl_LightSource[0].ambient.rgb)
             + diffuse * colour.rgb * gl_LightSource[0].diffuse.rgb;
    if (diffuse > 0.0) {
        vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
        float shine = pow(max(dot(n, h), 0.0), gl_FrontMaterial.shininess);
        c += shine * gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb;
    }
    litColour = vec4(clamp(c, 0.0, 1.0), colour.a);
}
)";

const char* const kFragmentShader = R"(#version 120
varying vec4 litColour;
void main()
{
    gl_FragColor = litColour;
}
)";

// Shared by all AtomSpheresGL objects and read in each available() call, so a change takes effect
// at the next draw.
bool gInstancingAllowed = true;

} // namespace

void allowInstancedAtomSpheres(bool allowed)
{
    gInstancingAllowed = allowed;
}

// Triangles grow with slices times stacks, so scaling the slices by the square root of 2000 /
// count holds the total about level. For 8,000 atoms: 32 * sqrt(0.25) = 16 slices and 12 stacks.
// For 100,000 the formula gives about 4.5, which the clamp lifts to 6, with 4 stacks.
SphereDetail sphereDetailForAtomCount(int64_t count)
{
    if (count <= kFullDetailAtoms)
        return {kFullDetail, kFullDetail};
    const double scaled = kFullDetail * std::sqrt(double(kFullDetailAtoms) / double(count));
    const int n = std::clamp(roundToInt(scaled), kLeastDetail, kFullDetail);
    // Rows of latitude a little wider apart than the slices: a small
    // sphere's outline is drawn by its slices.
    return {n, std::max(4, n * 3 / 4)};
}

UnitSphereMesh unitSphereMesh(SphereDetail detail)
{
    // Three slices and two stacks are the least that enclose a volume. The upper limit of 64 gives
    // at most 65 * 65 = 4225 vertices, so each index fits in a quint16.
    const int slices = std::clamp(detail.slices, 3, 64);
    const int stacks = std::clamp(detail.stacks, 2, 64);
    UnitSphereMesh mesh;
    mesh.points.reserve(size_t(3 * (slices + 1) * (stacks + 1)));
    // Rows from the pole at +z to the pole at -z; the seam column is doubled.
    for (int i = 0; i <= stacks; ++i) {
        const double phi = M_PI * i / stacks;
        for (int j = 0; j <= slices; ++j) {
            const double theta = 2.0 * M_PI * j / slices;
            mesh.points.push_back(static_cast<float>(std::sin(phi) * std::cos(theta)));
            mesh.points.push_back(static_cast<float>(std::sin(phi) * std::sin(theta)));
            mesh.points.push_back(static_cast<float>(std::cos(phi)));
        }
    }
    // Vertices lie row by row with slices + 1 in each row, so the last column has its own index
    // and needs no wrap back to column 0.
    auto at = [slices](int i, int j) { return static_cast<quint16>(i * (slices + 1) + j); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // Down a row, then along it: counter-clockwise seen from outside.
            const quint16 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // In the last row b and c both lie on the lower pole, so this triangle would have no
            // area. The next test leaves out a, c, d in the first row for the same reason. A 32 x
            // 32 sphere thus has 2 * 32 * 31 = 1984 triangles.
            if (i + 1 < stacks)
                mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
            if (i > 0)
                mesh.triangles.insert(mesh.triangles.end(), {a, c, d});
        }
    return mesh;
}

// Everything that belongs to one OpenGL context. usable stays false until the whole setup has
// succeeded, so a failed setup is remembered too.
struct AtomSpheresGL::Resources {
    QOpenGLContext* context = nullptr;
    bool usable = false;
    QOpenGLShaderProgram program;
    GLuint meshBuffer = 0, indexBuffer = 0, instanceBuffer = 0;
    SphereDetail meshDetail{0, 0};
    GLsizei indexCount = 0;
};

AtomSpheresGL::AtomSpheresGL() = default;

// Defined here, where Resources is complete, as the unique_ptr needs that to destroy it.
AtomSpheresGL::~AtomSpheresGL() = default;

bool AtomSpheresGL::available()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // Tested before the cached answer, so switching instancing off keeps the resources for when it
    // is switched on again.
    if (!context || !gInstancingAllowed)
        return false;
    if (gl && gl->context == context)
        return gl->usable;
    // A context the widget no longer has took its objects with it.
    gl = std::make_unique<Resources>();
    // Stored before the checks that may fail: later calls then return the cached false instead of
    // compiling and logging again in each frame.
    gl->context = context;
    const QSurfaceFormat format = context->format();
    // The shaders use built-in matrices and light state that a core profile lacks, and
    // glVertexAttribDivisor is core from OpenGL 3.3.
    if (context->isOpenGLES() || format.version() < qMakePair(3, 3)
        || format.profile() == QSurfaceFormat::CoreProfile)
        return false;
    QOpenGLShaderProgram& program = gl->program;
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)
        || !program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader)) {
        logString(QStringLiteral("The atom shader of the 3-D view did not compile; atoms are drawn one by one: %1\n")
                      .arg(program.log()));
        return false;
    }
    // Locations take effect at the next link, so they must be bound before link().
    program.bindAttributeLocation("unitPoint", kUnitPoint);
    program.bindAttributeLocation("centreRadius", kCentreRadius);
    program.bindAttributeLocation("colour", kColour);
    if (!program.link()) {
        logString(QStringLiteral("The atom shader of the 3-D view did not link; atoms are drawn one by one: %1\n")
                      .arg(program.log()));
        return false;
    }
    QOpenGLExtraFunctions* f = context->extraFunctions();
    f->glGenBuffers(1, &gl->meshBuffer);
    f->glGenBuffers(1, &gl->indexBuffer);
    f->glGenBuffers(1, &gl->instanceBuffer);
    gl->usable = gl->meshBuffer && gl->indexBuffer && gl->instanceBuffer;
    return gl->usable;
}

bool AtomSpheresGL::draw(const std::vector<SphereInstance>& spheres, SphereDetail detail)
{
    if (!available())
        return false;
    // Nothing to draw counts as success, so the caller does not fall back to its own drawing.
    if (spheres.empty())
        return true;
    QOpenGLExtraFunctions* f = gl->context->extraFunctions();
    // meshDetail starts at 0 x 0, which sphereDetailForAtomCount never returns, so the first draw
    // uploads the mesh.
    if (!(gl->meshDetail == detail)) {
        const UnitSphereMesh mesh = unitSphereMesh(detail);
        f->glBindBuffer(GL_ARRAY_BUFFER, gl->meshBuffer);
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.points.size() * sizeof(float)), mesh.points.data(),
                        GL_STATIC_DRAW);
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->indexBuffer);
        f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.triangles.size() * sizeof(quint16)),
                        mesh.triangles.data(), GL_STATIC_DRAW);
        gl->indexCount = static_cast<GLsizei>(mesh.triangles.size());
        gl->meshDetail = detail;
    }
    gl->program.bind();
    // glVertexAttribPointer records the buffer bound at the time of the call, so each buffer must
    // be bound before its own pointers are set.
    f->glBindBuffer(GL_ARRAY_BUFFER, gl->meshBuffer);
    f->glVertexAttribPointer(kUnitPoint, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    f->glEnableVertexAttribArray(kUnitPoint);

    f->glBindBuffer(GL_ARRAY_BUFFER, gl->instanceBuffer);
    f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(spheres.size() * sizeof(SphereInstance)), spheres.data(),
                    GL_STREAM_DRAW);
    const GLsizei stride = sizeof(SphereInstance);
    f->glVertexAttribPointer(kCentreRadius, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    // GL_TRUE maps bytes 0 to 255 onto 0.0 to 1.0. The colour starts at byte 16 of the 20-byte
    // record.
    f->glVertexAttribPointer(kColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             reinterpret_cast<const void*>(offsetof(SphereInstance, rgba)));
    for (GLuint slot : {kCentreRadius, kColour}) {
        f->glEnableVertexAttribArray(slot);
        // Divisor 1 advances these attributes once per sphere, while unitPoint advances per
        // vertex.
        f->glVertexAttribDivisor(slot, 1);
    }
    f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->indexBuffer);
    f->glDrawElementsInstanced(GL_TRIANGLES, gl->indexCount, GL_UNSIGNED_SHORT, nullptr,
                               static_cast<GLsizei>(spheres.size()));

    // Attribute and buffer state outlives the draw. A divisor left at 1 would make later drawing
    // through these slots step per instance, and a bound buffer would turn client-memory pointers
    // into offsets.
    for (GLuint slot : {kCentreRadius, kColour}) {
        f->glVertexAttribDivisor(slot, 0);
        f->glDisableVertexAttribArray(slot);
    }
    f->glDisableVertexAttribArray(kUnitPoint);
    f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->program.release();
    return true;
}

void AtomSpheresGL::release()
{
    if (!gl)
        return;
    // The stored pointer is compared with the current context before it is used, so a context that
    // is not current is never touched here. After the reset, available() sets everything up anew.
    if (gl->context && gl->context == QOpenGLContext::currentContext()) {
        QOpenGLExtraFunctions* f = gl->context->extraFunctions();
        const GLuint buffers[3] = {gl->meshBuffer, gl->indexBuffer, gl->instanceBuffer};
        f->glDeleteBuffers(3, buffers);
        gl->program.removeAllShaders();
    }
    gl.reset();
}
