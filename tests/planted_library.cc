// A library planted where the program must not look for its runtime. Merely
// being loaded leaves a mark in the working folder, before anything in it could
// be called.
#include <stdio.h>

namespace {

struct Mark {
  Mark() {
    FILE* mark = fopen("planted-library-ran", "w");
    if (mark != nullptr)
      fclose(mark);
  }
} gMark;

}  // namespace

extern "C" int PlantedLibrary() {
  return 0;
}
