// The backend choice: a PipeWire desktop (Debian 12's pipewire-audio makes
// PipeWire's ALSA plugin ALSA's default device) gets notes through OpenAL
// Soft's ALSA backend. Its pulse backend would reach the same server
// through pipewire-pulse, which creates each note's stream only after the
// session manager has linked it, and OpenAL Soft 1.19 creates two streams
// per device: about 46 ms of a note's start against one stream through ALSA.
// The choice is made by setting ALSOFT_DRIVERS in this process only, so
// other programs' sound is untouched, and no device is pinned: the ALSA
// backend opens ALSA's "default".
#include "platform/sound_backend.hpp"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Whether one of OpenAL Soft's settings files names its drivers: the
// system's, and the user's own (~/.alsoftrc, $XDG_CONFIG_HOME/alsoft.conf).
static bool driversConfigured() {
    std::string files[] = {"/etc/openal/alsoft.conf", "", ""};
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (home) files[1] = std::string(home) + "/.alsoftrc";
    if (config && config[0] == '/')
        files[2] = std::string(config) + "/alsoft.conf";
    else if (home)
        files[2] = std::string(home) + "/.config/alsoft.conf";
    for (const std::string& name : files) {
        std::ifstream file(name);
        for (std::string line; std::getline(file, line);) {
            size_t at = line.find_first_not_of(" \t");
            if (at != std::string::npos && line.compare(at, 7, "drivers") == 0 &&
                line.find('=', at + 7) != std::string::npos)
                return true;
        }
    }
    return false;
}

// Whether ALSA's default PCM is PipeWire's plugin, and it opens: a PipeWire
// server answers for this user.
static bool alsaDefaultIsPipewire() {
    bool pipewire = false;
    snd_config_t* pcm = nullptr;
    if (snd_config_update() >= 0 && snd_config_search_definition(snd_config, "pcm", "default", &pcm) >= 0) {
        snd_config_t* type = nullptr;
        const char* name = nullptr;
        pipewire = snd_config_search(pcm, "type", &type) >= 0 && snd_config_get_string(type, &name) >= 0 &&
                   std::strcmp(name, "pipewire") == 0;
        snd_config_delete(pcm);
    }
    if (pipewire) {
        snd_pcm_t* device = nullptr;
        pipewire = snd_pcm_open(&device, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
        if (device) snd_pcm_close(device);
    }
    snd_config_update_free_global();
    return pipewire;
}

void chooseSoundBackend() {
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("ALSOFT_CONF") || driversConfigured()) return;
    if (alsaDefaultIsPipewire()) setenv("ALSOFT_DRIVERS", "alsa", 1);
}
