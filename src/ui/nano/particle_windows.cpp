// The particle commands' window side: the wait cursor over each build, the
// log window, the crystal windows the particles open in, and the message
// for a particle too large to build.

#include <QDir>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/frame/log_window.h"
#include "ui/frame/number_fields.h"
#include "ui/frame/small_widgets.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/wait_cursor.h"
#include "core/user_interaction.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/advanced_crystal_window.h"
#include "ui/crystalview/crystal_window.h"
#include "model/nano/icosahedral_particles.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/particle_parameters.h"
#include "model/nano/shape.h"

namespace {

// Half-heights past this are refused as typed: the particle would hold
// billions of atoms.
constexpr int kMostOctahedralPlanes = 1000;

// The log window comes first when the record asks for the vectors; the
// built crystal opens in a black crystal window.
void openParticle(const ParticleParameters& parameters,
                  TCrystal* (*build)(const ParticleParameters&, const ParticleLog&))
{
    if (parameters.logOutput)
        showLogWindow();
    const QString refusal = buildRefusalUnderWaitCursor(
        [&] {
            const ParticleLog log = [](const std::string& text) { logText(text.c_str()); };
            if (TCrystal* crystal = build(parameters, log))
                openCrystalWindow(crystal);
        },
        QStringLiteral("a particle"));
    if (!refusal.isEmpty())
        showMessage(refusal);
}

} // namespace

void createCubeOctahedralParticle(const ParticleParameters& parameters)
{
    openParticle(parameters, buildCubeOctahedralCrystal);
}

void createIcosahedralParticle(const ParticleParameters& parameters)
{
    openParticle(parameters, buildIcosahedralCrystal);
}

void createIcosidodecahedralParticle(const ParticleParameters& parameters)
{
    openParticle(parameters, buildIcosidodecahedralCrystal);
}

void createOctahedralTestParticle(float size)
{
    TShape* shape = createOctahedronShape(size);
    {
        WaitCursor wait;
        writeOctahedralTestParticle(size, QDir::homePath() + QStringLiteral("/test.xyz"));
    }
    auto* window = new TWindow(nullptr);
    // Its File > Close and Ctrl+W close it, as in every window.
    window->connectActions();
    window->addObject(shape);
    window->setWindowTitle(QStringLiteral("Octahedral"));
    // Its corners, half the size from the centre, a third of the window's
    // smaller side away from its middle: the whole shape shows, whatever
    // size was asked for.
    const double corner = 0.5 * std::fabs(static_cast<double>(size));
    if (corner > 0.0 && std::isfinite(corner))
        shape->setScale(std::min(window->width(), window->height()) / 3.0 / corner);
    shape->setCenter(static_cast<float>(window->width() / 2), static_cast<float>(window->height() / 2), 0.0f);
    shape->setSelected(true);
    window->show();
}

TCrystalWindow* createOctahedralParticleWindow(TCrystalWindow* window, int planes)
{
    if (!window || !window->crystal)
        return nullptr;
    TCrystal* particle = nullptr;
    if (const QString refusal = buildRefusalUnderWaitCursor(
            [&] { particle = buildOctahedralParticleCrystal(*window->crystal, planes); },
            QStringLiteral("a particle"));
        !refusal.isEmpty())
        showMessage(refusal);
    if (!particle)
        return nullptr;
    // Named like its window, so that Save As offers that name and not "untitled".
    particle->setName(QStringLiteral("Octahedral Particle"));
    auto* particleWindow = new TAdvancedCrystalWindow(particle, QString());
    particleWindow->setWindowColor(1);
    particleWindow->setUniqueWindowTitle(QStringLiteral("Octahedral Particle"));
    particleWindow->show();
    window->updateRecentFileActions();
    addToWindowsMenus(particleWindow);
    return particleWindow;
}

void runOctahedralParticleCommand(TCrystalWindow* window)
{
    // Asked again, with what was typed, until a count that gives a particle
    // or Cancel; beyond it the builder's size check speaks.
    const NumberRange planes = wholeFromTo(1, kMostOctahedralPlanes);
    QString typed = QStringLiteral("5");
    for (;;) {
        const std::optional<QString> text = userInteraction().getText(
            QStringLiteral("Input"), QStringLiteral("Enter # Planes for half-Height"), typed);
        if (!text)
            return;
        if (const std::optional<double> count = numberInRange(*text, planes)) {
            createOctahedralParticleWindow(window, static_cast<int>(*count));
            return;
        }
        refuseField(nullptr, QStringLiteral("# Planes for half-Height"), rangeRequirement(planes));
        typed = *text;
    }
}
