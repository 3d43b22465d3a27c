#pragma once

#include <sys/stat.h>

#include <string>

#include "files/descriptor.h"
#include "files/file_layer.h"

namespace zachet::files {

// Where a file is: its folder, held open so that no later step walks the
// path again (a folder swapped in meanwhile is not followed), and its name
// in that folder. Through a symbolic link it is the link's target.
struct FilePlace {
  std::string path;      // as the program names it
  std::string resolved;  // the real path of what is there; `path` when nothing is
  Descriptor folder;
  std::string name;  // in `folder`
};

// Finds the place of `path` and opens its folder (for reading where the
// user may, else only to work relative to it). A path that names nothing,
// or a link that leads nowhere, is placed as it stands.
IoResult<FilePlace> locate_file(FileLayer& files, const char* path);

// The folder's part of `path` ("." for a bare name) and the rest.
std::string directory_of(const std::string& path);
std::string base_name_of(const std::string& path);

}  // namespace zachet::files
