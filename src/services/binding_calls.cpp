#include "services/binding_calls.hpp"

#include <gio/gio.h>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "services/hyprctl_async.hpp"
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

struct Job {
  KeyCombo combo;
  std::string command;
  std::string description;
  BindingDone done;
  std::vector<HyprctlCall> calls;  // filled once the provider is known
  std::size_t next = 0;
  int retries_left = kRetries;
};

// The calls of this thread, oldest first; the front one is running while `busy`.
struct Queue {
  std::deque<Job> jobs;
  bool busy = false;
  std::vector<std::function<void()>> changed;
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
  // Told after the caller: whoever lists the bindings sees the state the caller was told of.
  const auto listeners = q.changed;
  for (const auto& listener : listeners) listener();
  pump();
}

void run_next_call();
void ask_status();

// Asks again after a pause when hyprctl got no answer from Hyprland and the job has tries
// left; whether it will. `status` tells whether the status question was running.
bool retry(const HyprctlAnswer& answer, bool status) {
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
  run_hyprctl(
      job.calls[job.next], HyprctlOutput::Merged,
      [](HyprctlAnswer answer) {
        if (answer.failure) return finish_job(false, *answer.failure);
        if (retry(answer, false)) return;
        if (!answer_ok(answer.text)) return finish_job(false, answer_line(answer.text));
        ++queue().jobs.front().next;
        run_next_call();
      },
      kCallLimit);
}

void pump() {
  Queue& q = queue();
  if (q.busy || q.jobs.empty()) return;
  q.busy = true;
  ask_status();
}

void ask_status() {
  // The provider is asked every time: a reload can switch it.
  run_hyprctl(
      {"-j", "status"}, HyprctlOutput::Merged,
      [](HyprctlAnswer answer) {
        if (answer.failure) return finish_job(false, *answer.failure);
        if (retry(answer, true)) return;
        if (answer.unanswered) return finish_job(false, answer_line(answer.text));
        const auto provider = provider_from_status(answer.text);
        if (!provider)
          return finish_job(false, "hyprctl -j status named no configuration provider: " +
                                       answer_line(answer.text));
        Job& job = queue().jobs.front();
        auto calls = replace_calls(*provider, job.combo, job.command, job.description);
        if (!calls) return finish_job(false, calls.error());
        job.calls = std::move(*calls);
        run_next_call();
      },
      kCallLimit);
}

}  // namespace

void replace_binding(const KeyCombo& combo, std::string command, std::string description,
                     BindingDone done) {
  queue().jobs.push_back(
      Job{combo, std::move(command), std::move(description), std::move(done), {}, 0, kRetries});
  pump();
}

void watch_binding_calls(std::function<void()> answered) {
  queue().changed.push_back(std::move(answered));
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
