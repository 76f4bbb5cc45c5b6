/*
 * Hands out task blocks from malloc and returns them to free.
 */
#include "platform/com/task_memory.h"

#include <cstdlib>

// malloc(0) may return null, which would look like a failure.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void CoTaskMemFree(void* block) { std::free(block); }
