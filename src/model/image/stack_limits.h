#pragma once

// A stack counts its images in 16 bits (TObjectList::count): files that
// would give a stack of more images are refused with a message by every
// reader that makes stacks.

#include <cstdint>
#include <limits>

inline constexpr int kMaxStackImages = std::numeric_limits<std::int16_t>::max();
