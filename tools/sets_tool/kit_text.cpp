/*
 * Helpers for reading kit files: path lookups, trimming, cleaning text for messages, and strict
 * number parsing. Both number parsers trim first and then require std::from_chars to consume
 * everything that remains, so "12dB" gives nothing.
 */
#include "kit_text.h"

#include <charconv>
#include <cmath>

namespace setstool {

bool IsSoundEntry(const std::string& entry, const std::vector<SourceEntry>& entries) {
  for (const SourceEntry& e : entries) {
    if (e.path == entry) return e.sound;
  }
  return false;
}

std::string FolderOf(const std::string& entry) {
  const auto slash = entry.rfind('/');
  return slash == std::string::npos ? std::string() : entry.substr(0, slash);
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string Printable(std::string text) {
  for (char& c : text) {
    // Without the cast, UTF-8 bytes from 0x80 up could compare as negative and turn into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

std::optional<double> ParseDecimal(std::string_view text) {
  std::string number(Trimmed(text));
  if (number.empty()) return std::nullopt;
  // "0,5" becomes "0.5". "1,234.5" keeps its comma, so parsing stops there and the text is
  // refused.
  if (number.find('.') == std::string::npos) {
    const auto comma = number.find(',');
    if (comma != std::string::npos) number[comma] = '.';
  }
  // from_chars takes no "+"; a leading one is still a plain number.
  const std::size_t start = number[0] == '+' ? 1 : 0;
  // Once the "+" is skipped, "+-5" would otherwise parse as -5.
  if (start == 1 && number.size() > 1 && number[1] == '-') return std::nullopt;
  double value = 0;
  const char* end = number.data() + number.size();
  const auto [at, status] = std::from_chars(number.data() + start, end, value);
  // from_chars accepts "inf" and "nan", hence the isfinite test.
  if (status != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ParseInteger(std::string_view text) {
  const std::string_view number = Trimmed(text);
  if (number.empty()) return std::nullopt;
  const std::size_t start = number[0] == '+' ? 1 : 0;
  if (start == 1 && number.size() > 1 && number[1] == '-') return std::nullopt;
  int value = 0;
  const char* end = number.data() + number.size();
  const auto [at, status] = std::from_chars(number.data() + start, end, value);
  // A value outside the range of int sets `status` and gives nothing; "36.0" stops at the dot and
  // is refused too.
  if (status != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace setstool
