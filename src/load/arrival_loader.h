// Owns the loading of plain lines while the rest of their file still
// arrives: a thread takes the whole lines read so far into the list, as the
// loader's loop of plain lines would, and stops at the first other line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "core/line_store.h"
#include "load/file_reader.h"

/// Takes the plain lines of a file into the list behind the lines loaded so
/// far while the file is read, each a node whose key is its text. Only for
/// a load without range, header lines, records, sort copies or column: the
/// lines taken are then exactly the nodes the loader would give them, and
/// the loader goes on at the first line not taken. A line that is empty,
/// too long or holds a NUL, or memory that runs out, ends the taking there.
class ArrivalLoader final : public ArrivingBytes {
 public:
  /// run: the run whose list takes the lines; trim: the lines' trailing blanks and tabs are trimmed.
  ArrivalLoader(RunData& run, bool trim);
  ~ArrivalLoader() override;
  ArrivalLoader(const ArrivalLoader&) = delete;
  ArrivalLoader& operator=(const ArrivalLoader&) = delete;

  void Arrived(char* bytes, std::size_t got, std::size_t room) override;
  /// Also throws what the thread threw, as if the lines had been taken here.
  void Ended() override;
  void Moved(const char* from, char* to) override;

  /// The bytes at the start of the file whose lines are in the list (after
  /// Ended): 0, or the start of the first line not taken.
  std::size_t Taken() const { return taken_; }
  /// True (after Ended) when the lines taken began the list, their order
  /// was recorded, and only the end of the read stopped the taking.
  bool Recorded() const { return records_ && !early_; }

 private:
  // Ends the taking and joins the thread.
  void Stop();
  void Work();
  // Takes the whole lines of the bytes up to limit from taken_ on; false
  // when a line ends the taking, memory runs out or the read has ended.
  bool TakeLines(std::size_t limit);

  RunData& run_;  ///< the run whose list takes the lines
  const bool trim_;
  // The last line of the list before the first line taken, or none.
  LineNode* const before_;
  char* bytes_ = nullptr;
  std::size_t room_ = 0;
  // The bytes whose pages the thread has had ahead of the reader.
  std::size_t paged_ = 0;
  std::size_t taken_ = 0;
  bool started_ = false;
  // The lines taken start the list: their order is recorded.
  bool records_ = false;
  // A line, or memory, ended the taking before the read did.
  bool early_ = false;
  // Guard arrived_ and ended_ between the reader and the thread.
  std::mutex mutex_;
  std::condition_variable woken_;
  std::size_t arrived_ = 0;
  bool ended_ = false;
  // The thread waits until this many bytes are in.
  std::size_t wakeAt_ = 0;
  // Read by the thread between lines: the read has ended.
  std::atomic<bool> stop_{false};
  std::thread worker_;
  // What the thread threw, thrown again by Ended.
  std::exception_ptr failure_;
};

/// True when a load of lines with headerLines header lines to skip may
/// take its lines while they arrive.
bool LoadsWhileArriving(const RunSettings& settings, std::int32_t headerLines);
