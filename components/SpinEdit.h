#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

/// A whole-number edit with up and down arrows. Its value is its text read as a whole number,
/// or its lower bound when the text is not one. Typing is not clamped; the value is clamped to
/// the bounds when the edit loses the focus and whenever the program or the arrows set it.
/// Bounds that are both 0 mean no bounds. Enter and Esc pass on to the window.
///
/// Assistive tools see one spin button, named by the label whose buddy it is, with the value
/// interface: a value set through it is clamped and written as the program's own would be.
class TSpinEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  void setBounds(int minValue, int maxValue);
  int value() const;
  /// Clamps to the bounds and writes the decimal text; the same text changes nothing.
  void setValue(int value);
  /// Moves the value by `delta`, clamped; a step beyond the range of int does nothing.
  void stepBy(int delta);
  int minimum() const;
  int maximum() const;
  QString text() const;
  void setText(const QString& text);
  QLineEdit* editor() const { return edit_; }

 signals:
  /// The text changed, by typing or by the program.
  void changed();
  void entered();
  void exited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool bounded() const { return minValue_ != maxValue_; }
  int clamp(int value) const;

  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
  int minValue_ = 0;
  int maxValue_ = 0;
};
