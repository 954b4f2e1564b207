// The float functions the game and the physics call (std::sin on a float, Bullet's btSin, ...),
// each computed through its double version and rounded once. The desktop's C library and the
// browser's disagree in the last bit on a percent or two of their float results; their double
// results round to the same float, so both builds play one game, bit for bit.
// The definitions take the place of the C library's at link time: the web build links them
// before its libc, and the desktop binary exports them so that the shared Bullet binds to them
// too (CMakeLists.txt; scripts/check-float-math checks that none of the library's escapes).
// Depends on the double functions only. Built without builtins, so the compiler neither folds
// a sin and a cos here into one sincos nor turns a rounded double call back into the float one.

extern "C" {

double sin(double);
double cos(double);
double tan(double);
double asin(double);
double acos(double);
double atan(double);
double atan2(double, double);
double exp(double);
double log(double);
double pow(double, double);

float sinf(float x) { return static_cast<float>(sin(x)); }
float cosf(float x) { return static_cast<float>(cos(x)); }
float tanf(float x) { return static_cast<float>(tan(x)); }
float asinf(float x) { return static_cast<float>(asin(x)); }
float acosf(float x) { return static_cast<float>(acos(x)); }
float atanf(float x) { return static_cast<float>(atan(x)); }
float atan2f(float y, float x) { return static_cast<float>(atan2(y, x)); }
float expf(float x) { return static_cast<float>(exp(x)); }
float logf(float x) { return static_cast<float>(log(x)); }
float powf(float x, float y) { return static_cast<float>(pow(x, y)); }

// What the compiler makes of a sinf and a cosf of one angle (Bullet's rotations).
void sincosf(float x, float* s, float* c) {
    *s = sinf(x);
    *c = cosf(x);
}

}  // extern "C"
