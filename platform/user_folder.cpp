// Finding, and on first use making, the user's Tonvask folder. The demo
// folder is installed beside the program's own files; it is copied to a
// hidden folder next to the user's and renamed into place, so an
// interrupted first use leaves nothing that would pass for the user's.
#include "platform/user_folder.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

static std::string userFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/tonvask";
    const char* home = std::getenv("HOME");
    return home && home[0] ? std::string(home) + "/.local/share/tonvask" : "";
}

// The installed demo folder: share/tonvask/demo under the prefix, found
// from where this program lies (bin/ or lib/tonvask/ of the prefix).
static std::string demoFolder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return "";
    for (fs::path up = self.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path()) {
        fs::path demo = up / "share/tonvask/demo";
        if (fs::is_directory(demo / "libs", error)) return demo.string();
    }
    return "";
}

bool prepareUserFolder(std::string& folder, std::string& why) {
    folder = userFolder();
    if (folder.empty()) {
        why = "HOME is not set; name the folder with -C";
        return false;
    }
    std::error_code error;
    if (fs::exists(folder, error) && !(fs::is_directory(folder, error) && fs::is_empty(folder, error)))
        return true;
    std::string demo = demoFolder();
    if (demo.empty()) {
        why = "no installed demo folder to make " + folder + " from; name the folder with -C";
        return false;
    }
    fs::path parent = fs::path(folder).parent_path();
    fs::create_directories(parent, error);
    std::string fresh = (parent / ".tonvask-copy.XXXXXX").string();
    if (!mkdtemp(fresh.data())) {
        why = "cannot make " + folder;
        return false;
    }
    fs::copy(demo, fresh, fs::copy_options::recursive, error);
    if (!error) {
        for (const auto& entry : fs::recursive_directory_iterator(fresh, error))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
        fs::remove(folder, error);  // only an empty folder goes
        fs::rename(fresh, folder, error);
    }
    if (error) {
        fs::remove_all(fresh, error);
        why = "cannot make " + folder + " from the demo folder";
        return false;
    }
    std::printf("tonvask-addlib: your Tonvask folder is %s\n", folder.c_str());
    return true;
}
