// What the needy library needs; never put beside it.
extern "C" int NeededLibrary() {
  return 0;
}
