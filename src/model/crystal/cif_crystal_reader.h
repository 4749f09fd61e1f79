#pragma once

// Reading CIF files into crystals, and listing a CIF file to the log. Both
// read the dictionaries "ddl_core" and "cif_mm.dic" of the dictionary folder
// into a CIF workspace first and validate the file against them. The
// workspace holds the dictionaries' blocks at 0 and 1 and the file's data
// blocks from 2 on; each of those becomes one crystal.

#include <QString>
#include <memory>
#include <vector>

class CifLibrary;
class TCrystal;
struct CifBlockNotes;

struct CifFileServices {
    // The crystal of one data block of a read workspace, with what the user
    // should be told in notes. Throws the text "Read Error" when the block
    // holds no structure and CifStructureError when its atom sites are
    // unusable. Installed by the CIF structure reader.
    TCrystal* (*crystalFromBlock)(CifLibrary& library, int block, CifBlockNotes* notes) = nullptr;
};

CifFileServices& cifFileServices();

// Who reads a CIF file: the messages and the dictionary links differ.
enum class CifWorkspaceUse {
    OpenCommand,     // the open command: links built, the attempt logged
    Listing,         // the listing: no links, nothing logged
    StructureRecord, // the structure-file record: dictionaries reported as "Error Reading %s"
};

// A workspace with "ddl_core" and "cif_mm.dic" of dictionaryFolder read
// (blocks 0 and 1) and the file validated against them (from block 2 on),
// or null after the failure has been shown (or the user cancelled the read
// in its progress window, which shows nothing more). The file's cache is held back
// until the caller commits it (commitCache), once a structure has come.
std::unique_ptr<CifLibrary> openCifWorkspace(const QString& dictionaryFolder, const QString& path, CifWorkspaceUse use);

// Starts reading the two dictionaries of dictionaryFolder on a thread of its
// own. The next openCifWorkspace takes them from there (waiting for the
// thread if need be) instead of reading them itself, when its folder is the
// same; another folder's workspace drops them. The thread shows nothing:
// when it fails, the workspace reads the dictionaries as usual and reports
// what went wrong. A second call while a read is held does nothing.
void prefetchCifDictionaries(const QString& dictionaryFolder);

// The structures of a CIF file: one per data block with atom sites, in file
// order, each a crystal named after its block. A file of one structure keeps
// its crystal. A file of several keeps the read workspace instead and builds
// a structure's crystal again when it is asked for: a crystal carries tables
// of operators and cell atoms of tens of kilobytes, so that thousands of
// small blocks held as crystals would take hundreds of times the file's size.
class CifStructures
{
public:
    CifStructures();
    // Takes over the crystals (none null) as the structures.
    explicit CifStructures(std::vector<TCrystal*> crystals);
    ~CifStructures();
    CifStructures(CifStructures&&) noexcept;
    CifStructures& operator=(CifStructures&&) noexcept;
    CifStructures(const CifStructures&) = delete;
    CifStructures& operator=(const CifStructures&) = delete;

    int count() const;
    // Structure k, owned by this object: a kept crystal, or one built again
    // from the workspace that stays until another structure is built (the
    // one before stays when the build fails). A rebuild logs nothing, since
    // the read has told everything once. Null for k out of range or a build
    // that failed or was cancelled.
    TCrystal* at(int k);
    // Structure k as a crystal of the caller's own; null as for at.
    TCrystal* take(int k);

private:
    friend bool readCifStructures(const QString&, const QString&, CifStructures&);
    // Structure k built again from its block; null, with a message when the
    // build failed (a cancel says nothing).
    std::unique_ptr<TCrystal> build(int k) const;
    QString blockNameOf(int k) const;

    std::unique_ptr<CifLibrary> library; // kept for several structures
    std::vector<int> blocks;             // the workspace block of each structure
    std::vector<std::unique_ptr<TCrystal>> kept;
    std::unique_ptr<TCrystal> built; // the structure last built, at builtIndex
    int builtIndex = -1;
};

// Reads the file at path into structures (replacing what they held): every
// data block is read into a crystal once, so that the file is opened only
// when all of them can be trusted. Reports failures as readCifCrystals does
// and then returns false with structures empty.
bool readCifStructures(const QString& dictionaryFolder, const QString& path, CifStructures& structures);

// Every structure of readCifStructures as a crystal of the caller's own,
// appended to crystals in file order. Reports failures itself ("The CIF
// Dictionary File is not installed!", "Missing CIF Core Dictionary file
// ddl_core", "Missing CIF Dictionary file cif_mm.dic", "The file %s is not
// found", "Parse error in file %s" with the reason, "Error Reading the file
// %s" with the reason, "The file %s holds no structure: ..." for a file
// whose blocks give none) and then returns false with no crystal appended.
bool readCifCrystals(const QString& dictionaryFolder, const QString& path, std::vector<TCrystal*>& crystals);

// Writes the file's blocks, categories, items and values to the log window,
// which it shows first; reports failures as readCifCrystals does and then
// returns false.
bool listCifFile(const QString& dictionaryFolder, const QString& path);
