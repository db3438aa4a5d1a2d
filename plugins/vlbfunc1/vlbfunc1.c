/* Sample plug-in library: two-argument functions that formulas call as @name(a,b). */
#include <math.h>

double max(double a, double b) { return a > b ? a : b; }
double min(double a, double b) { return a < b ? a : b; }
double mod(double a, double b) { return b == 0.0 ? 0.0 : fmod(a, b); }
