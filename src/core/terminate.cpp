#include "core/terminate.h"

#include <cstdio>

#include "core/line_store.h"
#include "core/output_stream.h"
#include "core/settings.h"
#include "output/output_target.h"

void ReleaseAll() {
  AbandonOutputStream();
  FreeIgnoreList();
  ReleaseSideFileBuffer();
  // The side list joins the line list so both go in one release.
  if (SideList.first != nullptr) {
    if (Lines.last != nullptr) {
      Lines.last->next = SideList.first;
      SideList.first->prev = Lines.last;
    } else {
      Lines.first = SideList.first;
    }
    Lines.last = SideList.last;
    SideList = SideLines{};
  }
  ReleaseStore();
}

void Terminate(int status) {
  ReleaseAll();
  std::fflush(stdout);
  throw ProgramExit{status};
}
