#pragma once

// The CIF table tests' common ground: a text opened as File > Open opens it,
// and what of the result a row compares (the unit cell per element and the
// one message shown).

#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/crystal.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ciftext {

// The unit cell of one element: its atoms and their summed occupancy.
struct Held {
    int atoms;
    double occupancy;
    bool operator==(const Held&) const = default;
};

inline std::map<std::string, Held> heldPerElement(const TCrystal& crystal)
{
    std::map<std::string, Held> held;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        Held& h = held.try_emplace(crystal.cellAtoms[i].symbol, Held{0, 0.0}).first->second;
        ++h.atoms;
        h.occupancy += crystal.cellAtoms[i].occupancy;
    }
    return held;
}

// The unit cell holds the atoms of each element expected, and no other.
inline void expectHeld(const TCrystal& crystal, const std::map<std::string, Held>& expected)
{
    const std::map<std::string, Held> held = heldPerElement(crystal);
    EXPECT_EQ(held.size(), expected.size());
    for (const auto& [element, wanted] : expected) {
        SCOPED_TRACE(element);
        const auto found = held.find(element);
        if (found == held.end()) {
            ADD_FAILURE() << "no " << element << " in the unit cell";
            continue;
        }
        EXPECT_EQ(found->second.atoms, wanted.atoms);
        EXPECT_NEAR(found->second.occupancy, wanted.occupancy, 1e-9);
    }
}

// The unit cell's atoms by element symbol, each counted by its occupancy.
inline std::map<std::string, double> occupancyPerElement(const TCrystal& crystal)
{
    std::map<std::string, double> counts;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        counts[crystal.cellAtoms[i].symbol] += crystal.cellAtoms[i].occupancy;
    return counts;
}

struct Opened {
    std::unique_ptr<TCrystal> crystal;
    QString notice;  // the sentences of the one message, without its file line; empty for none
    QString failure; // the messages of a text that gave no single structure, its path written FILE
};

// The text written to `name`.cif in `dir` and opened.
inline Opened openText(const QTemporaryDir& dir, const std::string& name, const std::string& text)
{
    const QString path = dir.filePath(QString::fromStdString(name) + ".cif");
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
    scriptedUi().clear();
    std::vector<TCrystal*> crystals;
    Opened out;
    const bool ok = readCifCrystals(cifTestDictionaryFolder(), path, crystals);
    const QStringList messages = scriptedUi().messages();
    if (!ok || crystals.size() != 1) {
        out.failure = messages.join('|').replace(QDir::toNativeSeparators(path), QStringLiteral("FILE"));
        for (TCrystal* c : crystals)
            delete c;
        return out;
    }
    out.crystal.reset(crystals[0]);
    const QString head = QStringLiteral("In the file %1:\n").arg(QDir::toNativeSeparators(path));
    if (messages.size() == 1 && messages[0].startsWith(head))
        out.notice = messages[0].mid(head.size());
    else
        out.notice = messages.join('|');
    return out;
}

} // namespace ciftext
