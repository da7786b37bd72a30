#include "app/table_choice.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/messages.h"
#include "core/program_folder.h"
#include "core/terminate.h"
#include "sort/collation.h"

namespace {

constexpr char MsgTableUnreadable[] = "Die Sortiertabelle %s konnte nicht gelesen werden.\n";
constexpr char MsgTableNotFound[] =
    "Die Sortiertabelle %s gibt es weder als Datei im aktuellen Ordner noch unter den installierten Tabellen.\n";

// A bare name is looked for in these folders beside the program's real file,
// in this order: the tables of an installation, then those of a build.
constexpr const char* TableFolders[] = {"../share/lirk/", "tables/"};
constexpr char TableSuffix[] = ".chr";

// The table file at path, read whole; false, with the table left empty, when
// it cannot be opened or read.
bool LoadTableFile(Collation& table, const char* path) {
  if (table.Read(std::fopen(path, "rb"))) return true;
  table.Clear();
  return false;
}

[[noreturn]] void EndWithTableMessage(const char* message, const char* name) {
  Print(message, Data(name));
  Print(MsgEndProgram);
  Terminate(ExitError);
}

// A table that is there but cannot be read is an error, not a reason to look on.
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// A name that stands for a file, relative to the current folder or as a
// path: anything there but a folder.
bool NamesFile(const char* name) {
  struct stat info {};
  return stat(name, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool EndsWith(const std::string& text, const char* end) {
  const std::size_t length = std::strlen(end);
  return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// The installed table of a bare name, with or without its ".chr".
void LoadInstalledTable(Collation& table, const char* programPath, const char* name) {
  const std::string folder = RealProgramFolder(programPath);
  std::string file = name;
  if (!EndsWith(file, TableSuffix)) file += TableSuffix;
  if (!folder.empty()) {
    for (const char* tables : TableFolders) {
      std::string path = folder;
      path.append(tables).append(file);
      if (!Exists(path)) continue;
      if (!LoadTableFile(table, path.c_str())) EndWithTableMessage(MsgTableUnreadable, path.c_str());
      return;
    }
  }
  EndWithTableMessage(MsgTableNotFound, name);
}

}  // namespace

void LoadRunTable(const TypedArguments& arguments, Collation& table) {
  const char* programPath = arguments.programPath.c_str();
  const char* named = arguments.table.has_value() ? arguments.table->c_str() : nullptr;
  if (named == nullptr) {
    const char* variable = std::getenv(TableVariable);
    if (variable != nullptr && variable[0] != '\0') named = variable;
  }
  if (named == nullptr) {
    table.Read(OpenCollationTable(programPath));
  } else if (std::strcmp(named, NoTableWord) == 0) {
    table.Clear();
  } else if (named[0] != '\0' && std::strchr(named, '/') == nullptr && !NamesFile(named)) {
    LoadInstalledTable(table, programPath, named);
  } else if (!LoadTableFile(table, named)) {
    EndWithTableMessage(MsgTableUnreadable, named);
  }
}
