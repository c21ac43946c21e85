/*
 * Turns SFZ text into one flat list of headers in a single pass from left to right. ParseSfz reads
 * the root file and hands it to a Parser, whose File loop chooses a branch by the character it
 * stands on. An #include goes through Directive and Include back into File on the same Parser, so
 * headers, defines and the byte and include counts carry on from file to file. The first failure
 * fills error_ and returns false through every level of that recursion. Nothing resets this state,
 * so a Parser serves one parse.
 */
#include "sfz_parser.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "kit_text.h"

namespace setstool {

namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
// Opcode names may carry a define's $NAME ("amp_velcurve_$N").
bool IsOpcodeChar(char c) { return IsNameChar(c) || c == '$'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The clamp keeps substr from throwing when `at` lies past the end. Near the end the piece comes
// out shorter than `word` and simply does not match.
bool StartsWithAt(std::string_view text, std::size_t at, std::string_view word) {
  return text.substr(std::min(at, text.size())).substr(0, word.size()) == word;
}

// The text at `at` up to the end of its line, at most 24 characters, for messages.
std::string Snippet(std::string_view text, std::size_t at) {
  std::string_view rest = text.substr(at);
  rest = rest.substr(0, std::min(rest.find_first_of("\r\n"), std::size_t{24}));
  return std::string(rest);
}

// Where an opcode's value that starts at `at` ends: at the end of its line, at a header, at a
// comment, or before the blanks in front of the next opcode or directive.
std::size_t ValueEnd(std::string_view text, std::size_t at) {
  std::size_t k = at;
  while (k < text.size()) {
    const char c = text[k];
    if (c == '\n' || c == '\r' || c == '<') return k;
    if (StartsWithAt(text, k, "//") || StartsWithAt(text, k, "/*")) return k;
    if (IsBlank(c)) {
      std::size_t next = k;
      while (next < text.size() && IsBlank(text[next])) ++next;
      std::size_t word = next;
      while (word < text.size() && IsOpcodeChar(text[word])) ++word;
      // In "Snare hit 1.wav lovel=64" the word "hit" has no "=" right after it and stays in the
      // value, while "lovel" has one and ends the value at the blank before it. A lone "=" after a
      // blank has no name and stays too.
      if (word > next && word < text.size() && text[word] == '=') return k;
      if (StartsWithAt(text, next, "#define") || StartsWithAt(text, next, "#include")) return k;
      k = next;
      continue;
    }
    ++k;
  }
  return k;
}

class Parser {
 public:
  // `read` and `entries` are kept by reference and must outlive the parser. The root starts the
  // including_ stack, so an include of the root itself is found as a cycle.
  Parser(const TextReader& read, const std::vector<SourceEntry>& entries, const std::string& root)
      : read_(read), entries_(entries), rootFolder_(FolderOf(root)), including_{root} {}

  // Adds the headers and opcodes of `text`, the entry `entry`, to headers_.
  bool File(const std::string& entry, std::string_view text) {
    bytes_ += text.size();
    if (bytes_ > kMaxSfzBytes) {
      return Fail(entry, 1, "more than " + std::to_string(kMaxSfzBytes >> 20) +
                                " MiB of SFZ text with its includes");
    }
    std::size_t i = StartsWithAt(text, 0, "\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark
    int line = 1;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '\n') {
        ++line;
        ++i;
      } else if (IsBlank(c) || c == '\r' || c == '\f' || c == '\v') {
        ++i;
      } else if (StartsWithAt(text, i, "//")) {
        // Stops on the line break, not after it, so that the branch above counts the line.
        i = std::min(text.find('\n', i), text.size());
      } else if (StartsWithAt(text, i, "/*")) {
        const auto end = text.find("*/", i + 2);
        if (end == std::string_view::npos) return Fail(entry, line, "a /* comment is never closed");
        // The jump past `end` bypasses the loop's own line count, so breaks inside the comment are
        // added here.
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                            text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        i = end + 2;
      } else if (c == '<') {
        std::size_t end = i + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (end == i + 1 || end >= text.size() || text[end] != '>') {
          return Fail(entry, line, "a header is not closed: \"" + Snippet(text, i) + "\"");
        }
        headers_.push_back({std::string(text.substr(i + 1, end - i - 1)), entry, line, {}});
        i = end + 1;
      } else if (c == '#') {
        if (!Directive(entry, text, &i, line)) return false;
      } else if (IsOpcodeChar(c)) {
        std::size_t equals = i;
        while (equals < text.size() && IsOpcodeChar(text[equals])) ++equals;
        if (equals >= text.size() || text[equals] != '=') return Unexpected(entry, text, i, line);
        // The end is found in the text as written, before defines are put in, so a define whose
        // value holds " b=1" cannot start another opcode.
        const std::size_t end = ValueEnd(text, equals + 1);
        if (headers_.empty()) headers_.push_back({"", entry, line, {}});
        const std::string_view value = Trimmed(text.substr(equals + 1, end - equals - 1));
        // Uses the defines known at this point; a later #define does not change opcodes already
        // stored.
        headers_.back().opcodes.push_back(
            {Substituted(text.substr(i, equals - i)), Substituted(value), entry, line});
        i = end;
      } else {
        return Unexpected(entry, text, i, line);
      }
    }
    return true;
  }

  std::vector<SfzHeader> headers_;
  std::string error_;

 private:
  bool Fail(const std::string& entry, int line, const std::string& what) {
    error_ = Printable(entry + ":" + std::to_string(line) + ": " + what);
    return false;
  }

  bool Unexpected(const std::string& entry, std::string_view text, std::size_t at, int line) {
    return Fail(entry, line,
                "expected a header or an opcode (name=value), found \"" + Snippet(text, at) + "\"");
  }

  // #define or #include at `*at`; moves `*at` past it.
  bool Directive(const std::string& entry, std::string_view text, std::size_t* at, int line) {
    std::size_t i = *at + 1;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    const std::string_view word = text.substr(*at + 1, i - *at - 1);
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (word == "define") {
      const auto malformed = [&] {
        return Fail(entry, line, "#define wants a $NAME and its value");
      };
      if (i >= text.size() || text[i] != '$') return malformed();
      std::size_t name = i + 1;
      while (name < text.size() && IsNameChar(text[name])) ++name;
      if (name == i + 1 || name >= text.size() || !IsBlank(text[name])) return malformed();
      std::size_t end = name;
      // Unlike an opcode's value, this one is not cut at a following name=value: it runs to the
      // line's end or to a comment.
      while (end < text.size() && text[end] != '\n' && text[end] != '\r' &&
             !StartsWithAt(text, end, "//") && !StartsWithAt(text, end, "/*")) {
        ++end;
      }
      // Earlier defines are resolved now, so redefining one of them later leaves this value as it
      // is.
      const std::string value = Substituted(Trimmed(text.substr(name, end - name)));
      if (value.empty()) return malformed();
      // The key keeps its "$", which Substituted needs for its match; a repeated name takes the
      // new value.
      defines_[std::string(text.substr(i, name - i))] = value;
      *at = end;
      return true;
    }
    if (word == "include") {
      const std::size_t close = i < text.size() && text[i] == '"' ? text.find('"', i + 1)
                                                                  : std::string_view::npos;
      if (close == std::string_view::npos ||
          text.substr(i, close - i).find_first_of("\r\n") != std::string_view::npos) {
        return Fail(entry, line, "#include wants a file name in quotes");
      }
      *at = close + 1;
      return Include(entry, line, Substituted(text.substr(i + 1, close - i - 1)));
    }
    return Fail(entry, line, "unknown directive #" + std::string(word));
  }

  bool Include(const std::string& entry, int line, const std::string& path) {
    const std::string what = "#include \"" + path + "\"";
    // including_ also holds the root: with the limit at 16, a sixteenth nested level still passes
    // (size 16) and a seventeenth is refused (size 17).
    if (static_cast<int>(including_.size()) > kMaxSfzIncludeDepth) {
      return Fail(entry, line, what + ": includes nested more than " +
                                   std::to_string(kMaxSfzIncludeDepth) + " deep");
    }
    // A total for the whole parse that never goes down, unlike the depth.
    if (++includes_ > kMaxSfzIncludes) {
      return Fail(entry, line, what + ": more than " + std::to_string(kMaxSfzIncludes) +
                                   " includes");
    }
    const auto target = FindSampleEntry(rootFolder_, path, entries_);
    if (!target) return Fail(entry, line, what + ": the kit has no such file");
    // Looks only at files still being read, so including one file several times in turn is
    // allowed.
    if (std::find(including_.begin(), including_.end(), *target) != including_.end()) {
      if (*target == entry) return Fail(entry, line, what + ": the file includes itself");
      std::string cycle;
      // Starts at the repeated file: when root r includes a, a includes b and b includes a, the
      // message shows "a -> b -> a".
      for (auto it = std::find(including_.begin(), including_.end(), *target);
           it != including_.end(); ++it) {
        cycle += *it + " -> ";
      }
      return Fail(entry, line,
                  what + ": the includes go round in a cycle (" + cycle + *target + ")");
    }
    std::string readError;
    const auto text = read_(*target, &readError);
    if (!text) return Fail(entry, line, what + ": " + readError);
    // Pushed only while the file is being read; the pop runs on failure too, so the stack matches
    // the recursion.
    including_.push_back(*target);
    const bool ok = File(*target, *text);
    including_.pop_back();
    return ok;
  }

  // `text` with every defined $NAME replaced by its value (the longest name that matches).
  std::string Substituted(std::string_view text) const {
    if (defines_.empty() || text.find('$') == std::string_view::npos) return std::string(text);
    std::string out;
    std::size_t i = 0;
    // With $N as 1 and $NOTE as 60, "$NOTE_$N" gives "60_1". Replaced text is not scanned again,
    // so a value holding a "$" cannot loop.
    while (i < text.size()) {
      const std::map<std::string, std::string>::value_type* best = nullptr;
      if (text[i] == '$') {
        for (const auto& define : defines_) {
          if (StartsWithAt(text, i, define.first) &&
              (best == nullptr || define.first.size() > best->first.size())) {
            best = &define;
          }
        }
      }
      if (best == nullptr) {
        out += text[i++];
      } else {
        out += best->second;
        i += best->first.size();
      }
    }
    return out;
  }

  const TextReader& read_;
  const std::vector<SourceEntry>& entries_;
  const std::string rootFolder_;
  std::vector<std::string> including_;  // the files being read, the root first
  std::map<std::string, std::string> defines_;  // "$NAME" -> value
  int includes_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace

std::optional<std::vector<SfzHeader>> ParseSfz(const std::string& entry, const TextReader& read,
                                               const std::vector<SourceEntry>& entries,
                                               std::string* error) {
  std::string readError;
  const auto text = read(entry, &readError);
  if (!text) {
    *error = Printable(entry + ": " + readError);
    return std::nullopt;
  }
  Parser parser(read, entries, entry);
  if (!parser.File(entry, *text)) {
    *error = parser.error_;
    return std::nullopt;
  }
  // A member is not moved implicitly on return; without std::move the whole list would be copied.
  return std::move(parser.headers_);
}

}  // namespace setstool
