// The program's own location, read from /proc. An installed Tonvask keeps
// its README under the same prefix as itself, wherever that prefix is, so
// the manual is found from where the program lies, not from a prefix fixed
// when it was built.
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

std::string manualAddressFor(const std::string& folder) {
    const std::string installed = folder + "/../../share/doc/tonvask/README.md";
    std::string found = existing(installed);
    // The program in the build folder it was made in: the sources' README.
    if (found.empty() && existing(folder) == existing(TONVASK_BUILD_DIR))
        found = existing(TONVASK_SOURCE_DIR "/README.md");
    if (found.empty()) found = installed;
    return "file://" + found;
}
