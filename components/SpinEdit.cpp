#include "components/SpinEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace {

constexpr int kArrowWidth = 15;

QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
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
  setFocusProxy(edit_);
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::textChanged, this, &TSpinEdit::changed);
  connect(up_, &QToolButton::clicked, this, [this] { step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void TSpinEdit::setBounds(int minValue, int maxValue) {
  minValue_ = minValue;
  maxValue_ = maxValue;
}

int TSpinEdit::value() const {
  bool ok = false;
  const int number = edit_->text().trimmed().toInt(&ok, 10);
  return ok ? number : minValue_;
}

void TSpinEdit::setValue(int value) { setText(QString::number(clamp(value))); }

QString TSpinEdit::text() const { return edit_->text(); }

void TSpinEdit::setText(const QString& text) {
  if (edit_->text() != text) edit_->setText(text);
}

int TSpinEdit::clamp(int value) const {
  return bounded() ? std::clamp(value, minValue_, maxValue_) : value;
}

void TSpinEdit::step(int delta) {
  const long long next = static_cast<long long>(value()) + delta;
  if (next < INT_MIN || next > INT_MAX) return;
  setValue(static_cast<int>(next));
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    switch (event->type()) {
      case QEvent::FocusIn:
        emit entered();
        break;
      case QEvent::FocusOut:
        if (bounded() && clamp(value()) != value()) setValue(value());
        emit exited();
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
          step(key == Qt::Key_Up ? 1 : -1);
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
  down_->setGeometry(w - kArrowWidth, h / 2, kArrowWidth, h - h / 2);
}
