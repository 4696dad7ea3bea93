#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace marlguide {

// The whole content of a regular file, or of the regular file a link leads to. Anything else
// (a folder, a named pipe, a device, a socket) counts as unreadable, as does a file that
// cannot be opened or read: none. Opening never waits, even on a pipe with no writer.
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace marlguide
