// A dialogue in a real terminal: every question must be on the screen before
// the program waits for its answer, the pauses of the help included, and the
// program's texts must be readable there, umlauts and all.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/lirk_runner.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;

// One detached terminal on a server of its own, so no user session is touched.
class Terminal {
 public:
  // The server name joins the process id with a running number, so test programs running at the
  // same time, and several terminals in one program, each get a server of their own. The session
  // starts in the test folder, which is why commands can say ./lirk.
  Terminal(const lirktest::TempDir& dir, const std::string& command)
      : server_("lirk-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    // The empty configuration file keeps a user's tmux settings out, and the fixed size of 100 by
    // 40 makes the layout independent of the window the tests are started from.
    Tmux("-f /dev/null new-session -d -s run -x 100 -y 40 -c '" + dir.path() + "' \"" + command + "\"");
  }
  // Ending the server also ends the sleep that holds the session open. A test's Terminal is a
  // local, so this happens before the fixture removes its folder.
  ~Terminal() { Tmux("kill-server"); }

  // With -l tmux takes the keys as plain text and not as key names, hence the separate Enter().
  // The text stands in single quotes on a shell line, so it must not contain one itself.
  void Type(const std::string& keys) { Tmux("send-keys -t run -l '" + keys + "'"); }
  void Enter() { Tmux("send-keys -t run Enter"); }

  /// The screen and its history as text.
  std::string Screen() { return Tmux("capture-pane -t run -p -J -S -300"); }

  /// Waits until the screen shows text; returns whether it did.
  bool WaitFor(const std::string& text) {
    // A steady clock keeps the limit of ten seconds right even if the system time is changed
    // meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      // The history is searched too, so a text shown earlier matches at once. Wait for something
      // that the last answer is the first to bring up.
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

  /// Waits until the screen has stayed the same for a moment, so a question
  /// that is shown late would have appeared.
  std::string Settled() {
    std::string last = Screen();
    // Five equal captures in a row, 40 ms apart, count as settled, so at least 200 ms pass without
    // a change. There is no deadline here: a screen that keeps changing keeps the loop going.
    for (int same = 0; same < 5;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      std::string now = Screen();
      // A change starts the count afresh: after three equal captures and a different one, five
      // more equal ones are needed.
      same = now == last ? same + 1 : 0;
      last = now;
    }
    return last;
  }

 private:
  // Runs one tmux command on this terminal's server and returns what it prints. Errors go to
  // /dev/null and the exit status is dropped, so a failed command looks like an empty screen and
  // shows up as a wait that times out.
  std::string Tmux(const std::string& args) {
    // -u: the screen is read back as UTF-8, whatever the locale says.
    const std::string line = "env -u TMUX tmux -u -L " + server_ + " " + args + " 2>/dev/null";
    std::string output;
    if (std::FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  }

  // Shared by all terminals of the process and raised before use, so the first server gets number
  // 1.
  static inline int count_ = 0;
  std::string server_;
};

// The echo marks the end of the run on the screen, and the sleep keeps the session alive so that
// the screen can still be read afterwards.
constexpr char kRunLirk[] = "./lirk; echo [status $?]; sleep 60";

class TerminalDialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test starts a terminal without
    // tmux.
    if (!lirktest::ToolOnPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    fs::create_symlink(LIRK_BINARY, dir_.At("lirk"));
  }
  lirktest::TempDir dir_;
};

TEST_F(TerminalDialogue, FileNameQuestionsBeforeEachAnswer) {
  dir_.Write("in.txt", "b\na\n");
  Terminal terminal(dir_, kRunLirk);
  ASSERT_TRUE(terminal.WaitFor("sortierenden Files angeben:")) << terminal.Screen();
  terminal.Type("in.txt");
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("(Enter -> in.txt.lirk):")) << terminal.Screen();
  // Settled() gives a program that runs on without an answer the time to end and show its mark.
  EXPECT_EQ(terminal.Settled().find("[status"), std::string::npos) << "the run did not wait for the answer";
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("[status 0]")) << terminal.Screen();
  EXPECT_NE(terminal.Screen().find("in.txt.lirk gespeichert."), std::string::npos) << terminal.Screen();
  EXPECT_TRUE(dir_.Exists("in.txt.lirk"));
}

TEST_F(TerminalDialogue, HelpStopsAtBothPauses) {
  Terminal terminal(dir_, kRunLirk);
  ASSERT_TRUE(terminal.WaitFor("sortierenden Files angeben:")) << terminal.Screen();
  terminal.Type("?");
  terminal.Enter();
  // The line break in the text ties the prompt to the last line of the first page.
  ASSERT_TRUE(terminal.WaitFor("NICHT beachten\nEnter ...")) << terminal.Screen();
  EXPECT_EQ(terminal.Settled().find("-h[x,y]"), std::string::npos) << "the first pause did not wait";
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("-P[...]")) << terminal.Screen();
  const std::string second = terminal.Settled();
  // The first prompt is still in the history, so the search for the second one starts behind a
  // text of the second page.
  EXPECT_NE(second.find("Enter ...", second.find("-P[...]")), std::string::npos) << second;
  EXPECT_EQ(second.find("-q[...]"), std::string::npos) << "the second pause did not wait";
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("[status 0]")) << terminal.Screen();
  EXPECT_NE(terminal.Screen().find("Mehr Informationen finden Sie im doc-file"), std::string::npos);
}

TEST_F(TerminalDialogue, ValueQuestionsBeforeEachAnswer) {
  dir_.Write("a.txt", "a\n");
  dir_.Write("b.txt", "b\n");
  Terminal terminal(dir_, "./lirk -v -J -c a.txt b.txt out.txt; echo [status $?]; sleep 60");
  ASSERT_TRUE(terminal.WaitFor("zu joinenden Files angeben:")) << terminal.Screen();
  EXPECT_EQ(terminal.Settled().find("Spalte"), std::string::npos);
  // 0 is no usable number of files, so the question stays open until the 2 arrives.
  terminal.Type("0");
  terminal.Enter();
  terminal.Type("2");
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("nach der sortiert werden soll:")) << terminal.Screen();
  terminal.Type("1");
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("zum Sortieren verwendet werden:")) << terminal.Screen();
  EXPECT_EQ(terminal.Settled().find("[status"), std::string::npos);
  terminal.Type("4");
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("[status 0]")) << terminal.Screen();
  EXPECT_EQ(dir_.Read("out.txt"), "a\nb\n");
}

TEST_F(TerminalDialogue, UmlautsOfTheQuestionsAreReadable) {
  dir_.Write("in.txt", "b\na\n");
  dir_.Write("out.txt", "alt\n");
  Terminal terminal(dir_, "./lirk in.txt out.txt; echo [status $?]; sleep 60");
  ASSERT_TRUE(terminal.WaitFor("Möchten Sie die Datei überschreiben (Y = Ja) ?")) << terminal.Screen();
  EXPECT_NE(terminal.Screen().find("? für Hilfe; ^ zum Abbruch"), std::string::npos) << terminal.Screen();
  // The small letter is accepted too, although the question shows a capital Y.
  terminal.Type("y");
  terminal.Enter();
  ASSERT_TRUE(terminal.WaitFor("[status 0]")) << terminal.Screen();
  const std::string screen = terminal.Screen();
  EXPECT_NE(screen.find("Die Datei in.txt wurde geladen. Sie enthält 2 Zeilen."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Es wurden keine Einträge gelöscht."), std::string::npos) << screen;
  EXPECT_EQ(dir_.Read("out.txt"), "a\nb\n");
}

// Standard output into a pipe is fully buffered: each question must still
// reach the reader before the program waits.
TEST(PipeDialogue, QuestionsArriveBeforeTheirAnswers) {
  lirktest::TempDir dir;
  dir.Write("in.txt", "a\n");
  lirktest::LirkProcess lirk(dir, {"-v", "-O"});
  const std::string lineEnd = "(Standard: U): ";
  EXPECT_NE(lirk.ReadUntil(lineEnd, 5000).find(lineEnd), std::string::npos) << lirk.console();
  lirk.Type("d\n");
  const std::string input = "sortierenden Files angeben: ";
  EXPECT_NE(lirk.ReadUntil(input, 5000).find(input), std::string::npos) << lirk.console();
  lirk.Type("in.txt\n");
  const std::string output = "(Enter -> in.txt.lirk): ";
  EXPECT_NE(lirk.ReadUntil(output, 5000).find(output), std::string::npos) << lirk.console();
  lirk.Type("\n");
  EXPECT_EQ(lirk.Wait(), 0);
  // The answer d chose DOS line ends, so the single \n of the input comes out as \r\n.
  EXPECT_EQ(dir.Read("in.txt.lirk"), "a\r\n");
}

}  // namespace
