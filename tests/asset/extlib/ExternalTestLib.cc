// A small shared library for the external-call tests.
#include <cstring>

extern "C" {
double add_two(double a, double b) { return a + b; }
double weighted_six(double a, double b, double c, double d, double e, double f) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}
double sum_ten(double a, double b, double c, double d, double e, double f, double g, double h, double i, double j) {
    return a + b + c + d + e + f + g + h + i + 10 * j;
}
// Mixed kinds: the length of the text times the number, plus the second text's length.
double mixed(const char* text, double factor, const char* other) {
    return static_cast<double>(std::strlen(text)) * factor + static_cast<double>(std::strlen(other));
}
const char* greeting(const char* name) {
    static char buffer[64];
    std::strcpy(buffer, "hello ");
    std::strncat(buffer, name, sizeof(buffer) - 7);
    return buffer;
}
const char* nothing() { return nullptr; }
}
