#pragma once

namespace plat {

// Makes sure path names a directory: true when one is there already or could be created (one
// level, like mkdir); false when something else is there or creation failed.
bool ensure_directory(const char* path);

}  // namespace plat
