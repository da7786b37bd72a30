// The console reader on its own: line ends, over-long answers and the end
// of the input, read from a prepared answer source.
#include "cli/prompts.h"
#include "cli/console_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/line_store.h"
#include "core/settings.h"
#include "core/terminate.h"
#include "support/test_settings.h"

namespace {

// Serves the given bytes as console input for as long as the object lives, then hands the reader
// back to stdin.
class Answers {
 public:
  explicit Answers(const std::string& bytes) {
    source_ = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), source_);
    // The write leaves the position at the end of the file, so without this the reader would find
    // no input.
    std::rewind(source_);
    SetAnswerSource(source_);
  }
  ~Answers() {
    // Detach before closing, or the reader would keep a closed stream.
    SetAnswerSource(stdin);
    std::fclose(source_);
  }

  /// The settings the questions are asked with: a run's without switches.
  const RunSettings settings = lirktest::DefaultTestSettings();

 private:
  std::FILE* source_;
};

// A "\r\n" ends a line and is dropped whole, while a lone '\r' stays in the text. "drei" has no
// line end, so reading it already reaches the end.
TEST(ReadAnswer, LineEndsAndTheEnd) {
  Answers answers("eins\r\nzw\rei\n\ndrei");
  EXPECT_STREQ(ReadAnswer(answers.settings, AskPlain), "eins");
  EXPECT_FALSE(AnswerAtEnd());
  EXPECT_STREQ(ReadAnswer(answers.settings, AskPlain), "zw\rei");
  EXPECT_STREQ(ReadAnswer(answers.settings, AskPlain), "");
  EXPECT_FALSE(AnswerAtEnd());
  EXPECT_STREQ(ReadAnswer(answers.settings, AskPlain), "drei");
  EXPECT_TRUE(AnswerAtEnd());
  // Nothing left to read is no answer: the run ends with status 1.
  try {
    ReadAnswer(answers.settings, AskPlain);
    ADD_FAILURE() << "returned at the end of the input";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
}

TEST(ReadAnswer, OverlongAnswerIsCutAndItsRestDropped) {
  Answers answers(std::string(20000, 'x') + "\nnext\n");
  // One place of AnswerCapacity goes to the terminating zero. The next read must give "next", not
  // the remaining x's.
  EXPECT_EQ(std::string(ReadAnswer(answers.settings, AskPlain)), std::string(AnswerCapacity - 1, 'x'));
  EXPECT_STREQ(ReadAnswer(answers.settings, AskPlain), "next");
}

TEST(ReadAnswer, MinLengthReadsAgainWhileEmpty) {
  // Both "\n" and "\r\n" count as empty, so "?" is the first answer taken.
  Answers answers("\n\r\n?\n");
  EXPECT_STREQ(ReadAnswer(answers.settings, AskMinLength), "?");
}

TEST(ReadAnswer, RepeatedQuestionAtTheEndOfInputEndsTheRun) {
  for (AnswerKind kind : {AskInputName, AskMinLength}) {
    // Each kind needs a fresh source, since the first run uses up both empty lines.
    Answers answers("\n\n");
    try {
      ReadAnswer(answers.settings, kind, 1);
      ADD_FAILURE() << "returned at the end of the input";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 1);
    }
  }
}

TEST(ReadAnswer, CaretAtFileNameEndsNormally) {
  for (AnswerKind kind : {AskInputName, AskOutputName}) {
    Answers answers("^\n");
    try {
      ReadAnswer(answers.settings, kind, 1);
      ADD_FAILURE() << "returned after ^";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
  }
  // For a plain question ^ is ordinary text.
  Answers plain("^\n");
  EXPECT_STREQ(ReadAnswer(plain.settings, AskPlain), "^");
}

}  // namespace
