#pragma once

// How the fuzz harnesses hand an input to the CIF library as a compiled
// cache, the way the program meets one: a workspace holding the two
// dictionaries (read as the program reads them, so that their own caches
// lie beside them), and a small source file whose cache each input becomes.
//
// An input is a whole cache file as the program writes it. It is offered
// once as it is, and once with its first line replaced by one that vouches
// for the records after it (their size and hash, the stamps of the source
// and of the dictionary): a damaged record then reaches the record reader
// instead of ending at the header's checks, which no mutated input passes.

#include "cif/cif_file_io.h"
#include "cif/cif_hash.h"
#include "cif/cif_library.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <system_error>

class CifCacheFeed
{
public:
    CifLibrary library; // the dictionaries in blocks 0 and 1, then the last input's blocks
    long offered = 0;   // inputs fed
    long taken = 0;     // inputs whose blocks the library took from the cache

    // Copies ddl_core and cif_mm.dic of dictionaryFolder into work and reads
    // them. False, with a line on standard error, when they do not read.
    bool open(const std::string& work, const std::string& dictionaryFolder)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(work, error);
        for (const char* name : {"ddl_core", "cif_mm.dic"})
            fs::copy_file(dictionaryFolder + "/" + name, work + "/" + name, fs::copy_options::overwrite_existing,
                          error);
        const std::string ddl = work + "/ddl_core";
        dictionary_ = work + "/cif_mm.dic";
        if (library.readFile(ddl.c_str(), nullptr, 1) != 1 ||
            library.readFile(dictionary_.c_str(), library.blockName(0), 1) != 1 || library.blockCount() != 2) {
            std::fprintf(stderr, "the dictionaries did not read from %s\n", dictionaryFolder.c_str());
            return false;
        }
        // What a cache that falls through would be parsed from: one short block.
        source_ = work + "/fed.cif";
        writeFile(source_, "data_fallback\n_cell_length_a 1\n");
        std::string folder;
        cifCachePaths(source_.c_str(), dictionary_.c_str(), &folder, &cache_);
        sourceStamp_ = cifStampOfFile(source_.c_str(), FileIo::kMaxFileSize);
        dictionaryStamp_ = cifStampOfFile(dictionary_.c_str(), FileIo::kMaxFileSize);
        return sourceStamp_.known() && dictionaryStamp_.known();
    }

    // The cache the program writes for the CIF file at path, read against
    // the dictionaries; empty when the file does not read.
    std::string cacheOf(const std::string& path)
    {
        const std::string copy = source_ + ".seed.cif";
        writeFile(copy, readFile(path));
        std::string folder, cache;
        cifCachePaths(copy.c_str(), dictionary_.c_str(), &folder, &cache);
        std::remove(cache.c_str());
        std::string bytes;
        try {
            if (library.readFile(copy.c_str(), library.blockName(1), 1) == 1)
                bytes = readFile(cache);
        } catch (...) {
        }
        dropBlocks();
        return bytes;
    }

    // Offers the input as the source's cache, as it is and vouched for.
    // True when the library took its blocks (from block 2 on, kept until
    // the next feed).
    bool feed(const std::string& input)
    {
        ++offered;
        if (offer(input))
            return ++taken, true;
        const size_t newline = input.find('\n');
        const std::string body = newline == std::string::npos ? input : input.substr(newline + 1);
        // The header the library writes (cif_library.cpp), over this body.
        char header[256];
        std::snprintf(header, sizeof header, "QuarvexCifCache %d %llu %016llx %lld %016llx %lld %016llx\n",
                      kCifCacheFormat, static_cast<unsigned long long>(body.size()),
                      static_cast<unsigned long long>(cifHash64(body.data(), body.size())),
                      static_cast<long long>(sourceStamp_.size), static_cast<unsigned long long>(sourceStamp_.hash),
                      static_cast<long long>(dictionaryStamp_.size),
                      static_cast<unsigned long long>(dictionaryStamp_.hash));
        if (offer(header + body))
            return ++taken, true;
        return false;
    }

    void dropBlocks()
    {
        if (library.blocks.count > 2)
            library.blocks.removeRange(2, library.blocks.count - 2);
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    std::string source_, cache_, dictionary_;
    CifSourceStamp sourceStamp_, dictionaryStamp_;

    // The first step of the program's readFile: the cache, when it holds.
    bool offer(const std::string& cache)
    {
        dropBlocks();
        writeFile(cache_, cache);
        const CifDataBlock& dictionary = library.blocks.data[1];
        // What the program's reader catches; anything else would end it.
        try {
            return library.loadCache(source_.c_str(), dictionary.fileName.data, dictionary.name.data);
        } catch (const char*) {
        } catch (const std::bad_alloc&) {
        }
        dropBlocks();
        return false;
    }
};
