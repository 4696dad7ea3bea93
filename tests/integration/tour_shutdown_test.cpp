// The end of the process during a step that took a key over: the user's binding is back in
// the compositor before the shutdown handler returns, not on some later turn of a main loop
// that will never come.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk_app.hpp"
#include "hyprctl_standin.hpp"
#include "ui/tour/tour.hpp"
#include "views.hpp"

namespace marlguide::ui {
namespace {

using testing::loop_until;

TEST(TourShutdown, TheBindingPutBackReachesTheCompositorBeforeTheProcessEnds) {
  testing::Sandbox sandbox;
  testing::HyprctlStandin standin(sandbox.dir());
  standin.install();
  sandbox.write(".config/hypr/binds.json",
                R"({"bindings": [{"action": "exec", "command": "echo mine", "key": "U",
                                  "mods": ["SUPER", "SHIFT"]}]})");
  sandbox.write("content/tours/onboarding.toml",
                "[[step]]\nid = \"press\"\ntitle = \"Press the key\"\nbody = \"Press it.\"\n"
                "rebind_combo = \"super + shift + u\"\nsuccess_event = \"pressed\"\n");
  const auto bound = [&] {
    std::vector<std::string> out;
    for (const auto& b : standin.bindings())
      if (b.value("mods", 0) == 65 && b.value("key", "") == "U")
        out.push_back(b.value("command", ""));
    return out;
  };

  tour::start_tour(Gdk::Display::get_default());
  ASSERT_TRUE(loop_until([&] {
    return bound() == std::vector<std::string>{"echo mine ; marlguide --tour-event pressed"};
  }));
  tour::shutdown_tour();
  // Not a single turn of the main loop since.
  EXPECT_EQ(bound(), std::vector<std::string>{"echo mine"});
  testing::drain_main_loop();
}

}  // namespace
}  // namespace marlguide::ui
