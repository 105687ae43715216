#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QIcon;
class NotifyCallbackWindow;

/// The record that describes one notification-area icon to the shell. The shell reads only the
/// fields of the layout that `size` names: kNotifyIconDataV1Size stops after a tip of 64 bytes,
/// kNotifyIconDataV2Size adds the longer tip, the state and the balloon fields. Texts are
/// zero-terminated CP932 bytes.
struct NotifyIconData {
  uint32_t size = 0;
  NotifyCallbackWindow* window = nullptr;  ///< receives the callback messages
  uint32_t id = 0;                         ///< the icon's id, unique per window
  uint32_t flags = 0;                      ///< which of the fields below the call carries
  uint32_t callbackMessage = 0;
  const QIcon* icon = nullptr;  ///< the picture, copied by the shell during the call; null: none
  char tip[128] = {};
  uint32_t state = 0;
  uint32_t stateMask = 0;
  char info[256] = {};   ///< balloon text; empty removes the balloon on show
  uint32_t timeout = 0;  ///< balloon display time in milliseconds
  char infoTitle[64] = {};
  uint32_t infoFlags = 0;  ///< the balloon's icon, one of kNiif*
};

inline constexpr uint32_t kNotifyIconDataV1Size = 88;
inline constexpr uint32_t kNotifyIconDataV2Size = 488;
/// Bytes of the tip field in the first layout, the terminating zero included.
inline constexpr size_t kNotifyIconDataV1TipBytes = 64;

// flags
inline constexpr uint32_t kNifMessage = 0x01;
inline constexpr uint32_t kNifIcon = 0x02;
inline constexpr uint32_t kNifTip = 0x04;
inline constexpr uint32_t kNifState = 0x08;
inline constexpr uint32_t kNifInfo = 0x10;

// state and stateMask
inline constexpr uint32_t kNisHidden = 0x01;
inline constexpr uint32_t kNisSharedIcon = 0x02;

// infoFlags
inline constexpr uint32_t kNiifNone = 0;
inline constexpr uint32_t kNiifInfo = 1;
inline constexpr uint32_t kNiifWarning = 2;
inline constexpr uint32_t kNiifError = 3;

/// What the shell reports in a callback message's second parameter: the mouse message that
/// happened over the icon, or a balloon notification.
enum TrayNotification : intptr_t {
  kTrayMouseMove = 0x200,
  kTrayLeftButtonDown = 0x201,
  kTrayLeftButtonUp = 0x202,
  kTrayLeftButtonDoubleClick = 0x203,
  kTrayRightButtonDown = 0x204,
  kTrayRightButtonUp = 0x205,
  kTrayRightButtonDoubleClick = 0x206,
  kTrayMiddleButtonDown = 0x207,
  kTrayMiddleButtonUp = 0x208,
  kTrayMiddleButtonDoubleClick = 0x209,
  kTrayBalloonShow = 0x402,
  kTrayBalloonHide = 0x403,
  kTrayBalloonTimeout = 0x404,
  kTrayBalloonUserClick = 0x405,
};

/// The text of a zero-terminated CP932 field or byte string as UTF-8. A two-byte character that a
/// byte limit cut in half at the end is left out rather than shown as "?".
std::string textOfCodePageBytes(std::string_view bytes);
