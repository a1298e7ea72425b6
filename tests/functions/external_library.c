/* A library for the external-function tests: a function of every shape a
 * game can define (up to four real or string arguments with a real or a
 * string result; five to twelve reals), each describing how it was called,
 * and a few that test the edges of the contract. */
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int g_calls = 0;
static char g_text[4096];

/* What an argument adds to a real result: a real itself, a string its
 * length times 100 plus its first byte; a null string a large negative
 * number, which no call should ever see. */
static double ValueR(double a) { return a; }
static double ValueS(const char* s) {
  return s == NULL ? -1000000.0 : (double)strlen(s) * 100.0 + (unsigned char)s[0];
}

/* What an argument adds to a string result: "r:<the real>|" or "s:<the text>|". */
static void TextR(double a) {
  size_t n = strlen(g_text);
  snprintf(g_text + n, sizeof g_text - n, "r:%.17g|", a);
}
static void TextS(const char* s) {
  size_t n = strlen(g_text);
  snprintf(g_text + n, sizeof g_text - n, "s:%s|", s == NULL ? "<null>" : s);
}

#define T_r double
#define T_s const char*
#define R_r double
#define R_s const char*
#define V_r ValueR
#define V_s ValueS
#define X_r TextR
#define X_s TextS

#define BEGIN        \
  double sum = 0.25; \
  ++g_calls;         \
  g_text[0] = '\0';
#define ARG(t, n)               \
  sum += (n + 1) * V_##t(a##n); \
  X_##t(a##n);
#define END_r return sum;
#define END_s \
  (void)sum;  \
  return g_text[0] ? g_text : "none";

#define SHAPE0(res) \
  EXPORT R_##res shape_##res(void) { BEGIN END_##res }
#define SHAPE1(res, t0) \
  EXPORT R_##res shape_##res##_##t0(T_##t0 a0) { BEGIN ARG(t0, 0) END_##res }
#define SHAPE2(res, t0, t1)                                     \
  EXPORT R_##res shape_##res##_##t0##t1(T_##t0 a0, T_##t1 a1) { \
    BEGIN ARG(t0, 0) ARG(t1, 1) END_##res                       \
  }
#define SHAPE3(res, t0, t1, t2)                                                \
  EXPORT R_##res shape_##res##_##t0##t1##t2(T_##t0 a0, T_##t1 a1, T_##t2 a2) { \
    BEGIN ARG(t0, 0) ARG(t1, 1) ARG(t2, 2) END_##res                           \
  }
#define SHAPE4(res, t0, t1, t2, t3)                                                           \
  EXPORT R_##res shape_##res##_##t0##t1##t2##t3(T_##t0 a0, T_##t1 a1, T_##t2 a2, T_##t3 a3) { \
    BEGIN ARG(t0, 0) ARG(t1, 1) ARG(t2, 2) ARG(t3, 3) END_##res                               \
  }

SHAPE0(r)
SHAPE1(r, r)
SHAPE1(r, s)
SHAPE2(r, r, r)
SHAPE2(r, r, s)
SHAPE2(r, s, r)
SHAPE2(r, s, s)
SHAPE3(r, r, r, r)
SHAPE3(r, r, r, s)
SHAPE3(r, r, s, r)
SHAPE3(r, r, s, s)
SHAPE3(r, s, r, r)
SHAPE3(r, s, r, s)
SHAPE3(r, s, s, r)
SHAPE3(r, s, s, s)
SHAPE4(r, r, r, r, r)
SHAPE4(r, r, r, r, s)
SHAPE4(r, r, r, s, r)
SHAPE4(r, r, r, s, s)
SHAPE4(r, r, s, r, r)
SHAPE4(r, r, s, r, s)
SHAPE4(r, r, s, s, r)
SHAPE4(r, r, s, s, s)
SHAPE4(r, s, r, r, r)
SHAPE4(r, s, r, r, s)
SHAPE4(r, s, r, s, r)
SHAPE4(r, s, r, s, s)
SHAPE4(r, s, s, r, r)
SHAPE4(r, s, s, r, s)
SHAPE4(r, s, s, s, r)
SHAPE4(r, s, s, s, s)
SHAPE0(s)
SHAPE1(s, r)
SHAPE1(s, s)
SHAPE2(s, r, r)
SHAPE2(s, r, s)
SHAPE2(s, s, r)
SHAPE2(s, s, s)
SHAPE3(s, r, r, r)
SHAPE3(s, r, r, s)
SHAPE3(s, r, s, r)
SHAPE3(s, r, s, s)
SHAPE3(s, s, r, r)
SHAPE3(s, s, r, s)
SHAPE3(s, s, s, r)
SHAPE3(s, s, s, s)
SHAPE4(s, r, r, r, r)
SHAPE4(s, r, r, r, s)
SHAPE4(s, r, r, s, r)
SHAPE4(s, r, r, s, s)
SHAPE4(s, r, s, r, r)
SHAPE4(s, r, s, r, s)
SHAPE4(s, r, s, s, r)
SHAPE4(s, r, s, s, s)
SHAPE4(s, s, r, r, r)
SHAPE4(s, s, r, r, s)
SHAPE4(s, s, r, s, r)
SHAPE4(s, s, r, s, s)
SHAPE4(s, s, s, r, r)
SHAPE4(s, s, s, r, s)
SHAPE4(s, s, s, s, r)
SHAPE4(s, s, s, s, s)

/* Five to twelve reals, with a real or a string result. */
#define REALS(n, params, body)                                                             \
  EXPORT double reals##n params{BEGIN body END_r} EXPORT const char* reals##n##_s params { \
    BEGIN body END_s                                                                       \
  }
#define P5 (double a0, double a1, double a2, double a3, double a4)
#define B5 ARG(r, 0) ARG(r, 1) ARG(r, 2) ARG(r, 3) ARG(r, 4)
#define P6 (double a0, double a1, double a2, double a3, double a4, double a5)
#define B6 B5 ARG(r, 5)
#define P7 (double a0, double a1, double a2, double a3, double a4, double a5, double a6)
#define B7 B6 ARG(r, 6)
#define P8 (double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7)
#define B8 B7 ARG(r, 7)
#define P9                                                                                 \
  (double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, \
   double a8)
#define B9 B8 ARG(r, 8)
#define P10                                                                                \
  (double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, \
   double a8, double a9)
#define B10 B9 ARG(r, 9)
#define P11                                                                                \
  (double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, \
   double a8, double a9, double a10)
#define B11 B10 ARG(r, 10)
#define P12                                                                                \
  (double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, \
   double a8, double a9, double a10, double a11)
#define B12 B11 ARG(r, 11)

REALS(5, P5, B5)
REALS(6, P6, B6)
REALS(7, P7, B7)
REALS(8, P8, B8)
REALS(9, P9, B9)
REALS(10, P10, B10)
REALS(11, P11, B11)
REALS(12, P12, B12)

/* How many shaped or real calls reached the library. */
EXPORT double calls(void) { return g_calls; }

/* A string result that is a null pointer. */
EXPORT const char* null_text(void) {
  ++g_calls;
  return NULL;
}

/* Writes over the text it is given, as a careless library might. */
EXPORT double scribble(const char* s) {
  ++g_calls;
  char* writable = (char*)s;
  if (s != NULL && s[0] != '\0') writable[0] = 'X';
  return s == NULL ? -1 : (double)strlen(s);
}
