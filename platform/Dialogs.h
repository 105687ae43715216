#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

/// The modal boxes the windows open. Tests record them instead of blocking. Every call runs a
/// nested event loop in the real implementation, so timer ticks and player events go on.
class Dialogs {
 public:
  enum class Icon { Information, Warning, Critical };

  Dialogs() = default;
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;
  virtual ~Dialogs() = default;

  /// The standard error box with the failure's message.
  virtual void showError(const std::string& message) = 0;

  /// A message box with one OK button.
  virtual void showMessage(const std::string& text, const std::string& caption, Icon icon) = 0;

  /// A file-open dialog. `filter` is "name|patterns|name|patterns..." with patterns separated by
  /// ";" (empty: no filter). Returns the chosen file's full path, or nothing when cancelled.
  virtual std::optional<std::string> openFile(QWidget* owner, const std::string& filter) = 0;

  /// A file-save dialog with the same filter form, starting at `proposed` (a path, or empty).
  /// Returns the chosen path, with the first pattern's extension added when the name has none,
  /// or nothing when cancelled. The operator has confirmed replacing an existing file.
  virtual std::optional<std::string> saveFile(QWidget* owner, const std::string& filter,
                                              const std::string& proposed) = 0;

  /// A question box with one button per text of `buttons`, in order; Esc chooses the last one.
  /// Returns the index of the button chosen, or -1 when the box was closed without one.
  virtual int choose(const std::string& text, const std::string& caption,
                     const std::vector<std::string>& buttons) = 0;

  /// An input box with a title, a prompt and an edit that starts with `text`. Returns the edited
  /// text when the operator chose OK.
  virtual std::optional<std::string> inputQuery(const std::string& title, const std::string& prompt,
                                                const std::string& text) = 0;

  /// Runs an event handler; a failure that leaves it is shown in the error box and the program
  /// carries on. No exception may cross a Qt signal or event boundary.
  void guard(const std::function<void()>& handler);
};

/// Real Qt dialogs.
Dialogs& qtDialogs();
