/*
 * Stands in for the dialog service in tests. Every call appends its arguments to a public vector,
 * and the file, input and choice calls answer by popping the front of a public queue that the test
 * fills beforehand. The open and save boxes share filters and fileAnswers, so their answers are
 * taken in call order across both kinds of box.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

/// Records every box instead of showing it; answers file and input boxes from queues.
class FakeDialogs : public Dialogs {
 public:
  void showError(const std::string& message) override { errors.push_back(message); }
  void showMessage(const std::string& text, const std::string& caption, Icon icon) override {
    messages.push_back({text, caption, icon});
  }
  // The parent widget is ignored; only the filter is recorded.
  std::optional<std::string> openFile(QWidget*, const std::string& filter) override {
    filters.push_back(filter);
    return next(fileAnswers);
  }
  std::optional<std::string> saveFile(QWidget*, const std::string& filter,
                                      const std::string& proposed) override {
    filters.push_back(filter);
    proposals.push_back(proposed);
    return next(fileAnswers);
  }
  int choose(const std::string& text, const std::string& caption,
             const std::vector<std::string>& buttons) override {
    choices.push_back({text, caption, buttons});
    // An empty queue answers -1.
    if (choiceAnswers.empty()) return -1;
    const int answer = choiceAnswers.front();
    choiceAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> inputQuery(const std::string& title, const std::string& prompt,
                                        const std::string& text) override {
    queries.push_back({title, prompt, text});
    return next(inputAnswers);
  }

  struct Message {
    std::string text, caption;
    Icon icon;
  };
  struct Query {
    std::string title, prompt, text;
  };
  struct Choice {
    std::string text, caption;
    std::vector<std::string> buttons;
  };
  std::vector<std::string> errors;
  std::vector<Message> messages;
  std::vector<std::string> filters;
  std::vector<Query> queries;
  std::vector<std::string> proposals;
  std::vector<Choice> choices;
  std::deque<int> choiceAnswers;
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<std::optional<std::string>> inputAnswers;

 private:
  // An empty queue answers nullopt; a test can also queue nullopt to get that answer at a chosen
  // turn.
  static std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};
