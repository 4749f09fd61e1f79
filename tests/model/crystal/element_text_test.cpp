// Every text that becomes an element goes through the one element lookup,
// which judges it whole: each of the 118 symbols gives its own element or,
// past uranium, a refusal naming it; junk names nothing; a damaged byte
// anywhere in the text refuses it. The readers of structure files (.at
// labels, XYZ species, CIF type symbols and labels) must refuse the same
// texts the same way, naming the line or site, and never read the element
// of the first letter ("N\xffa" is no nitrogen, "C\xffl" no carbon).

#include "all_element_symbols.h"
#include <gtest/gtest.h>

#include "cif/cif_library.h"
#include "model/crystal/cif_crystal_reader.h"
#include "model/crystal/cif_reader.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "cif_test_dictionaries.h"
#include "scripted_user_interaction.h"
#include "structure_file_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <string>

using structure_test::readText;

namespace {

// An .at file of one atom line.
QByteArray atFile(const QByteArray& atomLine)
{
    return "T\n1\n4 4 4 90 90 90\n2\n0 0 1\n1 1\n1 1\n" + atomLine +
           "\nCM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n1.5 0\n0 0 0 0\nx,y,z\n";
}

// The message a reader showed, or "" when it read the file.
std::string messageOf(const QByteArray& text, int format)
{
    scriptedUi().clear();
    const auto record = readText(text, format);
    if (record->ok)
        return std::string();
    return scriptedUi().messages().join('|').toStdString();
}

} // namespace

// The lookup itself: every symbol, as a typed field takes it and as a
// label (followed by a suffix) is read; what names nothing, and the
// damaged bytes, with the sentence that follows the text's subject.
TEST(ElementText, EverySymbolJunkAndDamagedBytesAreJudgedWhole)
{
    for (int z = 1; z <= 118; ++z) {
        const QByteArray symbol = kAllElements[z - 1];
        for (const QByteArray& text : {symbol, symbol.toLower(), " " + symbol + " ", symbol + "1", symbol + "3+"}) {
            SCOPED_TRACE(text.toStdString());
            const bool alone = text.trimmed().toLower() == symbol.toLower();
            for (const ElementTextForm form : {ElementTextForm::Symbol, ElementTextForm::Label}) {
                const ElementReading reading = readElementText(text, form);
                const bool names = alone || form == ElementTextForm::Label;
                if (!names) {
                    EXPECT_EQ(reading.z, -1);
                    EXPECT_EQ(reading.fault.toStdString(), "names no element");
                } else if (z <= kElementCount) {
                    EXPECT_EQ(reading.z, z);
                    EXPECT_TRUE(reading.fault.isEmpty());
                } else {
                    EXPECT_EQ(reading.z, -1);
                    EXPECT_EQ(reading.beyondTable, z);
                    EXPECT_EQ(reading.fault,
                              QStringLiteral("names the element %1 (Z = %2); Quarvex holds the elements up to "
                                             "uranium (Z = 92)")
                                  .arg(QString::fromLatin1(symbol))
                                  .arg(z));
                }
            }
        }
    }
    const struct {
        QByteArray text;
        const char* fault;
    } refused[] = {
        {"", "names no element"},
        {"Xx", "names no element"},
        {"Fee", "names no element"},
        {"1Fe", "names no element"},
        {"N\xff" "a", "holds the byte 0xFF, which no element symbol holds"},
        {"C\xff" "l", "holds the byte 0xFF, which no element symbol holds"},
        {"Fe\x01", "holds the byte 0x01, which no element symbol holds"},
        {"O\xc3\xa9", "holds the byte 0xC3, which no element symbol holds"},
    };
    for (const auto& r : refused)
        for (const ElementTextForm form : {ElementTextForm::Symbol, ElementTextForm::Label}) {
            const ElementReading reading = readElementText(r.text, form);
            EXPECT_EQ(reading.z, -1) << r.text.toStdString();
            EXPECT_EQ(reading.fault.toStdString(), r.fault) << r.text.toStdString();
        }
    // A blank inside: no symbol to type, though a label may go on past one.
    EXPECT_EQ(readElementText(QByteArray("F e"), ElementTextForm::Symbol).fault.toStdString(), "names no element");
    // A typed character past Latin-1 is as foreign as a damaged byte.
    EXPECT_EQ(readElementText(QStringLiteral("N\u00ffa"), ElementTextForm::Symbol).fault.toStdString(),
              "holds the byte 0xFF, which no element symbol holds");
    EXPECT_EQ(readElementText(QStringLiteral("C\u2603"), ElementTextForm::Symbol).fault.toStdString(),
              "holds the character U+2603, which no element symbol holds");
    // The older lookup, which many a caller still asks, refuses them too.
    EXPECT_EQ(atomicNumberOfSymbol("N\xff" "a"), -1);
    EXPECT_EQ(atomicNumberOfSymbol("Fe3+"), 26);
}

// The same texts through every reader of structure files: the .at label
// and the XYZ species are refused naming the line, a CIF type symbol or
// label naming the site; every element of the table reads as itself.
TEST(ElementText, EveryReaderRefusesWhatTheLookupRefuses)
{
    for (int z = 1; z <= kElementCount; ++z) {
        const QByteArray symbol = kAllElements[z - 1];
        scriptedUi().clear();
        const auto at = readText(atFile("1 " + symbol + "1 0 0 0"), kStructureFileNative);
        ASSERT_TRUE(at->ok) << symbol.toStdString();
        EXPECT_EQ(at->atoms[0].atomicNumber, z);
        const auto xyz = readText("1\n\n" + symbol + " 0 0 0\n", kStructureFileXyz);
        ASSERT_TRUE(xyz->ok) << symbol.toStdString();
        EXPECT_EQ(xyz->atoms[0].atomicNumber, z);
    }
    const struct {
        QByteArray symbol;
        const char* fault;
    } refused[] = {
        {"N\xff" "a", "holds the byte 0xFF, which no element symbol holds"},
        {"C\xff" "l", "holds the byte 0xFF, which no element symbol holds"},
        {"Xq7", "names no element"},
        {"Og", "names the element Og (Z = 118); Quarvex holds the elements up to uranium (Z = 92)"},
    };
    QTemporaryDir dir;
    for (const auto& r : refused) {
        SCOPED_TRACE(r.fault);
        const QByteArray atLine = "1 " + r.symbol + " 0 0 0";
        EXPECT_EQ(messageOf(atFile(atLine), kStructureFileNative),
                  "The atom line \"" + QString::fromLatin1(atLine).toStdString() + "\" " + r.fault);
        const QByteArray xyzLine = r.symbol + " 0 0 0";
        EXPECT_EQ(messageOf("1\n\n" + xyzLine + "\n", kStructureFileXyz),
                  "The atom line \"" + QString::fromLatin1(xyzLine).toStdString() + "\" " + r.fault);
    }
    // CIF: as type symbol beside a good label, and as the label alone. A
    // damaged byte is refused even where another item names an element.
    const std::string cell = "_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
                             "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    for (const bool typeSymbol : {true, false}) {
        for (const char* text : {"N\xff" "a", "C\xff" "l"}) {
            const std::string block =
                "data_bad\n" + cell + "loop_\n_atom_site_label\n" + (typeSymbol ? "_atom_site_type_symbol\n" : "") +
                "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nO1 " + (typeSymbol ? "O " : "") +
                "0.5 0.5 0.5\n" + (typeSymbol ? std::string("Na1 ") + text : std::string(text)) + " 0 0 0\n";
            const QString path = dir.filePath(QStringLiteral("bad.cif"));
            std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << block;
            scriptedUi().clear();
            std::vector<TCrystal*> crystals;
            EXPECT_FALSE(readCifCrystals(cifTestDictionaryFolder(), path, crystals));
            EXPECT_TRUE(crystals.empty());
            const QString site = QString::fromUtf8(text);
            EXPECT_EQ(scriptedUi().messages().join('|').toStdString(),
                      QStringLiteral("Error Reading the file %1\nThe atom site \"%2\" (row 2 of data block bad) gives "
                                     "'%3' for _atom_site_%4, which holds the byte 0xFF, which no element symbol "
                                     "holds")
                          .arg(QDir::toNativeSeparators(path), typeSymbol ? QStringLiteral("Na1") : site,
                               QString::fromLatin1(text), typeSymbol ? "type_symbol" : "label")
                          .toStdString());
        }
    }
}
