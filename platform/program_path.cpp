// The program's own location, read from /proc. An installed Tonvask keeps
// its manual and icon under the same prefix as itself, wherever that prefix
// is, so both are found from where the program lies, not from a prefix
// fixed when it was built.
#include "platform/program_path.hpp"

#include <climits>
#include <cstdlib>

std::string programFolder() {
    char resolved[PATH_MAX];
    if (!realpath("/proc/self/exe", resolved)) return "";
    std::string path = resolved;
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

static std::string existing(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : "";
}

std::string iconPathFor(const std::string& folder) {
    const std::string installed = folder + "/../../share/icons/hicolor/64x64/apps/tonvask.png";
    std::string found = existing(installed);
    if (found.empty() && existing(folder) == existing(TONVASK_BUILD_DIR))
        found = existing(TONVASK_BUILD_DIR "/packaging/tonvask.png");
    return found.empty() ? installed : found;
}

std::string manualAddressFor(const std::string& folder) {
    const std::string installed = folder + "/../../share/doc/tonvask/manual.md";
    std::string found = existing(installed);
    // The program in the build folder it was made in: the sources' manual.
    if (found.empty() && existing(folder) == existing(TONVASK_BUILD_DIR))
        found = existing(TONVASK_SOURCE_DIR "/docs/manual.md");
    if (found.empty()) found = installed;
    return "file://" + found;
}
