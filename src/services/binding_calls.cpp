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

struct Job {
  KeyCombo combo;
  std::string command;
  std::string description;
  BindingDone done;
  std::vector<HyprctlCall> calls;  // filled once the provider is known
  std::size_t next = 0;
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

void run_next_call() {
  Job& job = queue().jobs.front();
  if (job.next == job.calls.size()) {
    finish_job(true, {});
    return;
  }
  run_hyprctl(job.calls[job.next], HyprctlOutput::Merged, [](HyprctlAnswer answer) {
    if (answer.failure) return finish_job(false, *answer.failure);
    if (!answer_ok(answer.text)) return finish_job(false, answer_line(answer.text));
    ++queue().jobs.front().next;
    run_next_call();
  });
}

void pump() {
  Queue& q = queue();
  if (q.busy || q.jobs.empty()) return;
  q.busy = true;
  // The provider is asked every time: a reload can switch it.
  run_hyprctl({"-j", "status"}, HyprctlOutput::Merged, [](HyprctlAnswer answer) {
    if (answer.failure) return finish_job(false, *answer.failure);
    Job& job = queue().jobs.front();
    auto calls =
        replace_calls(provider_from_status(answer.text), job.combo, job.command, job.description);
    if (!calls) return finish_job(false, calls.error());
    job.calls = std::move(*calls);
    run_next_call();
  });
}

}  // namespace

void replace_binding(const KeyCombo& combo, std::string command, std::string description,
                     BindingDone done) {
  queue().jobs.push_back(
      Job{combo, std::move(command), std::move(description), std::move(done), {}, 0});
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
