// Making a library from the user's own sample files in one step: the files
// are copied under short names into libs/, the library file is written
// beside them, and the library is registered through addLibrary.
#pragma once

#include <string>
#include <vector>

// In the working folder: makes library `name` from 1 to 9 sample files for
// the keys a s d f g h j k l in order, or from a folder whose first nine
// sample files in natural name order are taken. Prints what it made; on
// refusal prints why, leaves the folder as it was and returns false.
bool makeLibrary(const std::string& name, const std::vector<std::string>& sources);
