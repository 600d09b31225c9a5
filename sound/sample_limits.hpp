// What one note may cost, in memory and in work, and the opening of a
// sample file that holds its reading to that. Shared by the sample reader
// and the load check; the rest of the program goes through sample_file.
#pragma once

#include <sndfile.h>

#include <string>

// A sample file as libsndfile reads it for a note: through a descriptor
// that stays the caller's (libsndfile never closes it), each byte read
// counted against NOTE_READ_LIMIT.
struct NoteSource {
    int fd = -1;
    sf_count_t at = 0, size = 0;  // where the next read starts; the file's size
    sf_count_t read = 0;          // bytes read so far
    bool spent = false;           // the reader wanted more than a note may read
};

// Opens the file open as `fd`, from its start, through `source` (which
// must outlive the SNDFILE), and returns it when its header describes
// sound at a rate a note can play, frames aside; else nullptr with `why`.
SNDFILE* openSound(int fd, NoteSource& source, SF_INFO& info, std::string& why);

// The channels of a note made from a source of `channels`: mono stays mono,
// anything wider is played as stereo.
constexpr int noteChannelsOf(int channels) { return channels == 1 ? 1 : 2; }

// The most frames of the sound `info` describes that one note may hold:
// NOTE_SAMPLE_LIMIT once mixed to the note's channels, and as many source
// samples (frames times channels) as its coding decodes in the time the
// limit's plain PCM takes.
long long noteFrameLimit(const SF_INFO& info);

// Why the sound `info` describes, open as `fd`, makes no note by its length,
// or "": it holds no frames, or it holds sound past noteFrameLimit (a
// header's claim is checked by seeking there, never taken on its word).
std::string lengthProblem(int fd, const SF_INFO& info);

// Why a reading stopped at the note's bound, for a file that proved longer
// than a note may hold, or read more bytes than a note may read.
std::string tooLongToRead(const SF_INFO& info, const NoteSource& source);
// Why a decoding stopped at the bound on its work: it would take about
// `seconds` of the processor, or has taken that much already.
std::string tooSlowToDecode(double seconds);
