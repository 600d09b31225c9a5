// Questions about paths that must be answered without opening them: a
// FIFO or a device opened for reading can block for good or never end.
#pragma once

bool isRegularFile(const char* path);  // an existing regular file, links followed
