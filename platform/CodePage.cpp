#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Converts with iconv, putting "?" for what the target cannot hold or the source does not
// encode, and skipping one source character each time.
std::string convert(const std::string& in, const char* to, const char* from, bool fromUtf8) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string out;
  char buffer[256];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: one character the other side cannot take.
    // The character ends at the first byte that cannot belong to it, so that a broken sequence
    // never takes the ASCII byte or the zero byte after it along.
    out.push_back('?');
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(src[i]); };
    const unsigned char lead = byteAt(0);
    size_t skip = 1;
    if (fromUtf8) {
      const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      while (skip < length && skip < srcLeft && (byteAt(skip) & 0xC0) == 0x80) ++skip;
    } else {
      const bool doubleByteLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
      const bool trail = srcLeft > 1 && ((byteAt(1) >= 0x40 && byteAt(1) <= 0x7E) ||
                                         (byteAt(1) >= 0x80 && byteAt(1) <= 0xFC));
      if (doubleByteLead && trail) skip = 2;
    }
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string toCodePage(const std::string& utf8) { return convert(utf8, "CP932", "UTF-8", true); }

std::string fromCodePage(const std::string& bytes) {
  return convert(bytes, "UTF-8", "CP932", false);
}
