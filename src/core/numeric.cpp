/*
 * Collects stateless helpers for rounding, angles, index triples, byte order, text parsing and
 * line hit tests, together with a random generator that does keep state. The random functions all
 * draw from gRandom, so each call shifts the sequence seen by the others, and the order of draws
 * decides what a given seed produces. Number formatting at the end goes through one template, so
 * that float and double each get their own shortest digits.
 */
#include "core/numeric.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

// asin(1) is a quarter turn, pi/2, hence the factors 2 and 4.
const double gPi = 2.0 * std::asin(1.0);
const double gTwoPi = 4.0 * std::asin(1.0);

// Adding 0.5 and truncating gives the integer n nearest to |x|, and t - n - 0.5 is then the signed
// distance to it. For 2.995, t is 3.495, n is 3 and the distance is -0.005, so the test succeeds.
bool isNearInteger(double x)
{
    const double t = std::fabs(x) + 0.5;
    const double n = std::trunc(t);
    return std::fabs(t - n - 0.5) < 0.01;
}

bool snapToInteger(double& x)
{
    const double t = std::fabs(x) + 0.5;
    const double n = std::trunc(t);
    if (std::fabs(t - n - 0.5) < 0.01) {
        // n was found from |x|, so the sign has to be put back: -2.995 becomes -3. On failure x
        // keeps its value.
        x = x < 0 ? -n : n;
        return true;
    }
    return false;
}

float snapNearInteger(float x)
{
    const float t = std::fabs(x) + 0.5f;
    const float n = std::trunc(t);
    if (std::fabs(t - n - 0.5f) < 0.01f)
        x = x < 0 ? -n : n;
    return x;
}

double fractionalPart(double x)
{
    // Adding 1 lifts the negative remainder that trunc leaves for negative x: -0.25 becomes 0.75,
    // while 2.25 becomes 1.25 and loses its whole part in the next step.
    double r = x - std::trunc(x) + 1.0;
    r = r - std::trunc(r);
    // Rounding noise just below 1 counts as a whole number, so 2.9999999999 gives 0 and not almost
    // 1.
    if (std::fabs(r) < 1e-9 || 1.0 - r < 1e-9)
        r = 0.0;
    return r;
}

// The sign is kept, so the result is not moved into 0 to 360: 400 gives 40 and -725 gives -5.
double wrapDegrees(double x)
{
    if (std::fabs(x / 360.0) > 1.0)
        return x - std::trunc(x / 360.0) * 360.0;
    return x;
}

void degreesToRadians(double& x)
{
    x = x * std::asin(1.0) / 90.0;
}

void degreesToRadians(float& x)
{
    x = x * static_cast<float>(std::asin(1.0)) / 90.0f;
}

void radiansToDegrees(double& x)
{
    x = x * 90.0 / std::asin(1.0);
}

void radiansToDegrees(float& x)
{
    x = x * 90.0f / static_cast<float>(std::asin(1.0));
}

// Computes in double and rounds to single precision once at the end, unlike the float overload
// above, which rounds asin(1) first. The results can differ in the last digit.
double degreesToRadiansF(double degrees)
{
    return static_cast<float>(std::asin(1.0) * degrees / 90.0);
}

// Components are rounded directly while the largest is at most 10. Beyond that the vector is first
// scaled so that its largest component is 1 in magnitude: (20, 9, 12) becomes (1, 0.45, 0.6) and
// then (1, 0, 1).
void roundToIndices(Vector3& v)
{
    float m = std::fabs(static_cast<float>(v.x));
    m = std::max(m, std::fabs(static_cast<float>(v.y)));
    m = std::max(m, std::fabs(static_cast<float>(v.z)));
    if (m > 10.0f) {
        v.x /= m;
        v.y /= m;
        v.z /= m;
    }
    v.x = roundToInt(v.x);
    v.y = roundToInt(v.y);
    v.z = roundToInt(v.z);
}

namespace {

// Strictly within 1e-5 of the nearest integer (half away from zero)?
bool withinOfNearestInteger(double x)
{
    return std::fabs(x - roundToInt(x)) < 1e-5;
}

} // namespace

// Looks for a small multiplier that makes all three components whole. It divides by a reference
// component and tries multiples 1 to maxIndex: for (1, 1.5, 0) the reference is 1, multiple 2
// fits, and the result is (2, 3, 0). If no multiple fits, components may stay fractional. maxIndex
// must be positive.
void toIntegerIndices(Vector3& v, int maxIndex)
{
    float c3[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    for (float& c : c3)
        if (std::fabs(c) < 1e-5f)
            c = 0.0f;
    // The start values lie outside the expected magnitudes. For an all-zero vector they remain, hi
    // / lo is then -1, ref is 1000 and the result is zero without a division by zero.
    float lo = 1000.0f, hi = -1000.0f;
    for (float c : c3) {
        const float a = std::fabs(c);
        if (a == 0.0f)
            continue;
        if (a < lo)
            lo = a;
        if (a > hi)
            hi = a;
    }
    float ref = lo;
    // With a spread above 10, the smallest component may be mere noise and a poor reference. For
    // (30, 0.5, 12) the middle value 12 is taken, being over 10 times 0.5; for (30, 1, 2) the
    // reference stays 1; for (30, 1, 0) nothing lies between, so it is 30.
    if (hi / lo > 10.0f) {
        bool found = false;
        for (float c : c3) {
            const float a = std::fabs(c);
            if (a > lo && a < hi) {
                if (a / lo > 10.0f)
                    ref = a;
                found = true;
                break;
            }
        }
        if (!found)
            ref = hi;
    }
    // Used when no multiple fits: the reference component itself becomes 1.
    float f = 1.0f / ref;
    for (int k = 1; k <= maxIndex; ++k) {
        const float kf = static_cast<float>(k);
        if (withinOfNearestInteger(kf * std::fabs(c3[0]) / ref) &&
            withinOfNearestInteger(kf * std::fabs(c3[1]) / ref) &&
            withinOfNearestInteger(kf * std::fabs(c3[2]) / ref)) {
            f = kf / ref;
            break;
        }
    }
    double r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = static_cast<double>(f) * static_cast<double>(c3[i]);
        if (std::fabs(r[i]) < 0.01)
            r[i] = 0.0;
    }
    float M = 0.0f;
    for (double x : r)
        M = std::max(M, std::fabs(static_cast<float>(x)));
    // Too large a result is scaled to a largest component of 1, and what falls below 1 / maxIndex
    // is dropped. With maxIndex 5, (8, 1, 0) becomes (1, 0.125, 0) and then (1, 0, 0).
    if (M > static_cast<float>(maxIndex)) {
        for (double& x : r) {
            x /= M;
            if (std::fabs(x) < 1.0 / maxIndex)
                x = 0.0;
        }
    }
    for (double& x : r)
        if (withinOfNearestInteger(x))
            x = roundToInt(x);
    v = Vector3(r[0], r[1], r[2]);
}

void reverseBytes(void* data, int16_t length)
{
    if (length <= 0)
        return;
    auto* b = static_cast<unsigned char*>(data);
    // The indices meet in the middle, so the centre byte of an odd length stays put.
    for (int i = 0, j = length - 1; i < j; ++i, --j) {
        const unsigned char t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

uint16_t swapBytes16(uint16_t value)
{
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

int32_t swapBytes32(int32_t value)
{
    // Unsigned arithmetic keeps the right shifts from copying the sign bit into the upper bytes.
    // 0x01020304 becomes 0x04030201.
    const uint32_t u = static_cast<uint32_t>(value);
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

// The foreign bytes come in as an integer, since they need not form a meaningful float before the
// swap. memcpy then reinterprets the bits without breaking the aliasing rules.
float swapBytesFloat(int32_t bits)
{
    const int32_t s = swapBytes32(bits);
    float f;
    std::memcpy(&f, &s, sizeof f);
    return f;
}

// Stops at the first character that is not an octal digit, so leading blanks or a sign give 0.
// "644" gives 420.
int parseOctal(const char* s)
{
    int value = 0;
    for (; *s >= '0' && *s <= '7'; ++s)
        value = value * 8 + (*s - '0');
    return value;
}

// Reads up to a space or the end. Other characters that are not hex digits are passed over without
// ending the number: "0x1F" gives 31 and leaves "0X1F" in the buffer.
int parseHex(char* s)
{
    int value = 0;
    for (; *s && *s != ' '; ++s) {
        if (*s >= '0' && *s <= '9') {
            value = value * 16 + (*s - '0');
            continue;
        }
        if (*s >= 'a' && *s <= 'z')
            *s = static_cast<char>(*s - 'a' + 'A');
        if (*s >= 'A' && *s <= 'F')
            value = value * 16 + (*s - 'A' + 10);
    }
    return value;
}

void splitAtomLabel(const char* label, char* symbol, char* rest)
{
    // Both outputs hold 256 bytes; labels longer than 255 characters are cut.
    int i = 0;
    // The range runs from 'A' to 'z' in ASCII and so includes the punctuation between the two
    // alphabets, such as the underscore. "Fe2+" splits into "Fe" and "2+".
    while (i < 255 && label[i] >= 65 && label[i] <= 122) {
        symbol[i] = label[i];
        ++i;
    }
    symbol[i] = '\0';
    int j = 0;
    while (j < 255 && label[i + j] != '\0') {
        rest[j] = label[i + j];
        ++j;
    }
    rest[j] = '\0';
}

// memmove allows a to be dst itself or to overlap it. b must not overlap dst, as it is read after
// dst has been written. dst needs room for both texts and the terminator.
int concatStrings(char* dst, const char* a, const char* b)
{
    const size_t la = std::strlen(a);
    std::memmove(dst, a, la);
    dst[la] = '\0';
    if (*b)
        std::strcat(dst, b);
    return 0;
}

// Leading blanks and line ends are skipped, so empty lines never come back and the second half of
// a CR LF pair vanishes on the next call. At the end of the text it returns false and leaves buf
// untouched.
bool readTextLine(char* buf, int size, char** cursor)
{
    char* c = *cursor;
    while (*c == '\n' || *c == '\r' || *c == ' ')
        ++c;
    *cursor = c;
    if (*c == '\0')
        return false;
    int n = 0;
    while (true) {
        // Checked before a character is consumed, so the rest of an overlong line is not lost: the
        // next call returns it as a line of its own.
        if (n >= size - 1) {
            buf[n] = '\0';
            break;
        }
        const char ch = *c;
        if (ch == '\0') {
            buf[n] = '\0';
            break;
        }
        ++c;
        if (ch == '\n' || ch == '\r') {
            buf[n] = '\0';
            break;
        }
        buf[n++] = ch;
    }
    *cursor = c;
    return true;
}

// t runs from 0 at b to 1 at a and is not clamped, so the foot may lie beyond either end. For a
// (0, 0), b (10, 0) and p (3, 4), t is 0.7 and the foot is (3, 0). The ends must differ in single
// precision, or len2 is zero.
void projectPointOntoLine(DoublePoint& out, const QPointF& p, const DoublePoint& a, const DoublePoint& b)
{
    const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
    const float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
    const float px = static_cast<float>(p.x()), py = static_cast<float>(p.y());
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    const float t = ((bx - px) * dx + (by - py) * dy) / len2;
    out.x = (1.0f - t) * bx + t * ax;
    out.y = (1.0f - t) * by + t * ay;
}

bool isPointNearSegment(const QPointF& p, const DoublePoint& a, const DoublePoint& b)
{
    const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
    const float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
    // Compares the same single-precision values that the projection uses, to keep it from dividing
    // by zero.
    if (ax == bx && ay == by)
        return false;
    DoublePoint f;
    projectPointOntoLine(f, p, a, b);
    const double ex = p.x() - f.x, ey = p.y() - f.y;
    // The limit is 4 pixels, compared as a square. The negated form also rejects a NaN distance.
    if (!(ex * ex + ey * ey < 16.0))
        return false;
    // The distance above is to the endless line; this box, widened by 4 pixels, confines the hit
    // to the segment.
    return p.x() >= std::min(ax, bx) - 4.0 && p.x() <= std::max(ax, bx) + 4.0 &&
           p.y() >= std::min(ay, by) - 4.0 && p.y() <= std::max(ay, by) + 4.0;
}

// --- random numbers ------------------------------------------------------------

namespace {

// A seed of zero or below, or a zero last, means that the table still has to be filled. last holds
// the previous output, which picks the next table entry.
struct RandomState {
    int32_t seed = -100;
    int32_t table[32] = {};
    int32_t last = 0;
    int32_t cachedPresent = 0;
    float cached = 0.0f;
};

RandomState gRandom;

constexpr int32_t kModulus = 2147483647;
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;
constexpr int32_t kRemainder = 2836;

// Computes kMultiplier * s modulo kModulus within 32 bits, using kModulus = kMultiplier *
// kQuotient + kRemainder. For s = 127773, k is 1 and the difference is -2836; adding kModulus
// gives 2147480811, the exact product. Zero would map to itself, so the seed must not be zero.
int32_t nextParkMiller(int32_t s)
{
    const int32_t k = s / kQuotient;
    s = kMultiplier * (s - k * kQuotient) - kRemainder * k;
    if (s < 0)
        s += kModulus;
    return s;
}

} // namespace

void setRandomSeed(int32_t seed)
{
    gRandom = RandomState();
    gRandom.seed = seed;
}

float randomUniform()
{
    RandomState& r = gRandom;
    if (r.seed <= 0 || r.last == 0) {
        r.seed = (-r.seed < 1) ? 1 : -r.seed;
        // The first eight values only warm up the generator; the other 32 fill the table from the
        // top down.
        for (int j = 39; j >= 0; --j) {
            r.seed = nextParkMiller(r.seed);
            if (j < 32)
                r.table[j] = r.seed;
        }
        r.last = r.table[0];
    }
    r.seed = nextParkMiller(r.seed);
    // The divisor is 2^26, so a 31-bit value gives an index from 0 to 31. The chosen entry is
    // returned and replaced by the fresh value, which breaks up the correlation between successive
    // draws.
    const int j = r.last / 67108864;
    r.last = r.table[j];
    r.table[j] = r.seed;
    float result = static_cast<float>(4.656612875245797e-10 * r.last);
    // Rounding to float could turn the largest values into exactly 1; the cap keeps the result
    // below it.
    const float kMax = static_cast<float>(0.99999988);
    if (result > kMax)
        result = kMax;
    return result;
}

void seedRandomGenerator()
{
    const long t = static_cast<long>(std::time(nullptr));
    // Dividing by -2 makes the seed negative, which forces a refill on the next draw. Two
    // successive seconds can share a seed: 1000 and 1001 both give -500.
    gRandom.seed = static_cast<int32_t>(t / -2);
}

namespace {

void randomAngles(float& phi, float& theta)
{
    const float twoPi = static_cast<float>(gTwoPi);
    const float pi = static_cast<float>(gPi);
    phi = randomUniform() * twoPi;
    theta = randomUniform() * pi;
}

} // namespace

void randomPointOnSphere(float radius, float& x, float& y, float& z)
{
    float phi, theta;
    randomAngles(phi, theta);
    x = static_cast<float>(radius * std::sin(theta) * std::cos(phi));
    y = static_cast<float>(radius * std::sin(theta) * std::sin(phi));
    z = static_cast<float>(radius * std::cos(theta));
}

void randomGaussianDisplacement(float amplitude, double& x, double& y, double& z)
{
    float phi, theta;
    randomAngles(phi, theta);
    const float sigma = static_cast<float>(amplitude / std::sqrt(2.0));
    float g;
    if (gRandom.cachedPresent) {
        g = gRandom.cached;
        gRandom.cachedPresent = 0;
    } else {
        float p, q, r;
        // The polar method needs a point inside the unit circle. Zero is rejected too, because the
        // logarithm and the division below would fail; about 1.27 attempts are needed on average.
        do {
            p = 2.0f * randomUniform() - 1.0f;
            q = 2.0f * randomUniform() - 1.0f;
            r = p * p + q * q;
        } while (!(r > 0.0f && r < 1.0f));
        const float f = std::sqrt(-2.0f * std::log(r) / r);
        gRandom.cached = f * sigma * p;
        g = f * sigma * q;
        gRandom.cachedPresent = 1;
    }
    // The direction comes from the angles alone, so only the magnitude of the deviate is used.
    const double length = std::fabs(static_cast<double>(g));
    x = length * std::sin(static_cast<double>(theta)) * std::cos(static_cast<double>(phi));
    y = length * std::sin(static_cast<double>(theta)) * std::sin(static_cast<double>(phi));
    z = length * std::cos(static_cast<double>(theta));
}

namespace {

template <typename T>
std::string shortestText(T value)
{
    // NaN and infinities must leave here, since their text has no exponent for the search below to
    // find.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest digits that read back as the value, with their exponent.
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string text(buffer, end);
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    // The exponent decides the form: 300000 is first "3e+05", and 5 is in range, so it is written
    // again as "300000" and gains ".0"; 0.00001 stays "1e-05".
    if (exponent < -4 || exponent >= 16)
        return text;
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    text.assign(buffer, end);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string shortestNumberText(double value)
{
    return shortestText(value);
}

// Must not widen to double: 0.1f gives "0.1" here, but as a double it would need
// "0.10000000149011612".
std::string shortestNumberText(float value)
{
    return shortestText(value);
}
