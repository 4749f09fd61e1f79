// Development-time program: everything the CIF library makes of a set of
// files, written out so that two builds of the library can be compared byte
// for byte (target cif_dump).
//
//   cif_dump OUTDIR DICTIONARY [FILE...]
//
// DICTIONARY is read without a dictionary, the first FILE against it, every
// further FILE against the block of the first (so: ddl_core cif_mm.dic
// data.cif ...). The files are copied into OUTDIR first, so that no cache
// is found and every file is parsed; OUTDIR/dump.txt then receives every
// block in full (messages, definitions, categories, items with their
// definitions and written names, every value of every row with its flags,
// kind, status, text and numbers, the links), and the caches the library wrote stay in
// OUTDIR/.ciflib. tools/compare_cif_dumps.sh compares two such folders.

#include "cif/cif_data_block.h"
#include "cif/cif_library.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

FILE* out = nullptr;

void text(const char* label, const CifString& s)
{
    std::fprintf(out, "%s %u ", label, s.length);
    std::fwrite(s.data, 1, s.length, out);
    std::fputc('\n', out);
}

void value(const CifItemValue& v, int depth)
{
    std::fprintf(out, "%*svalue flags=%u kind=%d count=%u status=%d int=%d real=%.17g\n", depth * 2, "", v.flags,
                 v.valueKind, v.elementCount, v.status, v.integerValue, v.realValue);
    text("  text", v.text);
    // The value's own text copy where it has one (links may normalise it).
    text("  textValue", v.textValue() ? *v.textValue() : v.text);
    if (v.elements()) {
        std::fprintf(out, "%*selements %u\n", depth * 2, "", v.elements()->count);
        for (const CifItemValue& e : *v.elements())
            value(e, depth + 1);
    }
}

void definition(const CifNameAttribute& d)
{
    text("def", d.name);
    text("primitive", d.primitiveCode);
    text("type", d.typeCode);
    std::fprintf(out, "flags=%u kind=%d count=%d dimension=%d structure=%d columnwise=%d typeRow=%d offset=%d\n",
                 d.flags, d.valueKind, d.elementCount, d.dimension, d.structureIndex, d.columnwise, d.typeRow,
                 d.fileOffset);
    if (d.defaultValue) {
        std::fprintf(out, "default\n");
        value(*d.defaultValue, 1);
    }
    if (d.aliases) {
        std::fprintf(out, "aliases %u\n", d.aliases->count);
        for (const CifAlias& a : *d.aliases) {
            text("alias", a.aliasName);
            text("dictionary", a.dictionary);
            text("version", a.version);
        }
    }
}

void links(const char* label, const ReVarCifArray<CifCategoryIndex>& list)
{
    std::fprintf(out, "%s %u\n", label, list.count);
    for (const CifCategoryIndex& l : list) {
        std::fprintf(out, "%d %d ", l.category, l.item);
        text("name", l.name);
    }
}

void block(const CifDataBlock& b, int index)
{
    std::fprintf(out, "=== block %d dictionaryIndex=%d offset=%d\n", index, b.dictionaryIndex, b.fileOffset);
    text("name", b.name);
    text("dictionaryName", b.dictionaryName);
    text("dictionaryVersion", b.dictionaryVersion);
    text("fileName", b.fileName);
    std::fprintf(out, "errors %u\n", b.errors.count);
    for (const CifString& e : b.errors)
        text("e", e);
    std::fprintf(out, "warnings %u\n", b.warnings.count);
    for (const CifString& w : b.warnings)
        text("w", w);
    std::fprintf(out, "typeExpressions %u\n", b.typeExpressions.count);
    for (const CifString& t : b.typeExpressions)
        text("t", t);
    std::fprintf(out, "definitions %u\n", b.nameAttributes.count);
    for (const CifNameAttribute& d : b.nameAttributes)
        definition(d);
    std::fprintf(out, "categories %u\n", b.categories.count);
    for (const CifCategory& c : b.categories) {
        std::fprintf(out, "-- category index=%d\n", c.index);
        text("name", c.name);
        std::fprintf(out, "keys %u\n", c.keyNames.count);
        for (const CifString& k : c.keyNames)
            text("key", k);
        std::fprintf(out, "items %u\n", c.items.count);
        for (const CifDataItem& item : c.items) {
            definition(item.definition);
            text("keyword", item.keyword);
            if (item.writtenName) {
                text("written", item.writtenName->aliasName);
                text("writtenDictionary", item.writtenName->dictionary);
                text("writtenVersion", item.writtenName->version);
            }
            // Every row of the category, "?" where the column stores none,
            // so that builds that store such rows and builds that leave them
            // out dump alike.
            CifDataItem rows(item);
            rows.fillRows(c.rowCount());
            std::fprintf(out, "values %u\n", rows.values.count);
            for (const CifItemValue& v : rows.values)
                value(v, 0);
            links("parents", item.parents);
            links("children", item.children);
            links("dependents", item.dependents);
            std::fprintf(out, "related %u\n", item.relatedItems.count);
            for (const CifRelatedItem& r : item.relatedItems) {
                std::fprintf(out, "%d %d ", r.category, r.item);
                text("name", r.name);
                text("function", r.functionCode);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: cif_dump OUTDIR DICTIONARY [FILE...]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    fs::create_directories(folder);
    std::vector<std::string> copies;
    for (int i = 2; i < argc; ++i) {
        const fs::path target = folder / fs::path(argv[i]).filename();
        fs::copy_file(argv[i], target, fs::copy_options::overwrite_existing);
        copies.push_back(target.string());
    }
    fs::remove_all(folder / ".ciflib");

    CifLibrary library;
    std::vector<int> results;
    results.push_back(library.readFile(copies[0].c_str(), nullptr, 1));
    std::string dictionary = library.blockCount() > 0 ? library.blockName(0) : "";
    for (size_t i = 1; i < copies.size(); ++i) {
        const int before = library.blockCount();
        results.push_back(library.readFile(copies[i].c_str(), dictionary.c_str(), 1));
        if (i == 1 && library.blockCount() > before)
            dictionary = library.blockName(before);
    }

    out = std::fopen((folder / "dump.txt").c_str(), "wb");
    if (!out)
        return 1;
    for (size_t i = 0; i < copies.size(); ++i)
        std::fprintf(out, "read %s: %d\n", fs::path(copies[i]).filename().c_str(), results[i]);
    for (int b = 0; b < library.blockCount(); ++b)
        block(*library.block(b), b);
    std::fclose(out);
    return 0;
}
