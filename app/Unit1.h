#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ListItemEx.h"
#include "app/OutputSettings.h"
#include "app/PlayoutRule.h"
#include "app/ScheduleFile.h"
#include "platform/Folder.h"
#include "platform/LoudnessMeter.h"
#include "platform/MediaPlayer.h"

class AudioOutputList;
class Clock;
class DataProtection;
class FileManager;
class HttpClient;
class Levelling;
class NotifyShell;
class NowPlayingReport;
class ReportPassword;
class PlayedLog;
class SoundPlayer;
class Dialogs;
class ScheduleRecovery;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QSlider;
class QToolButton;
class SecondTimer;
class TCalculator;
class TForm2;
class TKAddDrop;
class TTrayIcon;
class TRVListView;
class TSpinEdit;

/// What the main window needs of the platform; main.cpp wires the real ones, tests fakes.
struct TForm1Platform {
  Dialogs& dialogs;
  const Clock& clock;
  std::function<std::unique_ptr<MediaPlayer>(const MediaPlayerSettings&, QWidget* parent)>
      makePlayer;
  HttpClient& http;
  DataProtection& protection;
  SoundPlayer& chime;        ///< the chime player, MediaPlayer2
  NotifyShell& shell;        ///< the notification area of TrayIcon1
  std::string settingsPath;  ///< setting.ini, in the working directory
  std::string stateFolder;   ///< where the schedule's recovery copy is kept
  FileManager& files;        ///< shows the played log's folder
  AudioOutputList& outputs;  ///< the output devices the players and the chime can be sent to
  /// Measures clips' loudness for levelling, on the levelling's worker thread.
  std::function<std::unique_ptr<LoudnessMeter>()> makeLoudnessMeter = createLoudnessMeter;
  std::string cacheFolder = cacheFolderPath();  ///< where measured loudness is kept
};

/// The main window: the schedule, its editor, the playout clock, the alerts, the report
/// settings and the two visible players.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(TForm1Platform platform, QWidget* parent = nullptr);
  /// Runs FormDestroy while the controls still exist.
  ~TForm1() override;

  // Handlers, named after the control and the event they serve.
  void FormCreate();
  void FormDestroy();
  void ListView1SelectItem(TListItem* item, bool selected);
  void ListView1DblClick();
  void Button1Click();
  void SpinEdit2Change();
  void TrackBar1Change();
  void TrackBar1Enter();
  void TrackBar1Exit();
  void SpinEdit1Enter();
  void SpinEdit1Exit();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void Timer1Timer();
  /// The advance alert for an entry whose alert second has come.
  void Alert(TListItemEx* entry);
  void Button2Click();
  void V1Click();
  void Button3Click();
  void BitBtn4Click();
  void KAddDrop1DropFiles(TKAddDrop* sender, QWidget* target,
                          const std::vector<std::string>& dropFiles);
  void KAddDrop2DropFiles(TKAddDrop* sender, QWidget* target,
                          const std::vector<std::string>& dropFiles);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void O1Click();
  void WindowsMediaPlayer1PlayStateChange(int newState);
  void OpenSchedule1Click();
  void SaveSchedule1Click();
  void OpenPreviousSchedule1Click();
  void OpenPlayedLog1Click();
  /// The played log's folder could not be written (told once a run).
  void PlayedLogWriteFailed(const std::string& reason);
  /// The title bars' and the "!" button's menus, opened by the right button or the menu key at
  /// `pos` (global).
  void Panel2ContextPopup(const QPoint& pos);
  void Panel4ContextPopup(const QPoint& pos);
  void Button2ContextPopup(const QPoint& pos);
  /// An item of an "出力先" submenu: the device's stable name, empty for the default output.
  void MainOutput1Click(const std::string& name);
  void SubOutput1Click(const std::string& name);
  void ChimeOutput1Click(const std::string& name);
  /// The output devices came or went.
  void AudioOutputsChange();
  void Levelling1Click();
  void LevellingTargetClick(double target);

  /// Reads the title, artist, album and duration of a clip with the probe player; throws when
  /// the player rejects the clip, leaving the fields read so far in `info`.
  void GetSongInfo(const std::string& path, TDataRecord& info);

  // Controls, in the order of the window's design.
  QGroupBox* GroupBox1;
  TRVListView* ListView1;
  QGroupBox* GroupBox3;
  TSpinEdit* SpinEdit1;
  QLabel* Label1;
  TSpinEdit* SpinEdit2;
  QLabel* Label2;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QSlider* TrackBar1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  std::unique_ptr<MediaPlayer> WindowsMediaPlayer2;
  QPushButton* BitBtn4;
  QPushButton* Button3;
  QGroupBox* GroupBox2;
  TSpinEdit* SpinEdit3;
  QLabel* Label3;
  QComboBox* ComboBox1;
  QPushButton* Button2;
  QGroupBox* GroupBox4;
  QCheckBox* CheckBox1;
  QLabel* Label4;
  QLineEdit* Edit2;
  QLabel* Label5;
  QLineEdit* Edit3;
  QFrame* Panel1;
  QLabel* Panel2;
  QToolButton* SpeedButton2;
  std::unique_ptr<MediaPlayer> WindowsMediaPlayer1;
  QFrame* Panel3;
  QLabel* Panel4;
  QToolButton* SpeedButton1;
  std::unique_ptr<MediaPlayer> WindowsMediaPlayer3;
  SecondTimer* Timer1;
  TKAddDrop* KAddDrop1;
  TKAddDrop* KAddDrop2;
  QMenu* PopupMenu1;
  QAction* O1;
  QMenu* PopupMenu2;
  QAction* V1;
  TTrayIcon* TrayIcon1;
  TCalculator* Calculator1;
  QMenu* PopupMenu3;  ///< the schedule list's menu
  QAction* OpenSchedule1;
  QAction* SaveSchedule1;
  QAction* OpenPreviousSchedule1;
  QAction* OpenPlayedLog1;
  QMenu* PopupMenu4;    ///< the main player's title bar
  QMenu* MainOutput1;   ///< its "出力先"
  QMenu* PopupMenu5;    ///< the sub player's title bar
  QMenu* SubOutput1;    ///< its "出力先"
  QMenu* PopupMenu6;    ///< the "!" button's, for the chime
  QMenu* ChimeOutput1;  ///< its "出力先"

  /// The outputs chosen now.
  const OutputSettings& chosenOutputs() const { return chosenOutputs_; }
  QAction* Levelling1;                     ///< "音量を揃える", in the main player's title-bar menu
  QMenu* LevellingTarget1;                 ///< "目標ラウドネス", beside it
  std::vector<QAction*> LevellingTargets;  ///< one per offered target

  /// The import window, made after this one; BitBtn4 shows it.
  TForm2* Form2 = nullptr;

  /// The row Delete acts on when no entry is tracked.
  int trackedPosition() const { return trackedPosition_; }
  /// The entry whose values the editor shows, or null.
  TListItemEx* trackedEntry() const { return trackedEntry_; }

  /// Closes the window as the operator would, for a signal that asks the program to end; a
  /// dialog or menu still open is closed first, as it would hold the end back.
  void closeBySignal();
  /// Whether closeBySignal() closed the window.
  bool closedBySignal() const { return closedBySignal_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void createScheduleGroup();
  void createEditorGroup();
  void createAlertGroup();
  void createReportGroup();
  void createPlayerPanels();
  void createComponents();
  void createScheduleMenu();
  void createPlayerMenus();
  /// Lists "既定の出力" and every device in `menu`, with a check mark on `chosen`.
  void fillOutputMenu(QMenu* menu, const std::string& chosen, void (TForm1::*handler)(const std::string&));
  void fillOutputMenus();
  /// Hands each player and the chime the output chosen for it, as the device list has it now.
  /// The menus' check marks follow at their next fill.
  void applyOutputs();
  void createLevelling();
  /// Has every clip of `rows` measured that is not known yet.
  void measureClips(const ScheduleRows& rows);
  /// Has a clip that goes into a player measured, or looked at again, ahead of the others.
  void measureForPlayer(const std::string& clip);
  void startRecovery();
  /// Hands the schedule to the recovery writer once the current event has been handled.
  void scheduleChanged();
  void takeSnapshot();
  void notify(const std::string& text);
  void openSchedule(const std::string& path, bool remember);
  void clearSchedule();
  /// Probes each path into a new unarmed entry at 00:00, showing a cancellable progress.
  /// Without `failures` the first failure ends it; with it, failures are listed and it goes on.
  void addClips(const std::vector<std::string>& paths, std::vector<std::string>* failures);
  void connectHandlers();
  void giveAlert(const std::string& clipName);
  /// The schedule as the playout rule reads it, converted once.
  std::vector<PlayoutRow> playoutRows() const;
  /// Connects a signal to a handler that runs under the error box guard.
  template <class Sender, class Signal, class Handler>
  void wire(Sender* sender, Signal signal, Handler handler);

  TForm1Platform platform_;
  std::unique_ptr<NowPlayingReport> report_;
  ReportPassword* reportPassword_ = nullptr;
  std::unique_ptr<PlayedLog> playedLog_;
  std::unique_ptr<Levelling> levelling_;
  bool busy_ = false;
  bool barFocus_ = false;
  bool spinFocus_ = false;
  bool centred_ = false;
  int trackedPosition_ = 0;
  TListItemEx* trackedEntry_ = nullptr;
  bool selectedSinceStart_ = false;
  bool closedBySignal_ = false;
  std::string baseFolder_;  ///< what relative clip paths are resolved against
  std::unique_ptr<ScheduleRecovery> recovery_;
  bool snapshotDue_ = false;
  bool writeFailureShown_ = false;
  ScheduleRows handedOver_;
  std::string lastSchedulePath_;
  OutputSettings chosenOutputs_;
};
