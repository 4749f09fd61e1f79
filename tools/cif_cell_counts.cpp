// Development-time program: what opening each CIF file gives, one line a
// file, so that two builds of the reader can be compared over a collection
// of real files (target cif_cell_counts).
//
//   cif_cell_counts DICTIONARY_FOLDER FILE...
//
// Each file is opened as File > Open opens it. Its line holds the file, then
// for every structure the per-element atoms of its unit cell (count and
// summed occupancy), then every message the user is shown, each on one
// line. Reading a file writes its cache beside it: run on copies.

#include "core/user_interaction.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "resources_init.h"
#include "silent_interaction.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <map>

namespace {

class RecordingInteraction : public SilentInteraction
{
public:
    QStringList shown;
    void showMessage(const QString& text, const QString&, MessageIcon) override
    {
        shown << QString(text).replace('\n', QStringLiteral(" | "));
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: cif_cell_counts DICTIONARY_FOLDER FILE...\n");
        return 2;
    }
    initQuarvexResources();
    RecordingInteraction ui;
    setUserInteraction(&ui);
    loadCovalentRadii();
    const QString dictionaries = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        ui.shown.clear();
        CifStructures structures;
        QStringList parts{QString::fromLocal8Bit(argv[i])};
        if (readCifStructures(dictionaries, QString::fromLocal8Bit(argv[i]), structures)) {
            for (int k = 0; k < structures.count(); ++k) {
                const TCrystal* crystal = structures.at(k);
                if (!crystal) {
                    parts << QStringLiteral("structure %1 not built").arg(k + 1);
                    continue;
                }
                std::map<int, std::pair<int, double>> cell;
                for (int a = 0; a < crystal->unitCellAtomCount; ++a) {
                    auto& entry = cell[crystal->cellAtoms[a].atomicNumber];
                    ++entry.first;
                    entry.second += crystal->cellAtoms[a].occupancy;
                }
                QStringList elements;
                for (const auto& [z, entry] : cell)
                    elements << QStringLiteral("%1 %2 (%3)")
                                    .arg(QLatin1String(elementSymbolOf(z)))
                                    .arg(entry.first)
                                    .arg(entry.second, 0, 'f', 3);
                parts << QStringLiteral("structure %1: %2").arg(k + 1).arg(elements.join(QStringLiteral(", ")));
            }
        } else {
            parts << QStringLiteral("not opened");
        }
        for (const QString& message : ui.shown)
            parts << QStringLiteral("message: ") + message;
        std::printf("%s\n", parts.join('\t').toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
