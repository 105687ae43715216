#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/MusicLibrary.h"

class Dialogs;
class QAbstractButton;
class QFrame;
class QListWidget;
class QPushButton;
class QSplitter;
class TRVListView;

/// Makes the connection to the music library; throws when there is none.
using MusicLibraryConnector = std::function<std::unique_ptr<MusicLibrary>()>;

/// The import window: the playlists of the music library on the left, the tracks of the chosen
/// one on the right, each checked; OK adds the checked tracks to the schedule as unarmed entries
/// at 00:00. Made hidden at start, shown modally by the main window's import button; it lives,
/// hidden between showings, until the program ends and holds the library connection as long.
class TForm2 : public QDialog {
  Q_OBJECT

 public:
  /// Builds the window and runs FormCreate, which connects through `connect`. `schedule` is the
  /// main window's schedule list and `importButton` its import button, disabled when the library
  /// cannot be reached.
  TForm2(MusicLibraryConnector connect, TRVListView* schedule, QAbstractButton* importButton,
         Dialogs& dialogs, QWidget* parent);

  // Handlers, named after the control and the event they serve.
  void FormCreate();
  void FormShow();
  void ListBox1Click();
  void BitBtn1Click();

  // Controls, in the order of the window's design.
  QListWidget* ListBox1;
  QSplitter* Splitter1;
  TRVListView* ListView1;
  QFrame* Panel1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void createLists();
  void createButtonPanel();
  void connectHandlers();

  MusicLibraryConnector connect_;
  TRVListView* schedule_;
  QAbstractButton* importButton_;
  Dialogs& dialogs_;
  std::unique_ptr<MusicLibrary> library_;
};
