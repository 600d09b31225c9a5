// Ending the process on purpose.
#pragma once

// Ends the process at once through abort: no exit handler runs and the
// status is the abnormal one, but no core dump is written, so a desktop's
// crash reporter does not file a deliberate ending as a crash.
[[noreturn]] void abortWithoutCoreDump();
