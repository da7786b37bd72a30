// Owns the reading of the input files into the line list: line ends, cut
// long lines, trimming, set-aside empty lines, headers, range anchors, records.
#pragma once

/// Reads every entry of InputFiles, in order, into the line list.
void LoadInputFiles();
