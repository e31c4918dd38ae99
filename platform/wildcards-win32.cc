// mingw-w64's start-up code expands * and ? in the arguments against the
// folder when the program defines this flag, as the system's own C runtime
// start-up does for console programs built with setargv.
extern "C" {
int _dowildcard = -1;
}
