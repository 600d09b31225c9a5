// Whether this test program was built with AddressSanitizer: some checks
// only mean something there, and some only without it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
