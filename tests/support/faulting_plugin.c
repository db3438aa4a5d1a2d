/* A plug-in library whose loading faults: its constructor traps before any function is looked
   up, as a broken or hostile library would. */
__attribute__((constructor)) static void faultWhileLoading(void) { __builtin_trap(); }

__attribute__((visibility("default"))) double max(double a, double b) { return a > b ? a : b; }
