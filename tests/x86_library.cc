// An entry point of the runtime, for a library built for 32-bit x86 by the
// compiler at hand (-m32, without the C library): one the loader of a 64-bit
// program refuses for its class. It includes nothing, so that no 32-bit
// headers are needed either.
extern "C" int RuntimeInitialize(int, char**) {
  return 0;
}
