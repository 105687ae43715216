#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

/// An index outside a string list.
class EStringListError : public Exception {
 public:
  explicit EStringListError(int index);
};

/// Lines of text that report every change to one handler. Lines of the form name=value can be
/// looked up by name; names compare without regard to letter case.
class NotifyStringList {
 public:
  using ChangeHandler = std::function<void()>;

  /// Holds the notification off while it lives; it comes back in every case, also when the code
  /// in between raises.
  class SuspendNotify {
   public:
    explicit SuspendNotify(NotifyStringList& list) : list_(list) { ++list_.suspended_; }
    ~SuspendNotify() { --list_.suspended_; }
    SuspendNotify(const SuspendNotify&) = delete;
    SuspendNotify& operator=(const SuspendNotify&) = delete;

   private:
    NotifyStringList& list_;
  };

  NotifyStringList() = default;
  NotifyStringList(const NotifyStringList&) = delete;
  NotifyStringList& operator=(const NotifyStringList&) = delete;

  /// Called after each change below. An exception it raises reaches the caller of the change;
  /// the change itself stays made.
  void setOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }

  int count() const { return static_cast<int>(lines_.size()); }
  const std::vector<std::string>& lines() const { return lines_; }
  /// Raises EStringListError outside 0 .. count()-1.
  const std::string& at(int index) const;

  void add(std::string line);
  /// Raises EStringListError outside 0 .. count()-1.
  void set(int index, std::string line);
  /// Raises EStringListError outside 0 .. count()-1.
  void remove(int index);
  /// Clearing an empty list changes nothing and reports nothing.
  void clear();
  /// Replaces all lines; reports one change.
  void assign(std::vector<std::string> lines);

  /// Position of the first line equal to text, letter case ignored, or -1.
  int indexOf(std::string_view text) const;
  /// Position of the first line whose name is name, letter case ignored, or -1.
  int indexOfName(std::string_view name) const;

  /// The text before the first "=", or the whole line when it has none or begins with one.
  static std::string_view nameOf(std::string_view line);
  /// The text after the first "=", empty when there is none.
  static std::string_view valueOf(std::string_view line);
  /// Equal without regard to letter case (Unicode case folding of the UTF-8 texts).
  static bool sameText(std::string_view a, std::string_view b);

 private:
  void changed();
  void checkIndex(int index) const;

  std::vector<std::string> lines_;
  ChangeHandler onChange_;
  int suspended_ = 0;
};
