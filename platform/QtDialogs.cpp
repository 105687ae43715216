/*
 * Carries out the Dialogs interface with Qt's standard message boxes, file dialogs and text input.
 * Cancelling a dialog gives nullopt, or -1 from choose. File filters arrive as '|'-separated name
 * and pattern pairs, and qtFilter rewrites them into Qt's filter syntax. qtDialogs hands out one
 * shared instance, built on first use.
 */
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "platform/Dialogs.h"

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// "name|p1;p2|name|p3" into Qt's "name (p1 p2);;name (p3)".
QString qtFilter(const std::string& filter) {
  const QStringList parts = text(filter).split('|');
  QStringList entries;
  // Parts are taken in pairs. A trailing name with no patterns after it is dropped, and
  // "Text|*.txt;*.md" becomes "Text (*.txt *.md)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // "*.*" becomes "*" so that files without an extension are listed too.
    if (patterns == "*.*") patterns = "*";
    entries << parts[i] + " (" + patterns + ")";
  }
  return entries.join(";;");
}

class QtDialogs final : public Dialogs {
 public:
  void showError(const std::string& message) override {
    // Parented to the active window, with the application's name as the title.
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                          text(message));
  }

  void showMessage(const std::string& body, const std::string& caption, Icon icon) override {
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information
                    : icon == Icon::Warning   ? QMessageBox::Warning
                                              : QMessageBox::Critical,
                    text(caption), text(body), QMessageBox::Ok);
    box.exec();
  }

  std::optional<std::string> openFile(QWidget* owner, const std::string& filter) override {
    // An empty path means the dialog was cancelled.
    const QString path = QFileDialog::getOpenFileName(owner, QString(), QString(), qtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  }

  std::optional<std::string> saveFile(QWidget* owner, const std::string& filter,
                                      const std::string& proposed) override {
    // The proposed name is treated as file-system bytes and decoded as a file name. The result is
    // encoded back the same way on return.
    QFileDialog dialog(owner, QString(), QFile::decodeName(QByteArray::fromStdString(proposed)),
                       qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The first pattern's extension goes onto a name typed without one.
    const QString first = text(filter).section('|', 1, 1).section(';', 0, 0);
    // For "Playlist|*.m3u8;*.m3u" the first pattern is "*.m3u8", so the default suffix is "m3u8".
    // Patterns such as "*" or "*.*" set none.
    if (first.startsWith("*.") && first != "*.*") dialog.setDefaultSuffix(first.mid(2));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
  }

  int choose(const std::string& body, const std::string& caption,
             const std::vector<std::string>& buttons) override {
    QMessageBox box(QMessageBox::Question, text(caption), text(body), QMessageBox::NoButton,
                    QApplication::activeWindow());
    std::vector<QAbstractButton*> made;
    for (const std::string& label : buttons) {
      // Each button's pointer is kept in caller order, so its index can be returned.
      made.push_back(box.addButton(text(label), QMessageBox::ActionRole));
    }
    // Escape or closing the box counts as a press of the last button.
    if (!made.empty()) box.setEscapeButton(made.back());
    box.exec();
    for (size_t i = 0; i < made.size(); ++i) {
      // The result is the index of the clicked button, or -1 when the click matched none of them.
      if (box.clickedButton() == made[i]) return static_cast<int>(i);
    }
    return -1;
  }

  std::optional<std::string> inputQuery(const std::string& title, const std::string& prompt,
                                        const std::string& initial) override {
    bool ok = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), text(title),
                                                 text(prompt), QLineEdit::Normal, text(initial), &ok);
    // Cancelling gives nullopt, while an accepted empty field gives an empty string.
    if (!ok) return std::nullopt;
    return answer.toStdString();
  }
};

}  // namespace

Dialogs& qtDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}
