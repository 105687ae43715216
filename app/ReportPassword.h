#pragma once

#include <QObject>
#include <QString>
#include <string>

class DataProtection;
class QLineEdit;

/// The report password between the settings file and its field. A protected password is turned
/// back once the user's key has arrived, which never holds up the window: the field is filled
/// then, unless the operator has typed in it meanwhile. At exit the field's text goes back
/// protected, except that a protected password the field still shows unchanged keeps its stored
/// text, so that a key which cannot be had in time never costs it.
class ReportPassword : public QObject {
  Q_OBJECT

 public:
  /// `field` and `protection` outlive this object, which `parent` owns.
  ReportPassword(QLineEdit& field, DataProtection& protection, QObject* parent);

  /// Shows the password that the file holds as `stored`: a plain one at once, a protected one
  /// when the key arrives, and none when it cannot be turned back.
  void load(const std::string& stored);

  /// The Password value to store for the field's text: empty for an empty field. Waits for the
  /// key at most DataProtection::kKeyStoreWait. Throws DataProtectionError.
  std::string stored() const;

 private:
  void keyArrived();

  QLineEdit& field_;
  DataProtection& protection_;
  std::string stored_;  // the value as the file held it
  QString shown_;       // what the program itself put into the field
};
