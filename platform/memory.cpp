#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the C library that has the calls below

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plat::Memory {

void preferMappedLargeBuffers() {
#if defined(__GLIBC__)
  // A fixed threshold also stops the library from raising it after the first large free,
  // which is what sends later stems into the heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void releaseFreed() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace plat::Memory
