// What one note may cost. Its memory is bounded by the samples it holds
// (NOTE_SAMPLE_LIMIT); its work, which freezes the window while the note
// is set up, by the source samples it decodes, weighed by what its coding
// costs to decode, and by the bytes it reads. Both bounds are known before
// a note decodes anything, from a header whose claim is checked, and hold
// again while it decodes, whatever the header said.
#include "sound/sample_limits.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "sound/sample_file.hpp"

constexpr int MAX_CHANNELS = 1024;

// Decoding a source sample of these codings costs a multiple of what plain
// PCM, FLAC, Vorbis or MP3 costs (measured with bench/note_work), and a
// note may decode that much fewer of them: so the slowest note at its
// bound sets up in about the time of the fastest.
struct CostlyCoding {
    int subformat;
    int cost;
    const char* name;
};
static const CostlyCoding COSTLY[] = {
    {SF_FORMAT_OPUS, 4, "Opus"},     {SF_FORMAT_G721_32, 8, "G.721"}, {SF_FORMAT_G723_24, 8, "G.723"},
    {SF_FORMAT_G723_40, 8, "G.723"}, {SF_FORMAT_ALAC_16, 2, "ALAC"},  {SF_FORMAT_ALAC_20, 2, "ALAC"},
    {SF_FORMAT_ALAC_24, 2, "ALAC"},  {SF_FORMAT_ALAC_32, 2, "ALAC"},  {SF_FORMAT_GSM610, 2, "GSM 6.10"},
};

static const CostlyCoding* costlyCoding(const SF_INFO& info) {
    for (const CostlyCoding& c : COSTLY)
        if ((info.format & SF_FORMAT_SUBMASK) == c.subformat) return &c;
    return nullptr;
}

long long noteFrameLimit(const SF_INFO& info) {
    const CostlyCoding* costly = costlyCoding(info);
    const long long byWork = NOTE_SAMPLE_LIMIT / (costly ? costly->cost : 1) / info.channels;
    const long long byMemory = NOTE_SAMPLE_LIMIT / noteChannelsOf(info.channels);
    return byWork < byMemory ? byWork : byMemory;
}

// A length for people: "45 s", "12 min 05 s", "3 h 00 min".
static std::string noteLength(long long frames, int rate) {
    long long seconds = rate > 0 ? frames / rate : 0;
    char text[64];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min", seconds / 3600, seconds / 60 % 60);
    else if (seconds >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld s", seconds);
    return text;
}

// "a note holds at most 10 min 00 s at 48 kHz in 2 channels", with the
// coding named where it weighs.
static std::string limitText(const SF_INFO& info) {
    char rate[32];
    if (info.samplerate % 1000 == 0)
        std::snprintf(rate, sizeof rate, "%d kHz", info.samplerate / 1000);
    else if (info.samplerate > 1000)
        std::snprintf(rate, sizeof rate, "%g kHz", info.samplerate / 1000.0);
    else
        std::snprintf(rate, sizeof rate, "%d Hz", info.samplerate);
    const CostlyCoding* costly = costlyCoding(info);
    return "a note holds at most " + noteLength(noteFrameLimit(info), info.samplerate) +
           (costly ? std::string(" of ") + costly->name : std::string()) + " at " + rate + " in " +
           std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels");
}

std::string tooLongToRead(const SF_INFO& info, const NoteSource& source) {
    if (source.spent)
        return "it is longer than a note may be (a note reads at most " +
               std::to_string(NOTE_READ_LIMIT >> 20) + " MB of its file)";
    return "it is longer than a note may be (" + limitText(info) + ")";
}

std::string tooSlowToDecode(double seconds) {
    char work[96];
    std::snprintf(work, sizeof work, "about %.0f s of work; a note may take at most %.0f s", seconds,
                  NOTE_WORK_SECONDS);
    return std::string("it takes too long to decode for a note (") + work + ")";
}

// libsndfile's reading, through the descriptor: pread keeps each opening's
// place of its own, so two may read one descriptor at once.
static sf_count_t sourceLength(void* s) { return static_cast<NoteSource*>(s)->size; }

static sf_count_t sourceSeek(sf_count_t offset, int whence, void* s) {
    auto* source = static_cast<NoteSource*>(s);
    const sf_count_t from = whence == SEEK_CUR ? source->at : (whence == SEEK_END ? source->size : 0);
    if (from + offset < 0) return -1;
    source->at = from + offset;
    return source->at;
}

static sf_count_t sourceRead(void* into, sf_count_t count, void* s) {
    auto* source = static_cast<NoteSource*>(s);
    const sf_count_t allowed = NOTE_READ_LIMIT - source->read;
    const bool cut = count > allowed;
    if (cut) count = allowed > 0 ? allowed : 0;
    sf_count_t done = 0;
    while (done < count) {
        ssize_t got = pread(source->fd, static_cast<char*>(into) + done, static_cast<size_t>(count - done),
                            static_cast<off_t>(source->at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    source->at += done;
    source->read += done;
    // Cut short where the file had more to give: the note's reading is spent.
    if (cut && source->at < source->size) source->spent = true;
    return done;
}

static sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

static sf_count_t sourceTell(void* s) { return static_cast<NoteSource*>(s)->at; }

static std::string rateProblem(long long rate) {
    if (rate >= MIN_NOTE_RATE && rate <= MAX_NOTE_RATE) return "";
    return "its rate of " + std::to_string(rate) + " Hz is not one a note can play, from 1 Hz to 384 kHz";
}

SNDFILE* openSound(int fd, NoteSource& source, SF_INFO& info, std::string& why) {
    static SF_VIRTUAL_IO io = {sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
    struct stat st = {};
    source = NoteSource{};
    source.fd = fd;
    source.size = fstat(fd, &st) == 0 ? st.st_size : 0;
    info = SF_INFO{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (!file) {
        why = std::string("it is no sample file Tonvask can read (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (info.channels < 1 || info.channels > MAX_CHANNELS || info.samplerate < 1) {
        sf_close(file);
        why = "it is no sample file Tonvask can read (its header describes no sound)";
        return nullptr;
    }
    why = rateProblem(info.samplerate);
    if (!why.empty()) {
        sf_close(file);
        return nullptr;
    }
    return file;
}

// A header may claim more than the file holds (a frame count, a last
// granule position written wrong): a claim past the limit is taken only
// where the file holds sound at the limit, found by seeking there, which
// costs what the format's index or a bisection costs, never a decoding of
// all before it. The seek has an opening of its own (a decoder whose seek
// failed may read nothing more).
std::string lengthProblem(int fd, const SF_INFO& info) {
    const long long limit = noteFrameLimit(info);
    if (info.frames != SF_COUNT_MAX && info.frames > limit) {
        std::vector<float> frame(static_cast<size_t>(info.channels));
        NoteSource again;
        SF_INFO probeInfo;
        std::string unused;
        SNDFILE* probe = openSound(fd, again, probeInfo, unused);
        const bool holdsIt =
            probe && sf_seek(probe, limit, SEEK_SET) == limit && sf_readf_float(probe, frame.data(), 1) == 1;
        if (probe) sf_close(probe);
        if (holdsIt)
            return "it is too long for a note (" + noteLength(info.frames, info.samplerate) + "; " +
                   limitText(info) + ")";
    }
    if (info.frames < 1) return "it holds no sound";
    return "";
}
