// Frames of the crystal's OpenGL view at 100,000 atoms (the shared block of
// offset face-centred cells, 25 x 25 x 40 cells, ball and stick without
// bonds, in an 800 x 800 widget), drawn the ways the view can draw them:
//   instanced  - the atoms as one instanced draw, detail falling with the count;
//   per_atom   - a sphere display list called once per atom, the same detail
//                (contexts without instancing);
//   fine_per_atom - the 32 x 32 sphere called once per atom in every frame,
//                as every atom was drawn before the detail fell.
// BM_FirstPicture: a new widget shown and its first frame read back (the
// context, the shader, the sphere mesh and the atoms' buffer all made).
// BM_RotationStep: one mouse step of a turn (half a degree about each view
// axis: the list re-projected and re-sorted) and the frame read back.
// Needs a display with OpenGL: run under
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/bench_crystal_gl_frames
// (Mesa's software renderer); without OpenGL the cases are skipped.
// Measured on 8 shared cores at a load of about 10: first picture 2.3 s
// instanced (28 s fine per atom at a load of 16); rotation step 0.33 s
// instanced, 0.51 s per atom, 11.1 s fine per atom (34x faster instanced).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <memory>

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/drawing_gl.h"
#include "model/crystal/crystal.h"
#include "ui/gl3d/atom_spheres_gl.h"
#include "ui/gl3d/opengl_widget.h"
#include "offset_fcc_block.h"

namespace {

enum Way { kInstanced, kPerAtom, kFinePerAtom };
const char* const kWayNames[] = {"instanced", "per_atom", "fine_per_atom"};

// The view as it drew every atom before: a 32 x 32 sphere list compiled for
// the frame and called once per atom.
class FinePerAtomWidget : public TOpenGLWidget
{
protected:
    void paintGL() override
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLUquadric* quadric = newSmoothQuadric();
        const GLuint sphere = glGenLists(1);
        glNewList(sphere, GL_COMPILE);
        gluSphere(quadric, 1.0, 32, 32);
        glEndList();
        Vector4 origin(0.0, 0.0, 0.0, 0.0);
        crystal->fractionalToViewInPlace(origin);
        for (int i = 0; i < crystal->displayCount; ++i) {
            const DisplayAtom& d = crystal->displayAtoms[i];
            glPushMatrix();
            glTranslatef(static_cast<float>(d.viewX + origin.x), static_cast<float>(d.viewY + origin.y),
                         static_cast<float>(d.viewZ + origin.z));
            glColor3d(d.atom.color.red * 0.8 / 65535.0, d.atom.color.green * 0.8 / 65535.0,
                      d.atom.color.blue * 0.8 / 65535.0);
            const double r = crystal->radiusScale * d.atom.radius;
            glScaled(r, r, r);
            glCallList(sphere);
            glPopMatrix();
        }
        glDeleteLists(sphere, 1);
        gluDeleteQuadric(quadric);
        glFlush();
    }
};

std::unique_ptr<TCrystal> makeCrystal()
{
    auto crystal = makeOffsetFccBlock(25, 25, 40);
    crystal->displayStyle = 0;
    crystal->showBonds = false;
    crystal->setOpenGLMode(true);
    return crystal;
}

std::unique_ptr<TOpenGLWidget> makeWidget(Way way, TCrystal* crystal)
{
    allowInstancedAtomSpheres(way == kInstanced);
    std::unique_ptr<TOpenGLWidget> widget =
        way == kFinePerAtom ? std::make_unique<FinePerAtomWidget>() : std::make_unique<TOpenGLWidget>();
    widget->crystal = crystal;
    widget->backgroundKind = 1;
    widget->resize(800, 800);
    return widget;
}

bool haveOpenGL(benchmark::State& state)
{
    QString why;
    if (openGLAvailable(&why))
        return true;
    state.SkipWithError(why.toLocal8Bit().constData());
    return false;
}

// Pixels that are not the black background: the picture was drawn.
int drawnPixels(const QImage& frame)
{
    int count = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            count += (frame.pixel(x, y) & 0xffffff) != 0;
    return count;
}

void BM_FirstPicture(benchmark::State& state)
{
    if (!haveOpenGL(state))
        return;
    const Way way = static_cast<Way>(state.range(0));
    auto crystal = makeCrystal();
    int drawn = 0;
    for (auto _ : state) {
        auto widget = makeWidget(way, crystal.get());
        widget->show();
        const QImage frame = widget->grabFramebuffer();
        state.PauseTiming();
        drawn = drawnPixels(frame);
        widget.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["atoms"] = crystal->displayCount;
    state.counters["drawn_px"] = drawn;
    state.SetLabel(kWayNames[way]);
    allowInstancedAtomSpheres(true);
}
BENCHMARK(BM_FirstPicture)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RotationStep(benchmark::State& state)
{
    if (!haveOpenGL(state))
        return;
    const Way way = static_cast<Way>(state.range(0));
    auto crystal = makeCrystal();
    auto widget = makeWidget(way, crystal.get());
    widget->show();
    widget->grabFramebuffer();
    int drawn = 0;
    for (auto _ : state) {
        crystal->rotateByDrag(1, 1, false);
        const QImage frame = widget->grabFramebuffer();
        state.PauseTiming();
        drawn = drawnPixels(frame);
        state.ResumeTiming();
    }
    state.counters["atoms"] = crystal->displayCount;
    state.counters["drawn_px"] = drawn;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(kWayNames[way]);
    widget.reset();
    allowInstancedAtomSpheres(true);
}
BENCHMARK(BM_RotationStep)->Arg(kInstanced)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RotationStep)->Arg(kPerAtom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RotationStep)->Arg(kFinePerAtom)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
