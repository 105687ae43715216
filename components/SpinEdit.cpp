/*
 * A whole-number edit built from a line edit and two auto-repeating arrow buttons at its right
 * edge, with an accessible interface that presents all three as one spin button. The value is
 * parsed from the line edit's text each time it is read, so setValue, stepBy and the arrows all
 * end in setText. The textChanged connections then emit changed and post a value notice to
 * assistive tools. An event filter on the inner edit turns Up and Down into steps, clamps an
 * out-of-range value when focus leaves, and announces focus for the spin button.
 */
#include "components/SpinEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace {

// Width in pixels of the arrow column; resizeEvent gives the edit the rest of the width.
constexpr int kArrowWidth = 15;

// One spin button for assistive tools: the edit and the arrows inside are not shown as objects of
// their own; the text interfaces are the edit's, the value and the steps are the spin edit's.
class SpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SpinEditAccessible(TSpinEdit* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

  // The cast holds because spinEditFactory creates this interface only for TSpinEdit objects.
  TSpinEdit* spin() const { return static_cast<TSpinEdit*>(widget()); }

  // Reporting no children keeps the inner edit and the arrows from appearing as separate objects.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    state.editable = true;
    return state;
  }
  // The Value text is the raw edit text, which may not parse; currentValue gives the parsed
  // number.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return spin()->text();
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::ValueInterface:
        return static_cast<QAccessibleValueInterface*>(this);
      case QAccessible::TextInterface:
      case QAccessible::EditableTextInterface:
        // When the edit has no accessible interface, the text interfaces are reported as absent.
        if (QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(spin()->editor()))
          return edit->interface_cast(type);
        return nullptr;
      default:
        return QAccessibleWidget::interface_cast(type);
    }
  }

  QVariant currentValue() const override { return spin()->value(); }
  // A variant that is not a number is ignored. A number is clamped to the int range so the cast
  // cannot overflow, truncated toward zero, and then bounded by setValue: 1e12 becomes INT_MAX,
  // then the upper bound.
  void setCurrentValue(const QVariant& value) override {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) return;
    spin()->setValue(static_cast<int>(std::clamp<double>(number, INT_MIN, INT_MAX)));
  }
  QVariant maximumValue() const override { return spin()->maximum(); }
  QVariant minimumValue() const override { return spin()->minimum(); }
  QVariant minimumStepSize() const override { return 1; }

  QStringList actionNames() const override {
    return {increaseAction(), decreaseAction(), setFocusAction()};
  }
  void doAction(const QString& name) override {
    // Each name is tested on its own, so an unknown name does nothing.
    if (name == increaseAction()) spin()->stepBy(1);
    if (name == decreaseAction()) spin()->stepBy(-1);
    if (name == setFocusAction()) spin()->setFocus(Qt::OtherFocusReason);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    // These match the keys that eventFilter turns into steps.
    if (name == increaseAction()) return {QStringLiteral("Up")};
    if (name == decreaseAction()) return {QStringLiteral("Down")};
    return {};
  }
};

QAccessibleInterface* spinEditFactory(const QString& className, QObject* object) {
  // Only the exact class name matches; nullptr lets other factories or the default handle every
  // other object.
  if (className == QLatin1String(TSpinEdit::staticMetaObject.className()) && object)
    return new SpinEditAccessible(static_cast<TSpinEdit*>(object));
  return nullptr;
}

QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  // NoFocus keeps the focus in the edit when an arrow is clicked, and auto-repeat makes a held
  // arrow emit clicked again and again, one step each.
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRepeat(true);
  return button;
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit("0", this)),
      up_(arrowButton(Qt::UpArrow, this)),
      down_(arrowButton(Qt::DownArrow, this)) {
  // The static local runs installFactory once, on the first TSpinEdit made in the process.
  static const bool accessible = (QAccessible::installFactory(spinEditFactory), true);
  (void)accessible;
  setFocusProxy(edit_);
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::textChanged, this, &TSpinEdit::changed);
  // This lambda is connected after changed, so receivers of changed run before assistive tools are
  // told the new value.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    QAccessibleValueChangeEvent event(this, value());
    QAccessible::updateAccessibility(&event);
  });
  connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void TSpinEdit::setBounds(int minValue, int maxValue) {
  minValue_ = minValue;
  maxValue_ = maxValue;
}

// Surrounding spaces are allowed. Text that does not parse, such as "" or "12a", reads as
// minValue_, which is 0 when there are no bounds.
int TSpinEdit::value() const {
  bool ok = false;
  const int number = edit_->text().trimmed().toInt(&ok, 10);
  return ok ? number : minValue_;
}

void TSpinEdit::setValue(int value) { setText(QString::number(clamp(value))); }

QString TSpinEdit::text() const { return edit_->text(); }

void TSpinEdit::setText(const QString& text) {
  // Skipping identical text avoids a textChanged, so neither changed nor the value notice fires.
  if (edit_->text() != text) edit_->setText(text);
}

int TSpinEdit::clamp(int value) const {
  return bounded() ? std::clamp(value, minValue_, maxValue_) : value;
}

int TSpinEdit::minimum() const { return bounded() ? minValue_ : INT_MIN; }

int TSpinEdit::maximum() const { return bounded() ? maxValue_ : INT_MAX; }

void TSpinEdit::stepBy(int delta) {
  // The sum is taken in long long so that going past int is caught: INT_MAX + 1 is 2147483648 and
  // returns with no change.
  const long long next = static_cast<long long>(value()) + delta;
  if (next < INT_MIN || next > INT_MAX) return;
  setValue(static_cast<int>(next));
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    switch (event->type()) {
      case QEvent::FocusIn:
        emit entered();
        // The edit inside takes the focus; tell assistive tools that the spin button has it, after
        // the toolkit's own notice for the edit.
        QMetaObject::invokeMethod(
            this,
            [this] {
              // The notice is queued so that it comes after the toolkit's notice for the edit; it
              // is dropped when the focus has already left.
              if (!edit_->hasFocus()) return;
              QAccessibleEvent focus(this, QAccessible::Focus);
              QAccessible::updateAccessibility(&focus);
            },
            Qt::QueuedConnection);
        break;
      case QEvent::FocusOut:
        // Only an out-of-range number is rewritten: "50" with bounds 0..10 becomes "10".
        // Unparsable text reads as minValue_, which clamps to itself, so it stays as typed.
        if (bounded() && clamp(value()) != value()) setValue(value());
        emit exited();
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
          stepBy(key == Qt::Key_Up ? 1 : -1);
          // Consuming the key keeps the line edit from acting on it.
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TSpinEdit::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  edit_->setGeometry(0, 0, w - kArrowWidth, h);
  up_->setGeometry(w - kArrowWidth, 0, kArrowWidth, h / 2);
  // The lower arrow takes the odd pixel: for h = 21 the up arrow is 10 high and the down arrow 11.
  down_->setGeometry(w - kArrowWidth, h / 2, kArrowWidth, h - h / 2);
}
