/*
 * Puts malloc and free behind the global operator new and delete and keeps two counters, the bytes
 * in use and their highest value. The operators new here end in allocate, the operators delete in
 * release, and both work on the same counters. To measure one call, reset the peak, note the bytes
 * in use, run the call and subtract.
 */
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front, so that every form of delete can uncount it.
constexpr std::size_t header = alignof(std::max_align_t);

std::size_t inUse = 0;
std::size_t peak = 0;

void* allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + header));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  inUse += size;
  if (inUse > peak) peak = inUse;
  // The caller's memory starts one header in. As the header is as long as the strictest basic
  // alignment, that address is as well aligned as malloc's own block.
  return block + header;
}

void release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - header;
  // The size has to be read before free ends the block's life.
  inUse -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

void* allocateOrThrow(std::size_t size) {
  void* pointer = allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

namespace zx7bench {

std::size_t heapInUse() { return inUse; }
std::size_t heapPeak() { return peak; }
void resetHeapPeak() { peak = inUse; }

}  // namespace zx7bench

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
