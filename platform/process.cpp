// A deliberate abort. A process that is not dumpable gets no core file and
// is not handed to the system's core-dump collector, while the signal and
// the exit status stay those of abort.
#include "platform/process.hpp"

#include <sys/prctl.h>

#include <cstdlib>

void abortWithoutCoreDump() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    std::abort();
}
