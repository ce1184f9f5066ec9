// The shortest decimal text of a real that reads back as the same double, in
// the layout of the script model's number-to-string conversion.
#pragma once

// Writes the text of *value into buffer and returns the position of its NUL,
// or nullptr when it does not fit. digits 0 gives the shortest exact digits,
// digits above 0 that many significant digits (correctly rounded). NaN gives
// "NaN", infinities "Infinity"/"-Infinity", zeros "0"/"-0".
char* Real_ToShortestText(char* buffer, const double* value, int digits, int bufferSize);

// Lays out the significant digits [digits, digitsEnd) of 0.d1d2...dk x 10^point:
// plain, or exponential when point < -5 or point > k + 20.
char* Real_FormatDigits(char* buffer, const char* digits, const char* digitsEnd, int point, bool negative,
                        int bufferSize);
