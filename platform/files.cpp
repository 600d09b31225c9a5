// Path checks through stat, which looks at a path without opening it.
#include "platform/files.hpp"

#include <sys/stat.h>

bool isRegularFile(const char* path) {
    struct stat info;
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}
