// Option words are read the same whatever the user's locale. A Turkish locale lower-cases
// "I" to the dotless i, which no ASCII comparison matches; the locale is compiled here
// because build machines rarely have it installed.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include "core/build_state.h"
#include "inputs/options.h"
#include "support/recording_console.h"
#include "support/run_command.h"
#include "support/work_folder.h"

namespace {

// Selects tr_TR.ISO-8859-9, compiled into `folder`, for the whole process while it lives.
class TurkishLocale {
 public:
  explicit TurkishLocale(const std::string& folder) {
    const CommandResult made = runCommand("localedef -i tr_TR -f ISO-8859-9 " +
                                          shellQuote(folder + "tr_TR.ISO-8859-9") + " 2>&1");
    ::setenv("LOCPATH", folder.c_str(), 1);
    selected_ = std::setlocale(LC_ALL, "tr_TR.ISO-8859-9") != nullptr;
    if (!selected_)
      problem_ = "cannot select tr_TR.ISO-8859-9 (localedef from Debian's locales package, exit " +
                 std::to_string(made.exitCode) + "): " + made.output;
  }
  ~TurkishLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  bool selected() const { return selected_; }
  const std::string& problem() const { return problem_; }

 private:
  bool selected_ = false;
  std::string problem_;
};

TEST(Options, TurkishLocaleDoesNotChangeTheVariableLetter) {
  WorkFolder work;
  RecordingConsole console;
  BuildState state = BuildState::startUp(console);
  state.baseDir = work.path();
  state.parameters = {"/VAR:I"};
  {
    TurkishLocale turkish(work.path());
    ASSERT_TRUE(turkish.selected()) << turkish.problem();
    // Called through a pointer: the compiler takes the C locale's answers for granted and
    // would fold the comparison away.
    int (*volatile lower)(int) = std::tolower;
    ASSERT_EQ(lower('I'), 0xFD) << "the locale lower-cases I to the dotless i";
    parseOptions(state);
  }
  EXPECT_EQ(state.varAddress, 32037) << "the variable of letter i";
}

}  // namespace
