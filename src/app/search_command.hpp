#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "content/ranked_search.hpp"

// `marlguide --search QUERY`: the rows the Ask page shows for a query, for launchers and
// scripts.
namespace marlguide::app {

// The rows as JSON Lines, one object a row with `kind` ("guide", "keybind", "command",
// "symptom", "fix"), `title`, `id`, `snippet` (plain text, maybe empty) and `match` ("exact"
// for the rows that contain the typed text, "ranked" for the others). At most the page's 40.
std::vector<std::string> search_lines(const content::AnswerLibrary& library,
                                      std::string_view query);

// Reads the content as the window does, prints the lines of `query` to `out` and returns the
// exit status.
int print_search(std::string_view query, std::FILE* out);

}  // namespace marlguide::app
