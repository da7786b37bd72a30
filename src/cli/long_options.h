// Owns the words of the command line that begin with "--" and have a
// meaning: --help, --version and --table=; every other such word is left
// for the parser, which finds it undefined.
#pragma once

enum class LongRequest {
  None,     ///< the run goes on
  Help,     ///< --help: the full help without its pauses
  Version,  ///< --version: the name, the version and what the program is
};

struct LongOptions {
  LongRequest request = LongRequest::None;
  const char* table = nullptr;  ///< the value of the last --table=, or none
};

/// Finds --help, --version and --table= among argv[1..argc-1] and blanks
/// them; the first of --help and --version decides the request.
LongOptions TakeLongOptions(int argc, char** argv);
