/* The external function the call benchmark calls: four reals in, one out. */
#define EXPORT __attribute__((visibility("default")))

EXPORT double add4(double a, double b, double c, double d) { return a + b + c + d; }
