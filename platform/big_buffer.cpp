// Big buffers as anonymous mappings of their own. Growing one with mremap
// moves its pages instead of copying them, so a buffer that doubles while
// a long sample is decoded never needs its old and new size at once, as
// malloc's realloc may for anything below its mapping threshold. A small
// header in front of the data keeps the mapping's size for the release.
#include "platform/big_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

constexpr size_t HEADER = 64;  // keeps the data 64-byte aligned

static size_t& mappedSize(void* base) { return *static_cast<size_t*>(base); }

void* growBuffer(void* data, size_t bytes) {
    if (bytes > SIZE_MAX - HEADER) return nullptr;
    size_t wanted = bytes + HEADER;
    void* base;
    if (!data) {
        base = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
        void* old = static_cast<char*>(data) - HEADER;
        base = mremap(old, mappedSize(old), wanted, MREMAP_MAYMOVE);
    }
    if (base == MAP_FAILED) return nullptr;
    mappedSize(base) = wanted;
    return static_cast<char*>(base) + HEADER;
}

void releaseBuffer(void* data) {
    if (!data) return;
    void* base = static_cast<char*>(data) - HEADER;
    munmap(base, mappedSize(base));
}

void forgetBufferPart(void* data, size_t offset, size_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t from = reinterpret_cast<uintptr_t>(data) + offset, to = from + bytes;
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}
