// Owns what the fuzz targets share: the run of a case, the private temporary
// folder of the process, files written from fuzz bytes, and the sections of a case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"

namespace lirkfuzz {

/// The data of one case's run, with the clean start a run of its own has:
/// an empty store, no pending answer, and the console on standard output in
/// code page 437. The store and the input files are freed with it, and the
/// clean start is made again, so no case leaves anything behind.
struct CaseRun : RunData {
  CaseRun();
  ~CaseRun();
  CaseRun(const CaseRun&) = delete;
  CaseRun& operator=(const CaseRun&) = delete;
};

/// A folder of this process under the system's temporary folder, made on
/// first use and removed when the process ends normally.
const std::string& PrivateFolder();

/// The folder the process started in, where the fuzzer keeps its cases;
/// taken by KeepArtifactsInStartFolder.
const std::string& StartFolder();

/// Takes the start folder, and adds -artifact_prefix with the start folder to the fuzzer's arguments
/// when none is given: a target that works in folders of its own would
/// otherwise leave a crashing case in a folder that is removed.
void KeepArtifactsInStartFolder(int* argc, char*** argv);

/// Makes the folder path (its parent exists); aborts when it cannot.
void MakeFolder(const std::string& path);

/// Writes bytes to path, replacing what was there; aborts when it cannot.
void WriteFile(const std::string& path, std::string_view bytes);

/// Reads the whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

/// Removes path and everything below it.
void RemoveTree(const std::string& path);

/// The parts of data between lines that read "%%" (the line end of the
/// line before such a line belongs to its part). A case without such a
/// line is one part.
std::vector<std::string_view> SplitSections(std::string_view data);

/// Sends standard output to /dev/null, so the console does not slow the
/// fuzzer; its reports go to standard error.
void SilenceConsole();

/// The open descriptors, other than standard output, that name something
/// below folder, one a line; empty when there are none.
std::string DescriptorsUnder(const std::string& folder);

/// Reports a broken promise with what was found and aborts, so the fuzzer
/// saves the case.
[[noreturn]] void Fail(const char* what, const std::string& detail = "");

/// Fails with what unless holds.
inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

/// Fails with what and the text detail() gives unless holds; the detail is
/// only made for a failure, so checks that hold cost no text.
template <typename Detail>
inline void Check(bool holds, const char* what, Detail detail) {
  if (!holds) Fail(what, detail());
}

/// Bytes shown readably in a report.
std::string Visible(std::string_view bytes);

}  // namespace lirkfuzz
