#pragma once
// A full disk without a full disk: through the file layer's fault hook,
// every write, close, sync and rename of the process fails with ENOSPC once
// `operations` of them went through. Used by the full-disk sweep when no
// small file system can be mounted.

#include <cstdint>

void FailFileOperationsAfter(std::int64_t operations);
// The operations counted so far (for the report).
std::int64_t CountedFileOperations();
