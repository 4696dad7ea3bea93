#include "app/application.hpp"
#include "app/translations.hpp"

int main(int argc, char** argv) {
  // Before anything is printed or built: every text on screen is looked up in the user's
  // language.
  marlguide::app::setup_translations();
  return marlguide::app::run_application(argc, argv);
}
