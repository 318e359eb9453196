// The file services that the parameter file needs, over the platform layer.
#pragma once

#include <string>

namespace gige2::paramio {

// The common application-data folder; false when it is unknown.
bool CommonAppDataFolder(std::string* folder);
// folder + separator + name.
std::string Join(const std::string& folder, const char* name);
// Creates the folder (one level) when it is missing.
bool EnsureFolder(const std::string& folder);

enum class Share { Read, None };
enum class ReadResult { Ok, OpenFailed, ReadFailed };
// Opens an existing file for reading (Read: shared reading) or for reading
// and writing without sharing (None), reads it whole and closes it.
ReadResult ReadWhole(const std::string& path, Share share, std::string* text);
// Creates the file empty when it is missing (an existing file is kept), then
// opens it for reading and writing without sharing as a test.
bool CreateIfMissingAndTestExclusive(const std::string& path);

}  // namespace gige2::paramio
