/*
 * Runs a handler and shows any exception that escapes it through showError.
 */
#include "platform/Dialogs.h"

#include <exception>

void Dialogs::guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    showError(e.what());
  } catch (...) {
    showError("Unknown error");
  }
}
