// Owns the suffixes of the files a run writes beside or instead of its
// input: the default output name and the names of the two side files.
#pragma once

/// The first input name followed by this names the output by default.
constexpr char DefaultOutputSuffix[] = ".lirk";
/// The output name followed by this names the deleted-lines file of -W.
constexpr char DeletedLinesSuffix[] = ".dbl";
/// The output name followed by these names the side file of -q and of -Q.
constexpr char WithoutPatternSuffix[] = ".ohne";
constexpr char WithPatternSuffix[] = ".mit";
