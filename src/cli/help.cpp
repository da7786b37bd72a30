/*
 * Prints the program's German help and usage texts and ends the run with the status that fits. The
 * texts are constants, and the switch list is a table of formats and shared fragments that one
 * loop puts together. The usage errors print their own message first, then go through the short
 * form of the help, which ends the program; of the functions offered to other files, only the
 * banner returns to its caller. The interactive help also reads from the console's answer source
 * at its pauses, so there it depends on the answer topic and can end early when no source exists.
 */
#include "cli/help.h"

#include "cli/console_input.h"
#include "core/console.h"
#include "core/terminate.h"
#include "output/file_suffixes.h"

namespace {

// The version number stands here and again in MsgVersion; a new number has to go into both.
constexpr char MsgBanner[] = "\nLirk v2005\n\n";
constexpr char MsgUsage[] = "\nUsage:\n%s[switches] infile [outfile] or\n";
constexpr char MsgUsageKeywords[] = "%sFROM/A,TO/A,COLSTART/K,NOCASE/S,NUMERIC/S\n\n";
// The space at the end belongs to the output: the formats put %s directly before what follows,
// giving "Lirk [switches] infile" and "Lirk FROM/A,TO/A".
constexpr char UsageProgramName[] = "Lirk ";
// Umlauts are written as bytes of code page 437, here \x84 for ä and \x81 for ü; a UTF-8 letter
// typed into these texts would not match the others.
constexpr char MsgInvalidValues[] = "\nEs wurden unzul\x84ssige Werte f\x81r Schalter angegeben.\n";
constexpr char MsgSwitchesThat[] = "\nEs wurden Schalter gesetzt, die ";
constexpr char MsgUndefined[] = "nicht definiert sind.\n";
constexpr char MsgContradictory[] = "sich widersprechen.\n";
// The literal is split behind \x81 because a hex escape takes in every hex digit that follows, and
// the b of the next word is one. MsgCheckCommandLine is split before an f for the same reason,
// while \x84 before an h needs no split.
constexpr char MsgSurplusName[] =
    "\nDer Dateiname %s ist \x81"
    "berz\x84hlig: mehrere Eingabedateien werden mit -j zusammengef\x81gt.\n";
constexpr char MsgCheckCommandLine[] =
    "Bitte pr\x81"
    "fen Sie die Kommandozeile und wiederholen Sie den Aufruf.\n";

// One entry of the switch list: a format with up to three fragments, or a
// pause that waits for the Enter key.
struct HelpPiece {
  // Holds one %s for each fragment that is set, in the same order.
  const char* format;
  // Filled from the front: the first null ends the list, so a fragment behind a gap would not be
  // counted.
  const char* fragments[3];
  bool pause;
};

constexpr char FragNumericOrder[] = "\tZeilen werden in numerischer Reihenfolge sortiert";
// Ends in the middle of a sentence, with a space, so that -c can go straight on to "werden soll"
// while -C first puts "und gelöscht " between the two halves. A change to the wording has to read
// correctly in both.
constexpr char FragColumn[] = "[s,l]\tsetzt die Sortierspalte und -l\x84nge fest,\n\tnach der sortiert ";
constexpr char FragColumnEnd[] = "werden soll (default: 0,Zeilenende)\n";
constexpr char FragEmptyLines[] = "\tl\x94scht alle Leerzeilen ";
constexpr char FragSortedFile[] = "im sortierten ASCII - File\n";
constexpr char FragIgnore[] = "[...]\tignoriert angegebene(n) String(s) beim Sortieren";
constexpr char FragJoin[] = "[x]\tx Files zusammenf\x81gen und ";
constexpr char FragSortOff[] = "\tdie Sortierfunktion wird abgeschaltet";
// Shared by -p, -P, -q and -Q, whose formats end in "alle nicht" or "alle" without a space, so the
// leading space here is needed. For -q the line becomes "alle nicht", this text, "nach", a new
// line with "<outfile>" and the suffix, then " geschrieben".
constexpr char FragPattern[] = " das Suchmuster enthaltenden Zeilen werden ";
constexpr char FragDeleted[] = "gel\x94scht.\n";
constexpr char FragToOutfile[] = "nach\n\t<outfile>";
// Has no line feed, so the cursor waits behind the prompt.
constexpr char HelpPause[] = "Enter ...";

// Printed from top to bottom, so the position of an entry is its position in the help, and a pause
// entry divides the list where it stands. The file suffixes are passed in as fragments, so the
// help shows the constants' own values.
constexpr HelpPiece HelpPieces[] = {
    {"-a\t(ascending) aufsteigende Sortierrichtung (default)\n", {}, false},
    {"-A\tdas outfile wird an eine vorhandene Datei angeh\x84ngt\n", {}, false},
    {"-b%s\n", {FragNumericOrder}, false},
    {"-B%s, alle\n\tnichtnumerischen Zeilen werden gel\x94scht\n", {FragNumericOrder}, false},
    {"-c%s%s", {FragColumn, FragColumnEnd}, false},
    {"-C%sund gel\x94scht %s", {FragColumn, FragColumnEnd}, false},
    {"-d\t(descending) absteigende Sortierrichtung\n", {}, false},
    {"-e%s%s", {FragEmptyLines, FragSortedFile}, false},
    {"-E%sund doppelten Eintr\x84ge\n\t%s", {FragEmptyLines, FragSortedFile}, false},
    {"-f[y]\tbestimmt die erste Zeile des Sortierbereiches\n", {}, false},
    {"-g\tGro\xE1/Kleinschreibung NICHT beachten\n", {}, false},
    {HelpPause, {}, true},
    {"-h[x,y]\tignoriert die angegebene Anzahl von Zeilen beim Laden\n\t(x im ersten File, y in allen anderen)\n",
     {},
     false},
    {"-i%s\n", {FragIgnore}, false},
    {"-I%s, 2 Sortierdurchl\x84ufe\n", {FragIgnore}, false},
    {"-i@file\tdie zu ignorierenden Strings k\x94nnen so aus einem File eingelesen werden\n", {}, false},
    {"-j%ssortieren\n", {FragJoin}, false},
    {"-J%sNICHT sortieren\n", {FragJoin}, false},
    {"-l[y]\tbestimmt die letzte Zeile des Sortierbereiches\n", {}, false},
    {"-n%s und Leerzeilen werden gel\x94scht\n", {FragSortOff}, false},
    {"-N%s,\n\tLeerzeilen und mehrfache Eintr\x84ge werden gel\x94scht\n", {FragSortOff}, false},
    {"\t(nur sinnvoll bei bereits sortierten Dateien)\n", {}, false},
    {"-o\tOriginaldatei \x81"
     "berschreiben (VORSICHT !!!)\n",
     {},
     false},
    {"-O[MUD]\t(M)ac / (U)nix / (D)os Format f\x81r die Ausgabedatei. Standard: Unix\n", {}, false},
    {"-p[...]\talle nicht%s%s", {FragPattern, FragDeleted}, false},
    {"-P[...]\talle%s%s", {FragPattern, FragDeleted}, false},
    {HelpPause, {}, true},
    {"-q[...]\talle nicht%s%s%s geschrieben\n", {FragPattern, FragToOutfile, WithoutPatternSuffix}, false},
    {"-Q[...]\talle%s%s%s geschrieben\n", {FragPattern, FragToOutfile, WithPatternSuffix}, false},
    {"-r\tReihenfolge der Zeilen einer Datei umkehren\n", {}, false},
    {"-s[c]\tdas Zeichen c aus der Datei entfernen\n", {}, false},
    {"-S[cd]\tdas Zeichen c durch d ersetzen\n", {}, false},
    {"-t\tLeerzeichen und Tabs am Ende einer Zeile werden gel\x94scht\n", {}, false},
    {"-u\tZeilen, die komplett in einer anderen enthalten sind, werden gel\x94scht\n", {}, false},
    {"-U[x]\tZeilen, die k\x81rzer als x Zeichen sind, werden gel\x94scht\n", {}, false},
    {"-V[x]\tZeilen, die l\x84nger als x Zeichen sind, werden gel\x94scht\n", {}, false},
    {"-v\tes werden nur eventuelle Fehlerausschriften ausgegeben\n", {}, false},
    {"-w[+]\tzu l\x94schende Zeilen werden angezeigt\n\twird + gesetzt, wird auch die folgende Zeile mit angezeigt\n",
     {},
     false},
    {"-W[+]\tzu l\x94schende Zeilen werden in <outfile>%s gespeichert\n\twird + gesetzt, wird auch die folgende Zeile "
     "mitgespeichert\n",
     {DeletedLinesSuffix},
     false},
    {"-x%s\n", {FragSortOff}, false},
    {"-X\tsortiert nach ASCII-Werten, nicht lexikalisch\n", {}, false},
    {"-y[...]\tsetzt Sortierspalte nach Mustervergleich fest\n", {}, false},
    {"-Y[...]\tsetzt Sortierspalte nach Mustervergleich fest\n", {}, false},
    {"-z[x]\tlegt die Anzahl der Zeilen pro Datensatz fest\n", {}, false},
    {"-Z[l,c]\tl legt die Anzahl der Zeichen pro Datensatz fest und\n\tc wieviele Zeichen zum Sortieren verwendet "
     "werden\n\t(Datens\x84tze k\x94nnen nicht-ASCII Zeichen enthalten)\n",
     {},
     false},
    {"\nDie Schalter k\x94nnen an beliebiger Stelle angegeben werden\n(vor oder hinter dem/den Filenamen)\n",
     {},
     false},
    {"Mehr Informationen finden Sie im doc-file\n", {}, false},
};

// What --help adds behind the switch list: the names of the standard
// streams, the long words, the table by name, the memory budget, the field
// keys, the threads and the console's code.
constexpr const char* StreamHelpPieces[] = {
    "\n-\tals Eingabedatei die Standardeingabe (in einer Liste von -j einmal),\n",
    "\tals Ausgabedatei die Standardausgabe. Geht eine Ausgabe zur\n",
    "\tStandardausgabe (auch /dev/stdout), kommen alle Meldungen auf die\n",
    "\tStandardfehlerausgabe; liest lirk die Standardeingabe, kommen die\n",
    "\tAntworten vom Terminal, ohne Terminal endet eine Frage den Lauf (Status 1)\n",
    "--table=file\tsortiert mit der Tabelle file statt lirk.chr; gibt es keine\n",
    "\tDatei file, wird sie unter den installierten Tabellen gesucht\n",
    "\t(share/lirk/file.chr). --table=none sortiert nach Bytewerten;\n",
    "\tohne --table gilt LIRK_TABLE\n",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split so that e is no hex digit of \xE1.
    "--memory=gr\x94\xE1"
    "e\tso viel Arbeitsspeicher darf lirk belegen (Bytes, K, M, G\n",
    "\toder n%%); ohne --memory gilt LIRK_MEMORY, sonst drei Viertel des beim\n",
    "\tStart freien Speichers, h\x94"
    "chstens die H\x84lfte des eingebauten. Eine\n",
    "\tgr\x94\xE1"
    "ere Datei wird in Teilen mit Hilfsdateien sortiert\n",
    "--temp-dir=ordner\tOrdner der Hilfsdateien (sonst TMPDIR, sonst /tmp)\n",
    "--field=n[,m]\tsortiert nach den Feldern n bis m (ohne m bis zum Zeilenende);\n",
    "\tein Feld ist ein Wort mit den Leerzeichen und Tabs davor, mit\n",
    "--separator=c\tder Text zwischen zwei Bytes c (\\t: Tab). Zeilen mit gleichem\n",
    "\tSchl\x81ssel behalten ihre Reihenfolge; nicht mit -c, -C, -y oder -Z\n",
    "--parallel=n\th\x94"
    "chstens n Threads; ohne --parallel gilt LIRK_THREADS, sonst\n",
    "\tdie Zahl der Prozessoren (h\x94"
    "chstens 8)\n",
    "--console=utf8\tMeldungen in UTF-8, --console=cp437 in Codepage 437, wohin\n",
    "\tsie auch gehen; ohne --console gilt LIRK_CONSOLE, sonst UTF-8 am Terminal\n",
    "--cluster-plan, --piece=n:von:bis, --splitters=datei, --ranges=k,\n",
    "--inputs-from=liste, --join-from=liste, --output-to=name, --counts=datei,\n",
    "--place-at=ab:bytes:datei, --open-first=fd\n",
    "\tdie Schritte von lirk-cluster, das lirk auf mehrere Rechner verteilt\n",
    "--help\tdiese Hilfe ohne Pausen\n",
    "--version\tName, Version und Zweck des Programms\n",
    "Ein Leser der Standardausgabe, der vor dem Ende aufh\x94rt, beendet lirk\n",
    "sofort und ohne Meldung (Signal SIGPIPE, Status 141 in der Shell)\n",
};

constexpr char MsgVersion[] = "lirk 2005\n";
constexpr char MsgWhatItIs[] = "sortiert und filtert zeilenorientierte Textdateien\n";

// pauses: the two pieces that wait for the Enter key are printed and waited on.
void PrintSwitchList(bool pauses) {
  for (const HelpPiece& piece : HelpPieces) {
    if (piece.pause) {
      // Without pauses the prompt is left out together with the wait, and no answer source is
      // touched.
      if (!pauses) continue;
      Print(piece.format);
      // Has to come before the read: if there is no source for answers, ReadAnswerLine ends the
      // run with a message that names this topic.
      SetAnswerTopic(TopicHelpPause);
      // The text of the answer is not looked at, so any line continues the list. At the end of the
      // input the read returns at once and the list goes on without waiting.
      ReadAnswerLine();
    } else {
      // The fragments are texts of the help, converted like the pieces.
      const ConsoleArg fragments[] = {Own(piece.fragments[0]), Own(piece.fragments[1]), Own(piece.fragments[2])};
      // Counts the fragments in use, so unset slots are not handed on as arguments: -a gives 0, -b
      // gives 1 and -q gives 3.
      std::size_t count = 0;
      while (count < 3 && piece.fragments[count] != nullptr) ++count;
      PrintArgs(piece.format, fragments, count);
    }
  }
}

}  // namespace

void PrintBanner() { Print(MsgBanner); }

namespace {

// The banner is optional because after a usage error the usage lines follow a message that is
// already on the screen.
void PrintUsage(bool banner) {
  if (banner) PrintBanner();
  Print(MsgUsage, Own(UsageProgramName));
  Print(MsgUsageKeywords, Own(UsageProgramName));
}

}  // namespace

// The mode is also the exit status, so the two cannot be chosen separately. Only mode 0 reaches
// the switch list, with its pauses.
void PrintHelp(int mode) {
  PrintUsage(mode != 1);
  if (mode == 0) PrintSwitchList(true);
  Terminate(mode);
}

void PrintLongHelp() {
  PrintUsage(true);
  PrintSwitchList(false);
  // Each piece is printed as a format without arguments, so a percent sign in it must be doubled:
  // "n%%" appears as "n%".
  for (const char* piece : StreamHelpPieces) Print(piece);
  Terminate(ExitNormal);
}

void PrintVersion() {
  Print(MsgVersion);
  Print(MsgWhatItIs);
  Terminate(ExitNormal);
}

namespace {

// Two kinds share the opening "Es wurden Schalter gesetzt, die " and differ in how the sentence
// ends. A kind added to the enum without a branch here would be reported as a contradiction.
void PrintUsageMessage(UsageErrorKind kind) {
  if (kind == InvalidValues) {
    Print(MsgInvalidValues);
  } else {
    Print(MsgSwitchesThat);
    Print(kind == UndefinedSwitch ? MsgUndefined : MsgContradictory);
  }
}

}  // namespace

void ReportUsageError(UsageErrorKind kind) {
  PrintUsageMessage(kind);
  Print(MsgCheckCommandLine);
  // Mode 1 adds the usage lines without banner or switch list and ends the program with status 1;
  // the promise not to return rests on this call.
  PrintHelp(1);
}

// The culprit is used as a format, so typed text belongs in args and not in the format itself. The
// count leaves out the filler element that the template in the header appends to keep its array
// from being empty when no arguments are given.
void ReportUsageErrorNamingArgs(UsageErrorKind kind, const char* culprit, const ConsoleArg* args, std::size_t count) {
  PrintUsageMessage(kind);
  PrintArgs(culprit, args, count);
  Print(MsgCheckCommandLine);
  PrintHelp(1);
}

void ReportSurplusName(const char* name) {
  // The name comes from the command line, so it is passed as Data, unlike the program's own texts,
  // which go through Own.
  Print(MsgSurplusName, Data(name));
  Print(MsgCheckCommandLine);
  PrintHelp(1);
}
