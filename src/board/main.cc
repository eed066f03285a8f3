// mirlow: the board tool. Creates a board, adds callers, conferences, mail
// and networks, logs a caller onto a line and starts the door there.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/verbs.h"
#include "support/version.h"

namespace qwk::board {

// The list is a static inside the function, so it is built at the first call. Registrations that
// run before main can add to it whatever order the files are initialized in.
std::vector<Verb>& Verbs() {
  static std::vector<Verb> verbs;
  return verbs;
}

// Built at first use for the same reason as Verbs().
std::vector<std::pair<int, DemoFunction>>& DemoFillers() {
  static std::vector<std::pair<int, DemoFunction>> fillers;
  return fillers;
}

Options::Options(const Args& args, std::vector<std::string> flags, std::vector<std::string> values) {
  Parse(args, flags, values);
}

// Sorts the words into named_, positional_ and rest_. The loop ends at the first mistake, so
// error_ holds the earliest one and the words after it are not looked at.
void Options::Parse(const Args& args, const std::vector<std::string>& flags, const std::vector<std::string>& values) {
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (size_t i = 0; i < args.size() && error_.empty(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Words after "--" go to rest_ as they are and are never taken for options or mixed with the
      // positional ones.
      rest_.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    // A lone "-" or a word such as "-5" has no "--" in front and counts as positional.
    if (a.rfind("--", 0) == 0 && a.size() > 2) {
      size_t eq = a.find('=');
      // Without '=' the position is npos and substr gives the whole word; "--conference=3" gives
      // the name "--conference".
      std::string name = a.substr(0, eq);
      const bool flag = name == "--help" || listed(flags, name);
      if (!flag && !listed(values, name)) {
        error_ = "unknown option " + name;
      } else if (flag && eq != std::string::npos) {
        error_ = "option " + name + " takes no value";
      } else if (eq != std::string::npos) {
        named_.push_back({name, a.substr(eq + 1)});
      } else if (flag) {
        named_.push_back({a, "1"});
      } else if (i + 1 < args.size()) {
        // The next word becomes the value even when it starts with "--"; the ++i keeps the loop
        // from reading it again as an option.
        named_.push_back({a, args[++i]});
      } else {
        error_ = "option " + a + " needs a value";
      }
    } else {
      positional_.push_back(a);
    }
  }
}

// Takes an optional minus and 1 to 18 digits, nothing else. Eighteen digits always fit a long
// long, so std::stoll cannot throw here. For "-5" there is 1 digit and the search starts at index
// 1; a lone "-" has 0 digits and is refused. `value` is written only on success.
bool ParseWholeNumber(const std::string& text, long long low, long long high, long long* value) {
  size_t digits = text.size() - (!text.empty() && text[0] == '-' ? 1 : 0);
  if (digits == 0 || digits > 18 || text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos) {
    return false;
  }
  long long v = std::stoll(text);
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// An option that was not given counts as success and leaves `value` alone, so the caller's
// starting value is the default. A bad number puts its reason in error_, the same place where
// Parse leaves its own.
bool Options::Number(const std::string& name, long long low, long long high, long long* value) {
  if (!Has(name)) return true;
  const std::string text = Get(name);
  if (ParseWholeNumber(text, low, high, value)) return true;
  error_ = name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
           text + "'";
  return false;
}

bool Options::Has(const std::string& name) const {
  for (const auto& [n, v] : named_) {
    if (n == name) return true;
  }
  return false;
}

// When an option is repeated the first one wins, here and in Has.
std::string Options::Get(const std::string& name, const std::string& fallback) const {
  for (const auto& [n, v] : named_) {
    if (n == name) return v;
  }
  return fallback;
}

// Returns the exit code instead of exiting, so a verb can write `return Fail(...)`. Usage works
// the same way for a wrong command line.
int Fail(const std::string& message) {
  std::fprintf(stderr, "mirlow: %s\n", message.c_str());
  return kExitFailed;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "mirlow: %s\n", message.c_str());
  return kExitUsage;
}

int ShowHelp(const char* verbName) {
  for (const Verb& v : Verbs()) {
    if (std::strcmp(v.name, verbName) == 0) {
      std::printf("usage: mirlow %s %s\n\n%s\n", v.name, v.usage, v.help);
      return 0;
    }
  }
  return 1;
}

// The verbs whose names start with the words `group` ("" for all).
static void ShowOverview(FILE* out, const std::string& group = "") {
  std::fprintf(out, "usage: mirlow VERB ARGS...   (mirlow VERB --help for one verb)\n\nverbs:\n");
  // Sorts a copy, so the registered list keeps its order.
  std::vector<Verb> sorted = Verbs();
  std::sort(sorted.begin(), sorted.end(),
            [](const Verb& a, const Verb& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Verb& v : sorted) {
    // The blank after the group matters: "user" matches "user add" but not a verb whose first word
    // is merely longer, such as "users list".
    if (group.empty() || std::string(v.name).rfind(group + " ", 0) == 0) {
      std::fprintf(out, "  %-22s %s\n", v.name, v.usage);
    }
  }
  if (group.empty()) {
    std::fprintf(out,
                 "\nexit codes: 0 done; 1 failed (the reason on standard error); 2 the command line\n"
                 "is wrong (an unknown verb or option, a missing or malformed value).\n");
  }
}

}  // namespace qwk::board

int main(int argc, char** argv) {
  using namespace qwk::board;
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "--help" || words[0] == "help") {
    // Help that was asked for goes to standard output with exit code 0; a command line without
    // words is a mistake and gets the same text on standard error.
    ShowOverview(words.empty() ? stderr : stdout);
    return words.empty() ? kExitUsage : kExitOk;
  }
  if (words[0] == "--version") {
    std::printf("mirlow %s (qwkdoor %s)\n", qwk::kReleaseVersion, qwk::kReleaseDate);
    return kExitOk;
  }
  // The longest verb name that the first words spell.
  const Verb* best = nullptr;
  size_t bestWords = 0;
  for (const Verb& v : Verbs()) {
    std::string name = v.name;
    size_t count = 1 + static_cast<size_t>(std::count(name.begin(), name.end(), ' '));
    // A verb longer than the command line is skipped, which also keeps words[i] below in range.
    // One no longer than the best so far is skipped too, so a two-word verb beats a one-word verb
    // that starts alike.
    if (count > words.size() || count <= bestWords) continue;
    std::string spelled = words[0];
    for (size_t i = 1; i < count; ++i) spelled += " " + words[i];
    if (spelled == name) {
      best = &v;
      bestWords = count;
    }
  }
  if (!best) {
    // A first word that starts verbs ("user") lists them.
    bool group = false;
    for (const Verb& v : Verbs()) group = group || std::string(v.name).rfind(words[0] + " ", 0) == 0;
    if (group) {
      const bool help = words.size() == 2 && words[1] == "--help";
      if (!help) std::fprintf(stderr, "mirlow: '%s' needs one of its verbs\n", words[0].c_str());
      ShowOverview(help ? stdout : stderr, words[0]);
      return help ? kExitOk : kExitUsage;
    }
    std::fprintf(stderr, "mirlow: unknown verb '%s'\n", words[0].c_str());
    ShowOverview(stderr);
    return kExitUsage;
  }
  Args rest(words.begin() + static_cast<long>(bestWords), words.end());
  // --help works anywhere before "--" and is answered before the verb runs, so it needs none of
  // the verb's required words.
  for (const std::string& a : rest) {
    if (a == "--") break;
    if (a == "--help") return ShowHelp(best->name);
  }
  return best->run(rest);
}
