#include "cif/cif_array.h"

#include <cstdio>

CifIndexErrorHandler gCifIndexErrorHandler = cifIndexOutOfRange;

unsigned cifIndexOutOfRange(const char* kind, unsigned index, unsigned length)
{
    std::printf(" Subscript of %s %u out of range (0, %lld)\n", kind ? kind : "", index,
                static_cast<long long>(length) - 1);
    std::fflush(stdout);
    throw "Index out of range in reading CIF file";
}
