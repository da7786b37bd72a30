// Owns the one open output stream: its descriptor, its large buffer, and the
// temporary file that stands in for an input file until it is complete.
#pragma once

#include <cstddef>

/// Opens name for writing ("wb") or appending ("ab") through a buffer of
/// bufferSize bytes. A "wb" target that is one of the input files is written
/// to a temporary file in its folder and renamed over it on close.
bool OpenOutputStream(const char* name, const char* mode, std::size_t bufferSize);

/// Appends bytes to the open stream; a failure is remembered for the close.
void OutputBytes(const char* bytes, std::size_t count);

/// Appends a line's text and its line end in one step.
void OutputLine(const char* text, std::size_t length, const char* end, std::size_t endLength);

/// Appends a NUL-terminated text of line mode (with the store's readable
/// slack behind its NUL) and its line end, a NUL-terminated string of
/// endLength bytes: the text is copied as it is measured, in whole pieces.
void OutputText(const char* text, const char* end, std::size_t endLength);

/// Flushes and closes the stream; false when any write, flush, close or the
/// final rename failed (the temporary file is then removed).
bool CloseOutputStream();

/// Drops an open stream without finishing it; a temporary file is removed.
void AbandonOutputStream();

bool OutputStreamOpen();
