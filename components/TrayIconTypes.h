#pragma once

#include <cstdint>
#include <functional>

#include "platform/Exception.h"

class TTrayIcon;

/// Every failure of the tray icon component.
class ENotifyIconError : public Exception {
 public:
  using Exception::Exception;
};

/// A balloon's display time in seconds, 10 to 60 (not checked when set).
using TBalloonTimeout = uint8_t;

/// The icon of a balloon; the ordinal goes unchanged into the record's info flags.
enum TBalloonInfoIconFlag { biifNone, biifInfo, biifWarning, biifError };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned { ssLeft = 1, ssRight = 2, ssMiddle = 4 };
/// A set of TShiftStateFlag values.
using TShiftState = unsigned;

using TNotifyEvent = std::function<void(TTrayIcon* sender)>;
using TMouseEvent =
    std::function<void(TTrayIcon* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TTrayIcon* sender, TShiftState shift, int x, int y)>;

/// Where a component is in its life: being read from its owner's stored design, or edited in a
/// designer rather than running.
enum TComponentStateFlag : unsigned { csLoading = 1, csReading = 2, csDesigning = 4 };
/// A set of TComponentStateFlag values.
using TComponentState = unsigned;

/// What NotifyShell asks of the shell.
enum TNotifyAction {
  naAdd,
  naModify,
  naDelete,
  naShowBalloon,
  naHideBalloon,
  naShowIcon,
  naHideIcon
};

/// The message number the shell uses to report on every icon of the process.
inline constexpr uint32_t TrayCallbackMessage = 1224;
