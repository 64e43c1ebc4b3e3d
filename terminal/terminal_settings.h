// The settings of the terminal vexmor reads from, as it found them: put back
// exactly at every way out, so that a user's own `stty` settings survive a
// session, and without a flush, so that nothing typed ahead is lost.
#ifndef VEXMOR_TERMINAL_TERMINAL_SETTINGS_H_
#define VEXMOR_TERMINAL_TERMINAL_SETTINGS_H_

// Takes the settings of the terminal at `fd` as they are now. From here on
// they are put back before a signal ends or stops the process, after a crash
// and at exit. False when `fd` is no terminal.
bool TakeTerminalSettings(int fd);

// Puts the settings taken back, once the output written has gone out
// (TCSADRAIN); input typed ahead stays. Safe in a signal handler.
void PutTerminalSettingsBack();

// Puts the settings back one last time and forgets them.
void ReleaseTerminalSettings();

#endif  // VEXMOR_TERMINAL_TERMINAL_SETTINGS_H_
