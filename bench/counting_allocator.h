#pragma once

#include <cstddef>

// The benchmark replaces the global operator new and delete to count the heap in use, so
// the peak memory of one call can be read off exactly.
namespace zx7bench {

std::size_t heapInUse();
std::size_t heapPeak();
void resetHeapPeak();  // the peak starts again from what is in use now

}  // namespace zx7bench
