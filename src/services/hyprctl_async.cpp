/*
 * Runs hyprctl as a child process without blocking and hands its answer to a callback from the
 * main loop. HyprctlRun owns itself: start allocates it, and finish posts the answer and deletes
 * it. The timer and the cancellable share the run with the pending read: on timeout the child is
 * killed and the read cancelled, and on_output still fires and turns the answer into a failure.
 */
#include "services/hyprctl_async.hpp"

#include <gio/gio.h>

#include <chrono>
#include <format>
#include <utility>

namespace marlguide::services {
namespace {

// One hyprctl process; deletes itself once its answer is handed to the loop.
class HyprctlRun {
 public:
  static void start(std::vector<std::string> args, HyprctlOutput output,
                    std::function<void(HyprctlAnswer)> done, std::chrono::milliseconds limit) {
    auto* run = new HyprctlRun(std::move(done), limit);
    // Standard error is either folded into the output pipe or discarded; it is never captured on
    // its own.
    const auto streams = output == HyprctlOutput::Merged ? G_SUBPROCESS_FLAGS_STDERR_MERGE
                                                         : G_SUBPROCESS_FLAGS_STDERR_SILENCE;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | streams));
    // A fixed C locale keeps hyprctl's text independent of the user's language settings.
    g_subprocess_launcher_setenv(launcher, "LC_ALL", "C", TRUE);
    g_subprocess_launcher_setenv(launcher, "LANG", "C", TRUE);
    // The pointers borrow from `args`, which outlives the spawn call; spawnv needs the trailing
    // null.
    std::vector<const char*> argv{"hyprctl"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    run->process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    // Without a process no timer or cancellable was made; finish still delivers through the loop
    // and frees the run.
    if (!run->process_) {
      std::string why = error ? error->message : "could not start hyprctl";
      g_clear_error(&error);
      // Answered from the loop like any other run, so the caller's order of events holds.
      HyprctlAnswer answer;
      answer.failure = std::move(why);
      run->finish(std::move(answer));
      return;
    }
    run->timer_ = g_timeout_add(static_cast<guint>(limit.count()), on_timeout, run);
    run->cancel_ = g_cancellable_new();
    g_subprocess_communicate_async(run->process_, nullptr, run->cancel_, on_output, run);
  }

 private:
  HyprctlRun(std::function<void(HyprctlAnswer)> done, std::chrono::milliseconds limit)
      : done_(std::move(done)), limit_(limit) {}
  // Removing a timer that has not fired matters: otherwise on_timeout would later run on freed
  // memory.
  ~HyprctlRun() {
    if (timer_) g_source_remove(timer_);
    if (process_) g_object_unref(process_);
    if (cancel_) g_object_unref(cancel_);
  }

  static gboolean on_timeout(gpointer data) {
    auto* run = static_cast<HyprctlRun*>(data);
    run->timer_ = 0;
    run->timed_out_ = true;
    g_subprocess_force_exit(run->process_);
    // A child of hyprctl's may hold the output open after hyprctl itself is gone; the answer
    // is not waited for any longer either way.
    g_cancellable_cancel(run->cancel_);
    return G_SOURCE_REMOVE;
  }

  static void on_output(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<HyprctlRun*>(data);
    GBytes* out = nullptr;
    GError* error = nullptr;
    HyprctlAnswer answer;
    if (g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &out, nullptr, &error)) {
      if (out) {
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
        answer.text.assign(bytes ? bytes : "", size);
      }
      // Reading to the end waits for the process as well; its status is known now.
      if (g_subprocess_get_if_exited(G_SUBPROCESS(source))) {
        const int status = g_subprocess_get_exit_status(G_SUBPROCESS(source));
        answer.exited_ok = status == 0;
        // Example: status 0 gives exited_ok; status 3 gives unanswered; status 7, a reply
        // reporting an error, gives neither. A process killed by a signal leaves both false.
        answer.unanswered = status >= 1 && status <= 6;
      }
    } else {
      answer.failure = error ? error->message : "reading hyprctl's answer failed";
    }
    if (out) g_bytes_unref(out);
    g_clear_error(&error);
    // A timeout overrides whatever was read, even a complete answer. The limit is truncated to
    // whole seconds: 3000 ms reads "3 seconds", 2500 ms "2 seconds".
    if (run->timed_out_) {
      answer.failure =
          std::format("hyprctl gave no answer within {} seconds",
                      std::chrono::duration_cast<std::chrono::seconds>(run->limit_).count());
      answer.exited_ok = false;
      answer.unanswered = false;
    }
    run->finish(std::move(answer));
  }

  // `done_` is moved into the delivery before the run deletes itself, so the callback outlives the
  // run; the destroy notify frees the delivery after the idle callback has run.
  void finish(HyprctlAnswer answer) {
    struct Delivery {
      std::function<void(HyprctlAnswer)> done;
      HyprctlAnswer answer;
    };
    auto* delivery = new Delivery{std::move(done_), std::move(answer)};
    // Handed to the loop: the caller may start the next run from inside `done`.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          auto* delivery = static_cast<Delivery*>(d);
          delivery->done(std::move(delivery->answer));
          return G_SOURCE_REMOVE;
        },
        delivery, [](gpointer d) { delete static_cast<Delivery*>(d); });
    delete this;
  }

  std::function<void(HyprctlAnswer)> done_;
  std::chrono::milliseconds limit_;
  GSubprocess* process_ = nullptr;
  GCancellable* cancel_ = nullptr;
  guint timer_ = 0;
  bool timed_out_ = false;
};

}  // namespace

void run_hyprctl(std::vector<std::string> args, HyprctlOutput output,
                 std::function<void(HyprctlAnswer)> done, std::chrono::milliseconds limit) {
  HyprctlRun::start(std::move(args), output, std::move(done), limit);
}

// A failure or a nonzero exit is rejected before parsing, so error text is never read as JSON.
std::optional<std::vector<Bind>> binds_from_answer(const HyprctlAnswer& answer) {
  if (answer.failure || !answer.exited_ok) return std::nullopt;
  const auto doc = parse_hyprctl_json(answer.text);
  if (!doc) return std::nullopt;
  return decode_binds(*doc);
}

// Only standard output is taken, so text on standard error cannot spoil the JSON.
void query_binds(std::function<void(std::optional<std::vector<Bind>>)> done) {
  run_hyprctl({"-j", "binds"}, HyprctlOutput::OutputOnly,
              [done = std::move(done)](HyprctlAnswer answer) { done(binds_from_answer(answer)); });
}

}  // namespace marlguide::services
