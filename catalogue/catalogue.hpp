// The library catalogue: the registration file tvlibs.dll, the scan that
// reads and validates it, library loading, adding and removing.
#pragma once

#include <string>

void find();
void findGLUT();
void load(int iuser);
// Registers a library: "" when it was added, else the sentence that says
// why not. add_Lib shows that sentence on the console as an error.
std::string addLibrary(const char* name, const char* file);
void add_Lib(const char* new_lib_name, const char* new_lib);
void rev_lib(int rlib);

// What a rewrite from the catalogue would lose of the registration file as
// the last scan found it (a word too long for its slot, missing words,
// entries beyond the catalogue, a file that exists but cannot be read), or
// nullptr. A rewrite is refused while there is such a loss.
const char* registrationLoss();
