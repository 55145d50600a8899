// Positions in the generator's flat arrays (rule literals, constraint
// literals and entries, occurrence lists) are kept as 32-bit numbers, half
// the size of a pointer, because they are read on every event. A program
// whose arrays would outgrow them is out of memory in all but name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// The largest position a 32-bit offset holds.
constexpr size_t OFFSET_LIMIT = UINT32_MAX;

// The position as an offset; past OFFSET_LIMIT the run ends as when memory
// is exhausted.
inline uint32_t checkedOffset(size_t position) {
    if (position > OFFSET_LIMIT) throw std::bad_alloc();
    return static_cast<uint32_t>(position);
}
