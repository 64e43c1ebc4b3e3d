// A library that needs another one, which the tests leave out: it is found, but
// does not load.
extern "C" int NeededLibrary();

extern "C" int NeedyLibrary() {
  return NeededLibrary();
}
