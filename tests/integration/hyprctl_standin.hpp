#pragma once

// The stand-in hyprctl (tools/hyprctl-standin) for tests: where it is, the environment that
// puts it first on PATH and keeps its state in the test's folder, the layer surfaces a test
// declares, the calls it recorded, its binding list and its event socket.

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace marlguide::testing {

class Process;

class HyprctlStandin {
 public:
  // The log, the layers file and the binding state live in `dir`, which must exist. The
  // configuration provider is "lua", "hyprlang" or "legacy" (Hyprland before 0.55).
  explicit HyprctlStandin(std::filesystem::path dir, std::string provider = "lua");

  // PATH with the stand-in first, HYPRCTL_STANDIN_LOG, HYPRCTL_STANDIN_LAYERS,
  // HYPRCTL_STANDIN_PROVIDER, HYPRCTL_STANDIN_STATE (`dir`), HYPRCTL_STANDIN_CONFIG (config())
  // and a HYPRLAND_INSTANCE_SIGNATURE of this instance alone: merge into AppTest::env_ for the
  // real binary.
  std::map<std::string, std::string> env() const;
  // Sets the same variables on this process (for in-process tests); the destructor puts the
  // previous values back.
  void install();
  // Stops the event server, removes this state's sway bindings and deletes the state, so that
  // the next test on the same compositor starts without them.
  ~HyprctlStandin();
  HyprctlStandin(const HyprctlStandin&) = delete;
  HyprctlStandin& operator=(const HyprctlStandin&) = delete;

  // What `hyprctl -j layers` prints from now on (read at every call).
  void declare_layers(const nlohmann::json& layers) const;
  void declare_layers_text(const std::string& text) const;

  // Every call so far, each as its argument list, oldest first.
  std::vector<std::vector<std::string>> calls() const;

  // Runs the stand-in with env() over this process's environment and returns its standard
  // output without the final newline; throws when it does not end within 15 s.
  std::string run(const std::vector<std::string>& args) const;
  struct Reply {
    std::string text;
    int status = -1;
  };
  // The same, with the exit status.
  Reply request(const std::vector<std::string>& args) const;
  // The binding list, oldest first: [{"display", "mods", "key", "dispatcher", "command"}, ...].
  nlohmann::json bindings() const;

  // Starts `hyprctl --serve-events` and waits until its socket exists; the destructor stops it.
  void start_events();
  // $XDG_RUNTIME_DIR/hypr/<signature>/.socket2.sock
  std::filesystem::path event_socket() const;

  std::filesystem::path log() const { return dir_ / "hyprctl.log"; }
  std::filesystem::path layers_file() const { return dir_ / "hyprctl-layers.json"; }
  // The configuration whose bindings the stand-in loads first and on `reload`.
  std::filesystem::path config() const { return dir_ / ".config" / "hypr" / "binds.json"; }
  const std::string& signature() const { return signature_; }
  static std::filesystem::path directory();

 private:
  std::filesystem::path dir_;
  std::string provider_;
  std::string signature_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::unique_ptr<Process> events_;
  std::filesystem::path events_output_;
};

}  // namespace marlguide::testing
