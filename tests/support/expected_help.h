// The full help as the user sees it: banner, usage lines and the switch
// list, cut where it waits for the Enter key.
#pragma once

#include <string>

namespace clitest {

// In kFullHelp the newline that opens this text follows the two that end the banner, so two empty
// lines separate them. The definition must stay above kFullHelp, which copies the strings while it
// is initialized.
inline const std::string kUsage =
    "\nUsage:\nLirk [switches] infile [outfile] or\n"
    "Lirk FROM/A,TO/A,COLSTART/K,NOCASE/S,NUMERIC/S\n\n";

// Umlauts and the sharp s are single bytes of the DOS code page, such as \x84 in "Eintr\x84ge", so
// an editor must not turn them into UTF-8. The text ends in "Enter ..." without a newline because
// the output stops there until a key arrives. The next part therefore follows on the same line in
// kFullHelp: "Enter ...-h[x,y]".
inline const std::string kSwitchListToFirstPause =
    "-a\t(ascending) aufsteigende Sortierrichtung (default)\n"
    "-A\tdas outfile wird an eine vorhandene Datei angeh\x84ngt\n"
    "-b\tZeilen werden in numerischer Reihenfolge sortiert\n"
    "-B\tZeilen werden in numerischer Reihenfolge sortiert, alle\n"
    "\tnichtnumerischen Zeilen werden gel\x94scht\n"
    "-c[s,l]\tsetzt die Sortierspalte und -l\x84nge fest,\n"
    "\tnach der sortiert werden soll (default: 0,Zeilenende)\n"
    "-C[s,l]\tsetzt die Sortierspalte und -l\x84nge fest,\n"
    "\tnach der sortiert und gel\x94scht werden soll (default: 0,Zeilenende)\n"
    "-d\t(descending) absteigende Sortierrichtung\n"
    "-e\tl\x94scht alle Leerzeilen im sortierten ASCII - File\n"
    "-E\tl\x94scht alle Leerzeilen und doppelten Eintr\x84ge\n"
    "\tim sortierten ASCII - File\n"
    "-f[y]\tbestimmt die erste Zeile des Sortierbereiches\n"
    "-g\tGro\xE1/Kleinschreibung NICHT beachten\n"
    "Enter ...";

// The literal for -o is split after \x81 because a hex escape takes in each hex digit that
// follows: "\x81berschreiben" would be read as \x81be, which does not fit a char. Words such as
// "f\x81r" need no split, as r is not a hex digit. Check the next letter (a to f, or a digit) when
// you add an escape.
inline const std::string kSwitchListToSecondPause =
    "-h[x,y]\tignoriert die angegebene Anzahl von Zeilen beim Laden\n"
    "\t(x im ersten File, y in allen anderen)\n"
    "-i[...]\tignoriert angegebene(n) String(s) beim Sortieren\n"
    "-I[...]\tignoriert angegebene(n) String(s) beim Sortieren, 2 Sortierdurchl\x84ufe\n"
    "-i@file\tdie zu ignorierenden Strings k\x94nnen so aus einem File eingelesen werden\n"
    "-j[x]\tx Files zusammenf\x81gen und sortieren\n"
    "-J[x]\tx Files zusammenf\x81gen und NICHT sortieren\n"
    "-l[y]\tbestimmt die letzte Zeile des Sortierbereiches\n"
    "-n\tdie Sortierfunktion wird abgeschaltet und Leerzeilen werden gel\x94scht\n"
    "-N\tdie Sortierfunktion wird abgeschaltet,\n"
    "\tLeerzeilen und mehrfache Eintr\x84ge werden gel\x94scht\n"
    "\t(nur sinnvoll bei bereits sortierten Dateien)\n"
    "-o\tOriginaldatei \x81"
    "berschreiben (VORSICHT !!!)\n"
    "-O[MUD]\t(M)ac / (U)nix / (D)os Format f\x81r die Ausgabedatei. Standard: Unix\n"
    "-p[...]\talle nicht das Suchmuster enthaltenden Zeilen werden gel\x94scht.\n"
    "-P[...]\talle das Suchmuster enthaltenden Zeilen werden gel\x94scht.\n"
    "Enter ...";

// No pause follows this part, so it ends with a newline instead of "Enter ...". Tabs are part of
// the expected bytes: one stands between a switch and its text, and one opens a continuation line,
// so replacing them with spaces would break an exact comparison.
inline const std::string kSwitchListRest =
    "-q[...]\talle nicht das Suchmuster enthaltenden Zeilen werden nach\n"
    "\t<outfile>.ohne geschrieben\n"
    "-Q[...]\talle das Suchmuster enthaltenden Zeilen werden nach\n"
    "\t<outfile>.mit geschrieben\n"
    "-r\tReihenfolge der Zeilen einer Datei umkehren\n"
    "-s[c]\tdas Zeichen c aus der Datei entfernen\n"
    "-S[cd]\tdas Zeichen c durch d ersetzen\n"
    "-t\tLeerzeichen und Tabs am Ende einer Zeile werden gel\x94scht\n"
    "-u\tZeilen, die komplett in einer anderen enthalten sind, werden gel\x94scht\n"
    "-U[x]\tZeilen, die k\x81rzer als x Zeichen sind, werden gel\x94scht\n"
    "-V[x]\tZeilen, die l\x84nger als x Zeichen sind, werden gel\x94scht\n"
    "-v\tes werden nur eventuelle Fehlerausschriften ausgegeben\n"
    "-w[+]\tzu l\x94schende Zeilen werden angezeigt\n"
    "\twird + gesetzt, wird auch die folgende Zeile mit angezeigt\n"
    "-W[+]\tzu l\x94schende Zeilen werden in <outfile>.dbl gespeichert\n"
    "\twird + gesetzt, wird auch die folgende Zeile mitgespeichert\n"
    "-x\tdie Sortierfunktion wird abgeschaltet\n"
    "-X\tsortiert nach ASCII-Werten, nicht lexikalisch\n"
    "-y[...]\tsetzt Sortierspalte nach Mustervergleich fest\n"
    "-Y[...]\tsetzt Sortierspalte nach Mustervergleich fest\n"
    "-z[x]\tlegt die Anzahl der Zeilen pro Datensatz fest\n"
    "-Z[l,c]\tl legt die Anzahl der Zeichen pro Datensatz fest und\n"
    "\tc wieviele Zeichen zum Sortieren verwendet werden\n"
    "\t(Datens\x84tze k\x94nnen nicht-ASCII Zeichen enthalten)\n"
    "\n"
    "Die Schalter k\x94nnen an beliebiger Stelle angegeben werden\n"
    "(vor oder hinter dem/den Filenamen)\n"
    "Mehr Informationen finden Sie im doc-file\n";

/// Banner, usage lines and the whole switch list with both pauses.
inline const std::string kFullHelp =
    "\nLirk v2005\n\n" + kUsage + kSwitchListToFirstPause + kSwitchListToSecondPause + kSwitchListRest;

}  // namespace clitest
