// Buffers of up to hundreds of megabytes that grow without being copied.
#pragma once

#include <cstddef>

// Grows (or, with data null, makes) a buffer to `bytes`, keeping what it
// held; its pages cost memory only once written. Null when it cannot, in
// which case `data` is left as it was.
void* growBuffer(void* data, size_t bytes);
void releaseBuffer(void* data);  // null is fine
// Gives back the memory of bytes [offset, offset + bytes) of a buffer whose
// content there is no longer needed (the whole pages within that range).
void forgetBufferPart(void* data, size_t offset, size_t bytes);
