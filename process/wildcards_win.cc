// The C runtime splits the wide command line into wmain's arguments by the
// platform's rules before wmain runs. Some builds of it also expand wildcards
// in them, which would look through the file system for names matching a
// server or file name holding "*" or "?"; this turns that off.
extern "C" {
int _dowildcard = 0;
}
