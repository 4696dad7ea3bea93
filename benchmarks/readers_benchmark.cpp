// How the readers of the user's files scale: binds.json of 10 MB of valid bindings, and 1 MB
// hostile ones (nesting 500,000 levels deep, one string of a megabyte, 60,000 keys in one
// object). Prints the median time of each read and the process's peak memory so far; asserts
// nothing.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include "content/keybinds.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string valid_bindings(std::size_t bytes) {
  std::string text = "{\"default_mods\": [\"SUPER\"], \"bindings\": [\n";
  for (int i = 0; text.size() < bytes; ++i)
    text += std::format(
        "  {{\"action\": \"exec\", \"command\": \"program-{} --flag {}\", \"key\": \"F{}\", "
        "\"mods\": [\"SUPER\", \"SHIFT\"], \"label\": \"Binding number {}\", \"category\": "
        "\"apps\"}},\n",
        i, i % 7, 1 + i % 12, i);
  text += "  {\"action\": \"exec\", \"command\": \"last\", \"key\": \"Q\"}\n]}\n";
  return text;
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / std::format("marlguide-bench-readers-{}", getpid());
  fs::create_directories(dir);
  std::string many_keys = "{";
  for (int i = 0; many_keys.size() < (1 << 20) - 20; ++i)
    many_keys += std::format("{}\"k{}\": {}", i ? "," : "", i, i);
  many_keys += "}";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"1 MB nested 500,000 deep", "{\"bindings\": " + std::string((1 << 20) - 13, '[')},
      {"1 MB string in one binding", "{\"bindings\": [{\"action\": \"exec\", \"command\": \"" +
                                         std::string((1 << 20) - 60, 'x') +
                                         "\", \"key\": \"U\"}]}"},
      {"1 MB of keys in one object", many_keys},
      // Last: the peak memory only grows, so each row shows the most any read so far took.
      {"10 MB of valid bindings", valid_bindings(10 << 20)},
  };
  std::printf("binds.json reader (median of 5 reads)\n");
  std::printf("  %-32s %10s %10s %14s %12s\n", "file", "size", "median", "throughput", "peak RSS");
  for (const auto& [name, text] : files) {
    const fs::path file = dir / "binds.json";
    std::ofstream(file, std::ios::binary) << text;
    std::vector<double> ms;
    std::size_t bindings = 0;
    for (int run = 0; run < 5; ++run) {
      const auto start = Clock::now();
      bindings = marlguide::content::load_keybinds(file).size();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::ranges::sort(ms);
    const double mb = static_cast<double>(text.size()) / (1 << 20);
    std::printf("  %-32s %7.1f MB %7.1f ms %9.1f MB/s %9.1f MiB  (%zu bindings)\n", name.c_str(),
                mb, ms[2], mb / (ms[2] / 1000), static_cast<double>(peak_kib()) / 1024, bindings);
  }
  fs::remove_all(dir);
  return 0;
}
