#include <gtest/gtest.h>

#include "model/crystal/replaced_cif_blocks.h"

#include <QFile>
#include <QTemporaryDir>

// A data block begins at a line whose first word starts with "data_",
// outside a text field; the replace question counts and names them.
TEST(ReplacedCifBlocks, CountsTheDataBlocksOutsideTextFields)
{
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"data_alpha\n_cell.length_a 3.0\n  data_beta\n_cell.length_a 4.0\n", {"data_alpha", "data_beta"}},
        // A text field may quote a block header; a value may start with data.
        {"data_one\n_publ_section_comment\n;\ndata_quoted is no block\n;\n_note data_x\n", {"data_one"}},
        {"# no block\n_cell.length_a 3.0\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cifDataBlockNames(c.text), c.names);
    }

    QTemporaryDir dir;
    const auto written = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return dir.filePath(name);
    };
    EXPECT_EQ(replacedCifBlocksLoss(written("two.cif", cases[0].text)),
              "It holds 2 data blocks (data_alpha, data_beta), and this save writes one: replacing the file loses the "
              "others.");
    EXPECT_EQ(replacedCifBlocksLoss(written("one.cif", cases[1].text)), QString());
    // Only a CIF file holds data blocks.
    EXPECT_EQ(replacedCifBlocksLoss(written("two.txt", cases[0].text)), QString());
}
