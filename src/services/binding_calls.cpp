#include "services/binding_calls.hpp"

#include <gio/gio.h>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "util/message.hpp"

namespace marlguide::services {
namespace {

using namespace std::chrono_literals;

// How long one hyprctl call may take before it counts as failed. Longer than a query's limit:
// a compositor busy drawing (a slow machine, software rendering) may answer a call seconds
// late, and a binding call given up on is a key left as it should not be.
constexpr auto kCallLimit = 10000ms;

// How often a job asks again when hyprctl itself could not get an answer from Hyprland, and
// the pause before each new try. A question is asked again as it was; a replacement is made
// again from its first call, so that it leaves exactly one binding on its key however often
// it runs (under hyprlang a second `bind` alone would add a second binding).
constexpr int kRetries = 3;
constexpr auto kRetryPause = 500ms;

// What one hyprctl run gave: its standard output and error together, or why it did not run.
struct Answer {
  std::string text;
  std::optional<std::string> failure;
  // hyprctl's own failures (no socket, no answer within its five seconds) end with status 1
  // to 6 and no reply from Hyprland; a reply ends with 0, or 7 after an error since 0.56.
  bool unanswered = false;
};

// One hyprctl process, run without blocking; `done` gets the answer on the main loop.
class HyprctlRun {
 public:
  static void start(std::vector<std::string> args, std::function<void(Answer)> done) {
    auto* run = new HyprctlRun(std::move(done));
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE));
    g_subprocess_launcher_setenv(launcher, "LC_ALL", "C", TRUE);
    g_subprocess_launcher_setenv(launcher, "LANG", "C", TRUE);
    std::vector<const char*> argv{"hyprctl"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    run->process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!run->process_) {
      std::string why = error ? error->message : "could not start hyprctl";
      g_clear_error(&error);
      // Answered from the loop like any other run, so the caller's order of events holds.
      run->finish(Answer{{}, std::move(why)});
      return;
    }
    run->timer_ = g_timeout_add(static_cast<guint>(kCallLimit.count()), on_timeout, run);
    g_subprocess_communicate_async(run->process_, nullptr, nullptr, on_output, run);
  }

 private:
  explicit HyprctlRun(std::function<void(Answer)> done) : done_(std::move(done)) {}
  ~HyprctlRun() {
    if (timer_) g_source_remove(timer_);
    if (process_) g_object_unref(process_);
  }

  static gboolean on_timeout(gpointer data) {
    auto* run = static_cast<HyprctlRun*>(data);
    run->timer_ = 0;
    run->timed_out_ = true;
    g_subprocess_force_exit(run->process_);
    return G_SOURCE_REMOVE;
  }

  static void on_output(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<HyprctlRun*>(data);
    GBytes* out = nullptr;
    GError* error = nullptr;
    Answer answer;
    if (g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &out, nullptr, &error)) {
      if (out) {
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
        answer.text.assign(bytes ? bytes : "", size);
      }
      if (g_subprocess_get_if_exited(G_SUBPROCESS(source))) {
        const int status = g_subprocess_get_exit_status(G_SUBPROCESS(source));
        answer.unanswered = status >= 1 && status <= 6;
      }
    } else {
      answer.failure = error ? error->message : "reading hyprctl's answer failed";
    }
    if (out) g_bytes_unref(out);
    g_clear_error(&error);
    if (run->timed_out_) answer.failure = "hyprctl gave no answer within 10 seconds";
    run->finish(std::move(answer));
  }

  void finish(Answer answer) {
    auto done = std::move(done_);
    auto* self = this;
    // Handed to the loop: the caller may start the next run from inside `done`.
    struct Delivery {
      std::function<void(Answer)> done;
      Answer answer;
    };
    auto* delivery = new Delivery{std::move(done), std::move(answer)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          auto* delivery = static_cast<Delivery*>(d);
          delivery->done(std::move(delivery->answer));
          return G_SOURCE_REMOVE;
        },
        delivery, [](gpointer d) { delete static_cast<Delivery*>(d); });
    delete self;
  }

  std::function<void(Answer)> done_;
  GSubprocess* process_ = nullptr;
  guint timer_ = 0;
  bool timed_out_ = false;
};

struct Job {
  KeyCombo combo;
  std::string command;
  BindingDone done;
  std::vector<HyprctlCall> calls;  // filled once the provider is known
  std::size_t next = 0;
  int retries_left = kRetries;
};

// The calls of this thread, oldest first; the front one is running while `busy`.
struct Queue {
  std::deque<Job> jobs;
  bool busy = false;
};

Queue& queue() {
  thread_local Queue q;
  return q;
}

void pump();

void finish_job(bool ok, const std::string& why) {
  Queue& q = queue();
  Job job = std::move(q.jobs.front());
  q.jobs.pop_front();
  q.busy = false;
  if (!ok) report("hyprctl rebind failed: {}", why);
  if (job.done) job.done(ok);
  pump();
}

void run_next_call();
void ask_status();

// Asks again after a pause when hyprctl got no answer from Hyprland and the job has tries
// left; whether it will. `status` tells whether the status question was running.
bool retry(const Answer& answer, bool status) {
  Job& job = queue().jobs.front();
  if (!answer.unanswered || job.retries_left == 0) return false;
  --job.retries_left;
  job.next = 0;
  g_timeout_add_once(
      static_cast<guint>(kRetryPause.count()),
      [](gpointer which) { GPOINTER_TO_INT(which) ? ask_status() : run_next_call(); },
      GINT_TO_POINTER(status ? 1 : 0));
  return true;
}

void run_next_call() {
  Job& job = queue().jobs.front();
  if (job.next == job.calls.size()) {
    finish_job(true, {});
    return;
  }
  HyprctlRun::start(job.calls[job.next], [](Answer answer) {
    if (answer.failure) return finish_job(false, *answer.failure);
    if (retry(answer, false)) return;
    if (!answer_ok(answer.text)) return finish_job(false, answer_line(answer.text));
    ++queue().jobs.front().next;
    run_next_call();
  });
}

void pump() {
  Queue& q = queue();
  if (q.busy || q.jobs.empty()) return;
  q.busy = true;
  ask_status();
}

void ask_status() {
  // The provider is asked every time: a reload can switch it.
  HyprctlRun::start({"-j", "status"}, [](Answer answer) {
    if (answer.failure) return finish_job(false, *answer.failure);
    if (retry(answer, true)) return;
    if (answer.unanswered) return finish_job(false, answer_line(answer.text));
    const auto provider = provider_from_status(answer.text);
    if (!provider)
      return finish_job(
          false, "hyprctl -j status named no configuration provider: " + answer_line(answer.text));
    Job& job = queue().jobs.front();
    auto calls = replace_calls(*provider, job.combo, job.command);
    if (!calls) return finish_job(false, calls.error());
    job.calls = std::move(*calls);
    run_next_call();
  });
}

}  // namespace

void replace_binding(const KeyCombo& combo, std::string command, BindingDone done) {
  queue().jobs.push_back(Job{combo, std::move(command), std::move(done), {}, 0});
  pump();
}

bool binding_calls_pending() { return !queue().jobs.empty(); }

void finish_binding_calls(std::chrono::milliseconds limit) {
  GMainContext* context = g_main_context_default();
  bool late = false;
  const guint deadline = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  while (binding_calls_pending() && !late) g_main_context_iteration(context, TRUE);
  if (!late) g_source_remove(deadline);
}

}  // namespace marlguide::services
