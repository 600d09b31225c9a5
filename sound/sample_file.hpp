// Sample files beyond what ALUT reads: every format libsndfile knows
// (WAV of any width and encoding, AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...),
// decoded for OpenAL; and a quick check of whether a sample file can play.
#pragma once

#include <AL/al.h>

// Decodes the whole file open as `fd` (left open) into memory for alBufferData: 32-bit
// float where OpenAL takes it, 16-bit otherwise; mono and stereo as they
// are, more channels mixed down to stereo. On success the outputs are set
// and the data must be given back through releaseSampleData; on failure
// they are left untouched and false returns.
bool readSampleFile(int fd, ALenum* format, ALvoid** data, ALsizei* size, ALsizei* frequency);
void releaseSampleData(ALvoid* data);

// Why the sample at `path` cannot play, or nullptr when it can. Reads the
// file's header only, through one opening of the path that never blocks:
// what names no regular file is not read.
const char* sampleProblem(const char* path);
