#include "hyprctl_standin.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "harness.hpp"

namespace marlguide::testing {

namespace {

// Counts HyprctlStandin objects made in this process, so that two made within the same clock tick
// still get different signatures.
std::atomic<int> instances{0};
// Counts scratch folders made in this process, so that back-to-back or concurrent runs never share
// one.
std::atomic<int> runs{0};

// A folder of its own for the output of one run, outside the test's folder.
fs::path scratch_folder(const std::string& what) {
  // For example, "run" in process 4242 as the third folder gives hyprctl-standin-run-4242-3 under
  // the system's temporary folder.
  return fs::temp_directory_path() / ("hyprctl-standin-" + what + "-" + std::to_string(getpid()) +
                                      "-" + std::to_string(++runs));
}

}  // namespace

HyprctlStandin::HyprctlStandin(std::filesystem::path dir, std::string provider)
    : dir_(std::move(dir)), provider_(std::move(provider)) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  signature_ = "standin-" + std::to_string(getpid()) + "-" + std::to_string(++instances) + "-" +
               std::to_string(now);
}

HyprctlStandin::~HyprctlStandin() {
  // The event server's Process is dropped before the folder it was started in is deleted.
  events_.reset();
  if (!events_output_.empty()) {
    std::error_code ignored;
    fs::remove_all(events_output_, ignored);
  }
  try {
    // The reset is run with env(), which carries this instance's state folder and signature
    // whether or not install() was called.
    run({"--standin-reset"});
  } catch (const std::exception&) {
    // A stand-in that cannot run left nothing to remove.
  }
  // Each variable install() replaced is restored; one that was unset before is unset again rather
  // than set to an empty value.
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

std::filesystem::path HyprctlStandin::directory() {
  return source_root() / "tools" / "hyprctl-standin";
}

std::map<std::string, std::string> HyprctlStandin::env() const {
  const char* path = std::getenv("PATH");
  return {
      {"PATH", directory().string() + ":" + (path ? path : "/usr/bin:/bin")},
      {"HYPRCTL_STANDIN_LOG", log().string()},
      {"HYPRCTL_STANDIN_LAYERS", layers_file().string()},
      {"HYPRCTL_STANDIN_PROVIDER", provider_},
      {"HYPRCTL_STANDIN_STATE", dir_.string()},
      {"HYPRCTL_STANDIN_CONFIG", config().string()},
      {"HYPRLAND_INSTANCE_SIGNATURE", signature_},
  };
}

void HyprctlStandin::install() {
  for (const auto& [name, value] : env()) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }
}

void HyprctlStandin::declare_layers(const nlohmann::json& layers) const {
  declare_layers_text(layers.dump(4));
}

void HyprctlStandin::declare_layers_text(const std::string& text) const {
  // Replaced in one step, so that a query running meanwhile never reads half a file.
  const auto tmp = layers_file().string() + ".tmp";
  // The temporary stream is flushed and closed at the end of this statement, so the rename moves a
  // complete file.
  std::ofstream(tmp) << text;
  std::filesystem::rename(tmp, layers_file());
}

std::vector<std::vector<std::string>> HyprctlStandin::calls() const {
  std::vector<std::vector<std::string>> out;
  // The log holds one JSON array per line; a log that does not exist yet reads as no calls.
  std::ifstream in(log());
  for (std::string line; std::getline(in, line);)
    out.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
  return out;
}

HyprctlStandin::Reply HyprctlStandin::request(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{(directory() / "hyprctl").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The child runs in its own folder, so nothing it writes lands in the test's folder.
  const auto scratch = scratch_folder("run");
  Reply reply;
  {
    // Scoped so that the Process object is gone before its working folder is removed.
    Process p(argv, env(), scratch);
    // An empty result means the child did not exit within 15 s.
    const auto status = p.wait_exit(15000ms);
    if (!status) {
      fs::remove_all(scratch);
      throw std::runtime_error("hyprctl stand-in did not end: " + argv.back());
    }
    reply.text = p.stdout_text();
    reply.status = *status;
  }
  fs::remove_all(scratch);
  // Only one trailing newline is dropped: "ok\n" becomes "ok", while "a\n\n" becomes "a\n".
  if (reply.text.ends_with('\n')) reply.text.pop_back();
  return reply;
}

std::string HyprctlStandin::run(const std::vector<std::string>& args) const {
  return request(args).text;
}

nlohmann::json HyprctlStandin::bindings() const {
  return nlohmann::json::parse(run({"--standin-state"}));
}

std::filesystem::path HyprctlStandin::event_socket() const {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) throw std::runtime_error("XDG_RUNTIME_DIR is not set");
  // With XDG_RUNTIME_DIR=/run/user/1000 this is /run/user/1000/hypr/<signature>/.socket2.sock, a
  // different path for each instance.
  return fs::path(runtime) / "hypr" / signature_ / ".socket2.sock";
}

void HyprctlStandin::start_events() {
  // A second call keeps the server that is already running.
  if (events_) return;
  events_output_ = scratch_folder("events");
  events_ = std::make_unique<Process>(
      std::vector<std::string>{(directory() / "hyprctl").string(), "--serve-events"}, env(),
      events_output_);
  // Waiting stops early if the server exits; the second exists() check turns that case, or a
  // timeout, into an error that carries the server's standard error.
  if (!wait_until([&] { return fs::exists(event_socket()) || !events_->running(); }, 10000ms) ||
      !fs::exists(event_socket()))
    throw std::runtime_error("the stand-in's event server did not start: " +
                             events_->stderr_text());
}

}  // namespace marlguide::testing
