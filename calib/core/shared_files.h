// Files and folders that every local user may change (the parameter file, its
// folder, the Gen2 library's log), and the places of the parameter file.
//
// The folder "olk" of the common application-data folder is writable by
// every user, so anyone may put a link in it: what the tool reads or writes
// there is never reached through a link.
#pragma once

#include <string>

namespace linkbench {

// Creates the file anew (an existing one is emptied) and lets the group
// Users change it. False when it cannot be created or its rights cannot be
// set, and for a path that is a link.
bool CreateSharedFile(const std::string& path);
// Creates one folder level (false when it exists or its parent is missing)
// and lets the group Users change it and what is made inside it.
bool CreateSharedFolder(const std::string& path);

// The common application-data folder followed by "\olk\" (with its trailing
// separator), and that followed by "VX3_GigE_param.ini". False when the
// common folder is unknown.
bool ParamPaths(std::string* folder, std::string* file);
// Whether the folder (with or without its trailing separator) or the file is
// a link.
bool ParamPathsLinked(const std::string& folder, const std::string& file);

}  // namespace linkbench
