#include "components/AccessibleWidgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QToolButton>
#include <QWidget>

namespace {

// A tool button; a checkable one stays down until pressed again and reports itself checkable, and
// pressed while down, as the desktop's own toggle buttons do.
class ToolButtonAccessible : public QAccessibleWidget {
 public:
  explicit ToolButtonAccessible(QToolButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (button()->isCheckable()) {
      state.checkable = true;
      state.checked = button()->isChecked();
    }
    state.pressed = button()->isDown() || button()->isChecked();
    return state;
  }
  QStringList actionNames() const override {
    QStringList names;
    if (!button()->isEnabled()) return names;
    if (button()->isCheckable()) names << toggleAction();
    names << pressAction();
    if (button()->focusPolicy() != Qt::NoFocus) names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    if (!actionNames().contains(name)) return;
    if (name == setFocusAction()) {
      button()->setFocus(Qt::OtherFocusReason);
    } else {
      button()->click();
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == toggleAction() || name == pressAction()) return {QStringLiteral("Space")};
    return {};
  }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // Only the most derived class answers, so that other factories keep their say for the rest.
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;
  if (widget->isWindow() && object->metaObject()->superClass() == &QWidget::staticMetaObject)
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (!widget->isWindow() && object->metaObject() == &QFrame::staticMetaObject)
    return new QAccessibleWidget(widget, QAccessible::Grouping);
  // Tool buttons are often named before they are made checkable; the state is read each time.
  if (auto* button = qobject_cast<QToolButton*>(widget); button && !button->menu())
    return new ToolButtonAccessible(button);
  return nullptr;
}

}  // namespace

void installAccessibleWidgets() {
  static const bool installed = (QAccessible::installFactory(factory), true);
  (void)installed;
}
