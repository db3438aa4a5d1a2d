/* Sample plug-in library: two-argument functions that formulas call as @name(a,b).
 *
 * Some names (pow, atan2, hypot) are also C library functions. This library is opened with
 * local binding, so its definitions never replace the program's own; and it never calls the C
 * library function of the same name (which could bind back to itself), only the long double
 * forms, whose names differ. Every other symbol stays hidden. */
#include <math.h>

#define EXPORT __attribute__((visibility("default")))

/* NaN when either argument is NaN. */
EXPORT double max(double a, double b) {
    if (isnan(a) || isnan(b)) return NAN;
    return a > b ? a : b;
}

EXPORT double min(double a, double b) {
    if (isnan(a) || isnan(b)) return NAN;
    return a < b ? a : b;
}

EXPORT double pow(double a, double b) { return (double)powl(a, b); }

/* The remainder with the sign of the divisor (mod(-7,3) = 2), unlike the % operator. */
EXPORT double mod(double a, double b) {
    if (b == 0.0) return NAN;
    long double r = fmodl(a, b);
    if (r != 0.0L && ((r < 0.0L) != (b < 0.0))) r += b;
    return (double)r;
}

EXPORT double atan2(double y, double x) { return (double)atan2l(y, x); }

EXPORT double hypot(double a, double b) { return (double)hypotl(a, b); }

/* a rounded to b decimal places, halves away from zero; b is truncated and may be negative. */
EXPORT double roundto(double a, double b) {
    if (isnan(a) || isnan(b) || isinf(a)) return a + b;
    long double digits = truncl(b);
    if (digits > 300.0L) return a;
    if (digits < -300.0L) return 0.0;
    long double scale = powl(10.0L, digits);
    return (double)(roundl((long double)a * scale) / scale);
}

/* Greatest common divisor of the integer parts; 0 when both are 0. */
EXPORT double gcd(double a, double b) {
    long double x = fabsl(truncl(a)), y = fabsl(truncl(b));
    if (isnan(x) || isnan(y) || isinf(x) || isinf(y)) return NAN;
    while (y != 0.0L) {
        long double r = fmodl(x, y);
        x = y;
        y = r;
    }
    return (double)x;
}
