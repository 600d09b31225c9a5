// Sample files beyond what ALUT reads: every format libsndfile knows
// (WAV of any width and encoding, AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...),
// decoded for OpenAL; and the check of whether a sample file can play.
#pragma once

#include <AL/al.h>

#include <string>

// The most sound one note may hold, in samples (frames times the note's one
// or two channels): ten minutes of 48 kHz stereo, 230 MB as float. It also
// bounds the work of setting a note up, which holds the window: a note
// decodes at most as many source samples (frames times the file's
// channels), fewer for codings that cost more to decode (Opus a quarter).
// Every sample a musician plays as a note, loops and pads included, fits;
// what is longer is no note, and does not play.
constexpr long long NOTE_SAMPLE_LIMIT = 600LL * 48000 * 2;
// The most bytes a note reads of its file: the limit's sound as 64-bit
// float, the widest coding, and room besides. A file that has the decoder
// read on (through junk it searches for sound) is no note.
constexpr long long NOTE_READ_LIMIT = 512LL << 20;
// The most processor time a note's decoding may take, in seconds: the
// window waits for it. Every coding, rate, block size and width costs its
// own (Opus decodes at 48 kHz whatever the file's rate), so what a file
// would take is measured on its first blocks and projected onto its length.
constexpr double NOTE_WORK_SECONDS = 2.0;
// Why a note that cannot have its memory does not play, whichever
// allocation failed: the decoding's or OpenAL's copy.
inline constexpr char NO_MEMORY_TEXT[] = "there is not memory enough to hold it";
// The rates OpenAL takes for a buffer; a sample at any other is refused
// when it is read, with the reason, not by OpenAL at the note.
constexpr long long MIN_NOTE_RATE = 1, MAX_NOTE_RATE = 384000;

// Decodes the whole file open as `fd` (left open) into memory for
// alBufferData: 32-bit float where OpenAL takes it, 16-bit otherwise; mono
// and stereo as they are, more channels mixed down to stereo. Memory
// follows what the file truly holds, up to NOTE_SAMPLE_LIMIT. On success
// the outputs are set and the data must be given back through
// releaseSampleData; on failure (no sample file, no sound, too long, no
// memory) they are left untouched, `why` says which, and false returns.
bool readSampleFile(int fd, ALenum* format, ALvoid** data, ALsizei* size, ALsizei* frequency,
                    std::string* why = nullptr);
void releaseSampleData(ALvoid* data);
// Fills `buffer` with what readSampleFile decoded, as alBufferData would,
// and gives the data back (no releaseSampleData after it). Where OpenAL
// lets its buffer be written in place, the sound is copied a megabyte at a
// time and each copied part of ours is given back at once, so the note
// never holds its sound twice.
void bufferSampleData(ALuint buffer, ALenum format, ALvoid* data, ALsizei size, ALsizei frequency);

// Why the sample at `path` cannot play, or "" when it can: missing or
// unreadable, no sample file, a rate no note can play, no sound in it, cut
// short, or too long for a note (a header's claim past the limit only where
// the file holds sound there). Reads the header and the first block only,
// through one opening of the path that never blocks: what names no regular
// file is not read.
std::string sampleProblem(const char* path);

// Whether the sound open as `fd` may go to a reader that trusts its header
// with memory: libsndfile reads it, at a rate a note can play, and its
// header states a length within the note's bound. The descriptor's place
// is left as it was.
bool fitsANote(int fd);
