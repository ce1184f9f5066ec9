// Numbers to text for the script library: radix text and the fixed,
// exponential and precision forms; and the Math functions whose answers
// differ from the C library's.
//
// These are plain functions over doubles and texts; the library's natives
// convert their arguments and call them.
#pragma once

#include <cstdint>
#include <string>

// Number.prototype.toString with a radix of 2 to 36 (the caller checks the
// range and sends radix 10 to the decimal ToString): the integral part by repeated
// division, then "." and the fraction by repeated multiplication.
std::string JS_Number_ToRadixText(double value, int radix);
void JS_Number_ToRadixInteger(double integral, int radix, std::string& out);
void JS_Number_ToRadixFraction(double fraction, int radix, std::string& out);

// toFixed (digits 0 to 20), toExponential (0 to 20) and toPrecision (1 to 20);
// the callers check the ranges. NaN gives "NaN", the infinities "Infinity"
// and "-Infinity".
std::string JS_Number_ToFixedText(double value, int digits);
std::string JS_Number_ToExponentialText(double value, int digits);
std::string JS_Number_ToPrecisionText(double value, int precision);

// Math.round: the nearest integer with ties to the even one, as a 32-bit
// integer; NaN and values outside that range give -2147483648.
int32_t JS_MathRound(double x);
// Math.pow with the script standard's special cases (an "integer" exponent is
// one that survives a round trip through a 32-bit integer).
double JS_MathPow(double x, double y);
