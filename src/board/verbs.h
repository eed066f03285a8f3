// The verbs of the `mirlow` board tool. Each verb lives in a file of its own
// and registers itself with MIRLOW_VERB, so adding one touches nothing else.
// `mirlow init --demo` fills a demo board through the demo fillers registered
// with MIRLOW_DEMO, run in order of their rank.
#pragma once

#include <string>
#include <vector>

namespace qwk::board {

class Board;

using Args = std::vector<std::string>;
using VerbFunction = int (*)(const Args& args);  // args after the verb's words; exit code
using DemoFunction = bool (*)(Board& board, std::string* error);

struct Verb {
  const char* name;   // "user add"
  const char* usage;  // "BOARD NAME [--second NAME] ..."
  const char* help;   // what it does, one paragraph
  VerbFunction run;
};

std::vector<Verb>& Verbs();
std::vector<std::pair<int, DemoFunction>>& DemoFillers();

struct VerbRegistrar {
  VerbRegistrar(const Verb& verb) { Verbs().push_back(verb); }
};
struct DemoRegistrar {
  DemoRegistrar(int rank, DemoFunction fn) { DemoFillers().push_back({rank, fn}); }
};

#define MIRLOW_CONCAT2(a, b) a##b
#define MIRLOW_CONCAT(a, b) MIRLOW_CONCAT2(a, b)
#define MIRLOW_VERB(name, usage, help, fn) \
  static ::qwk::board::VerbRegistrar MIRLOW_CONCAT(verb_, __LINE__)({name, usage, help, fn})
#define MIRLOW_DEMO(rank, fn) \
  static ::qwk::board::DemoRegistrar MIRLOW_CONCAT(demo_, __LINE__)(rank, fn)

// Command-line options of a verb: positional words and --name [value] pairs.
// Every verb parses its command line with one of these, so that all verbs
// share one set of habits: an option the verb does not list is named as
// unknown, an option listed as taking a value and given none is named as
// needing one, a number is checked where it is read (Number), and "--help"
// is always taken.
class Options {
 public:
  // `flags` are options without a value (e.g. "--demo", "--json"), `values`
  // those with one (e.g. "--lines"); any other option is an error.
  Options(const Args& args, std::vector<std::string> flags, std::vector<std::string> values);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<std::string>& positional() const { return positional_; }
  bool Has(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& fallback = "") const;
  // The option's value as a whole number from `low` to `high`; *value is
  // left as it is when the option is not given. False, with the reason in
  // error(), when it is given and is not such a number.
  bool Number(const std::string& name, long long low, long long high, long long* value);
  // Words after a lone "--".
  const std::vector<std::string>& rest() const { return rest_; }
  bool help() const { return Has("--help"); }

 private:
  std::vector<std::string> positional_, rest_;
  void Parse(const Args& args, const std::vector<std::string>& flags, const std::vector<std::string>& values);
  std::vector<std::pair<std::string, std::string>> named_;
  std::string error_;
};

// A whole number written in decimal (an optional minus sign, digits only)
// from `low` to `high`.
bool ParseWholeNumber(const std::string& text, long long low, long long high, long long* value);

// The exit codes of every verb.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the command was understood but did not succeed
constexpr int kExitUsage = 2;   // the command line is wrong: see 'mirlow VERB --help'

// Prints "mirlow: <message>" to standard error; returns kExitFailed.
int Fail(const std::string& message);
// Prints "mirlow: <message>" to standard error; returns kExitUsage.
int Usage(const std::string& message);
// Prints a verb's usage and help.
int ShowHelp(const char* verbName);

}  // namespace qwk::board
