/*
 * Turns a zero-terminated CP932 byte field into UTF-8, dropping a final lead byte that a byte
 * limit separated from its partner.
 */
#include "platform/NotifyIconData.h"

#include "platform/CodePage.h"

namespace {

bool isDoubleByteLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

std::string textOfCodePageBytes(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  size_t i = 0;
  while (i < bytes.size()) i += isDoubleByteLead(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
  // The walk overshoots only when the last byte is a lone lead byte: for two bytes with a lead at
  // position 1, i goes 0, 1, 3.
  if (i > bytes.size()) bytes.remove_suffix(1);
  return fromCodePage(std::string(bytes));
}
