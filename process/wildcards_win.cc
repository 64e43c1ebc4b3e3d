// The C runtime splits the command line into main's arguments by the platform's
// rules before main runs, although vexmor splits it again itself, from the wide
// command line (command_line_win.cc). Some builds of it also expand wildcards
// in them, which would look through the file system for names matching a
// server or file name holding "*" or "?"; this turns that off.
extern "C" {
int _dowildcard = 0;
}
