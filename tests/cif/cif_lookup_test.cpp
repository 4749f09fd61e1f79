// The hashed lookups of the CIF library against the plain searches they
// stand in for.

#include <gtest/gtest.h>

#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

CifNameAttribute definitionNamed(const char* name, std::vector<const char*> aliases = {})
{
    CifNameAttribute d;
    d.name.setText(name);
    if (!aliases.empty()) {
        d.aliases = new ReVarCifArray<CifAlias>;
        for (const char* a : aliases) {
            CifAlias alias;
            alias.aliasName.setText(a);
            d.aliases->append(alias);
        }
    }
    return d;
}

// What canonicalItemName gives for name: the name of the definition found,
// or "-" when none is.
std::string canonical(const CifDataBlock& block, const char* name)
{
    CifString probe(name);
    CifString out("-");
    block.canonicalItemName(&probe, &out);
    return out.data;
}

std::string searched(const CifDataBlock& block, const char* name)
{
    const int i = findNameAttribute(block.nameAttributes, name);
    return i < 0 ? "-" : block.nameAttributes.data[i].name.data;
}

} // namespace

// Names and aliases are found through a hash index; every answer must be the
// one of the binary search and alias scan: names in any case, an alias two
// definitions share (the first holds it), names present twice ignoring case,
// a table out of order, and a table that grows after the index was made.
TEST(CifLookups, DefinitionIndexAnswersAsTheSearch)
{
    const char* probes[] = {"_a.alpha",    "_A.ALPHA", "_old.alpha", "_OLD.Alpha", "_a.beta",   "_A.BETA",
                            "_old.gamma",  "_b.gamma", "_c.delta",   "_missing.x", "_a.alph",   "",
                            "_old.delta2", "_c.delt",  "_c.delta2",  "_new.one",   "_NEW.ONE",  "_a.b"};
    auto check = [&](CifDataBlock& block, const char* label) {
        for (const char* p : probes)
            EXPECT_EQ(canonical(block, p), searched(block, p)) << label << ": " << p;
    };

    CifDataBlock sorted;
    for (const CifNameAttribute& d :
         {definitionNamed("_a.alpha", {"_old.alpha"}), definitionNamed("_a.beta"), definitionNamed("_a.BETA"),
          definitionNamed("_b.gamma", {"_old.Gamma", "_OLD.ALPHA"}), definitionNamed("_c.delta", {"_old.delta2"})})
        sorted.nameAttributes.append(d);
    check(sorted, "sorted");
    EXPECT_EQ(canonical(sorted, "_OLD.ALPHA"), "_a.alpha");
    EXPECT_EQ(canonical(sorted, "_OLD.GAMMA"), "_b.gamma");

    sorted.nameAttributes.append(definitionNamed("_new.one"));
    check(sorted, "grown");
    EXPECT_EQ(canonical(sorted, "_NEW.ONE"), "_new.one");

    CifDataBlock unsorted;
    for (const CifNameAttribute& d : {definitionNamed("_c.delta"), definitionNamed("_a.alpha", {"_old.alpha"}),
                                      definitionNamed("_b.gamma", {"_old.alpha"}), definitionNamed("_a.beta")})
        unsorted.nameAttributes.append(d);
    check(unsorted, "unsorted");
}

// The word-wise case folding behind the key and name hashes gives what
// cifToUpper gives byte by byte, for every byte value at every place, so
// texts equal ignoring case hash alike.
TEST(CifLookups, FoldedWordsMatchUpperCaseByteByByte)
{
    std::mt19937_64 random(7);
    for (unsigned place = 0; place < 8; ++place)
        for (unsigned value = 0; value < 256; ++value) {
            unsigned char bytes[8];
            const uint64_t noise = random();
            std::memcpy(bytes, &noise, 8);
            bytes[place] = static_cast<unsigned char>(value);
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            unsigned char expected[8];
            for (int k = 0; k < 8; ++k)
                expected[k] = static_cast<unsigned char>(cifToUpper(static_cast<char>(bytes[k])));
            const uint64_t folded = cifdetail::foldedWord(word);
            ASSERT_EQ(std::memcmp(&folded, expected, 8), 0) << "byte " << value << " at " << place;
        }
    for (int round = 0; round < 200; ++round) {
        std::string a(size_t(random() % 40), ' ');
        for (char& c : a)
            c = static_cast<char>(' ' + random() % 95);
        std::string b = a;
        for (char& c : b)
            if (random() % 2)
                c = cifToLower(c);
        EXPECT_EQ(cifdetail::hashBytes(1, a.data(), a.size(), true), cifdetail::hashBytes(1, b.data(), b.size(), true))
            << a;
    }
}
