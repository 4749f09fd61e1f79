/*
 * Turns the text of a Hall symbol into the operators of its space group, as matrices on fractional
 * coordinates. The closing parenthesis is read and cut off first, then the remaining words become
 * generators: lattice centrings, inversion and up to four rotations. Multiplying these until
 * nothing new appears gives the group, in whole numbers so that equality is exact. The last step
 * carries the group to the wanted axes or origin: a change of basis works in floating point and
 * needs tolerances, while a shift of origin stays in twelfths until the final division.
 */
#include "model/crystal/hall_symbol.h"

#include "model/crystal/space_group.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <cstring>
#include <string>

namespace {

// Every translation a Hall symbol can give is a whole number of twelfths of
// the cell, so the operators are kept exactly: a rotation of whole numbers
// and a translation in twelfths, reduced into [0, 12).
struct Operator {
    std::array<std::array<int, 3>, 3> r{};
    std::array<int, 3> t{};

    // The closure finds duplicates by this exact comparison, so both translations must have gone
    // through reduced first: 13 and 1 twelfths are the same operator but would compare as
    // different.
    bool operator==(const Operator& o) const { return r == o.r && t == o.t; }
};

int reduced(int twelfths)
{
    // The remainder keeps the sign of its operand in C++: -3 % 12 is -3, and adding 12 gives 9.
    // The second remainder brings 12 back to 0 for inputs that were not negative.
    return ((twelfths % 12) + 12) % 12;
}

// Applies b first, then a: the rotation is Ra Rb and the translation ta + Ra tb. Swapping the
// arguments in general gives another operator.
Operator product(const Operator& a, const Operator& b)
{
    Operator out;
    for (int i = 0; i < 3; ++i) {
        int t = a.t[size_t(i)];
        for (int k = 0; k < 3; ++k) {
            t += a.r[size_t(i)][size_t(k)] * b.t[size_t(k)];
            for (int j = 0; j < 3; ++j)
                out.r[size_t(i)][size_t(j)] += a.r[size_t(i)][size_t(k)] * b.r[size_t(k)][size_t(j)];
        }
        out.t[size_t(i)] = reduced(t);
    }
    return out;
}

// Reads nine numbers row by row without checking the count, so a caller must give all nine. The
// translation stays zero.
Operator rotationOf(std::initializer_list<int> rows)
{
    Operator out;
    auto value = rows.begin();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.r[size_t(i)][size_t(j)] = *value++;
    return out;
}

// The proper rotations of order 2, 3, 4 and 6 about a (0), b (1) and c (2).
Operator principalRotation(int order, int axis)
{
    static const std::array<std::array<Operator, 3>, 4> rotations = {{
        {rotationOf({1, 0, 0, 0, -1, 0, 0, 0, -1}), rotationOf({-1, 0, 0, 0, 1, 0, 0, 0, -1}),
         rotationOf({-1, 0, 0, 0, -1, 0, 0, 0, 1})},
        {rotationOf({1, 0, 0, 0, 0, -1, 0, 1, -1}), rotationOf({-1, 0, 1, 0, 1, 0, -1, 0, 0}),
         rotationOf({0, -1, 0, 1, -1, 0, 0, 0, 1})},
        {rotationOf({1, 0, 0, 0, 0, -1, 0, 1, 0}), rotationOf({0, 0, 1, 0, 1, 0, -1, 0, 0}),
         rotationOf({0, -1, 0, 1, 0, 0, 0, 0, 1})},
        {rotationOf({1, 0, 0, 0, 1, -1, 0, 1, 0}), rotationOf({0, 0, 1, 0, 1, 0, -1, 0, 1}),
         rotationOf({1, -1, 0, 1, 0, 0, 0, 0, 1})},
    }};
    // Whatever is not 2, 3 or 4 lands on the sixfold row, so order 1 must be dealt with before the
    // call, as the parser below does.
    const int index = order == 2 ? 0 : order == 3 ? 1 : order == 4 ? 2 : 3;
    return rotations[size_t(index)][size_t(axis)];
}

// The twofold rotations about the face diagonals, ' and ", beside the axis
// of the matrix before (a: b-c and b+c; b: a-c and a+c; c: a-b and a+b).
Operator diagonalRotation(bool doublePrime, int principal)
{
    // The first index is the axis the diagonals are perpendicular to. For c, ' is (-y, -x, -z),
    // which leaves a-b in place, and " is (y, x, -z), which leaves a+b.
    static const std::array<std::array<Operator, 2>, 3> rotations = {{
        {rotationOf({-1, 0, 0, 0, 0, -1, 0, -1, 0}), rotationOf({-1, 0, 0, 0, 0, 1, 0, 1, 0})},
        {rotationOf({0, 0, -1, 0, -1, 0, -1, 0, 0}), rotationOf({0, 0, 1, 0, -1, 0, 1, 0, 0})},
        {rotationOf({0, -1, 0, -1, 0, 0, 0, 0, -1}), rotationOf({0, 1, 0, 1, 0, 0, 0, 0, -1})},
    }};
    return rotations[size_t(principal)][doublePrime ? 1 : 0];
}

Operator identity()
{
    return rotationOf({1, 0, 0, 0, 1, 0, 0, 0, 1});
}

// The affine product a . b (rows 0 to 2, translation in column 3).
Matrix4 compose(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // Only the translation column picks up a's own translation. The bottom rows of a and b
            // are not read but taken as 0 0 0 1.
            double sum = j == 3 ? a[i][3] : 0.0;
            for (int k = 0; k < 3; ++k)
                sum += a[i][k] * b[k][j];
            out[i][j] = sum;
        }
    out[3][3] = 1.0;
    return out;
}

double determinant(const Matrix4& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Must hold before inverseOf is called, which divides by the determinant. The translation column
// plays no part in it.
bool invertible(const Matrix4& m)
{
    return std::fabs(determinant(m)) > 1e-9;
}

Matrix4 inverseOf(const Matrix4& m)
{
    const double d = determinant(m);
    Matrix4 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Indices taken cyclically give the cofactors with their signs already right, and
            // swapping i and j transposes them. For i = 0, j = 1 this is m[2][1] m[0][2] - m[2][2]
            // m[0][1].
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            out[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / d;
        }
    // The inverse of x -> R x + t has the translation -R^-1 t, so the rotation part of out must be
    // complete before this loop.
    for (int i = 0; i < 3; ++i) {
        double t = 0.0;
        for (int k = 0; k < 3; ++k)
            t -= out[i][k] * m[k][3];
        out[i][3] = t;
    }
    out[3][3] = 1.0;
    return out;
}

// A translation moved into [0, 1), with rounding noise at either end taken
// as 0.
double wrapped(double t)
{
    t -= std::floor(t);
    return t < 1e-9 || t > 1.0 - 1e-9 ? 0.0 : t;
}

bool sameTranslation(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    for (int i = 0; i < 3; ++i) {
        // Differences count modulo whole cells: 0.9999999 and 0 differ by nearly 1, which leaves
        // 1e-7 once the nearest whole number is taken away, so they match.
        const double d = a[size_t(i)] - b[size_t(i)];
        if (std::fabs(d - std::nearbyint(d)) > 1e-6)
            return false;
    }
    return true;
}

// Returns false so that a caller can report and leave in one statement. The reason is dropped when
// error is null.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool hallSymbolOperators(const char* text, std::vector<Matrix4>& out, QString* error)
{
    // Cleared before anything can fail, and the failures further down that come after operators
    // were added clear it again, so a false return leaves out empty.
    out.clear();
    // A null text is read as an empty one and ends in the "it is empty" failure.
    std::string symbol(text ? text : "");
    // Older files join the parts with underscores.
    for (char& c : symbol)
        if (c == '_')
            c = ' ';
    // The change of origin, "(0 0 1)", in twelfths, or of basis,
    // "(x-z,y,z)".
    std::array<int, 3> shift{};
    std::optional<Matrix4> basis;
    if (const size_t open = symbol.find('('); open != std::string::npos) {
        const size_t close = symbol.find(')', open);
        // Only blanks may follow the closing parenthesis. This runs for both forms, which is why
        // the origin branch below uses its own search for ')' without a check.
        if (close == std::string::npos || symbol.find_first_not_of(" \t", close + 1) != std::string::npos)
            return fail(error, QStringLiteral("its change of origin is not closed"));
        const std::string inside = symbol.substr(open + 1, close - open - 1);
        // An x, y or z inside the parenthesis tells a change of basis from a change of origin.
        if (inside.find_first_of("xyzXYZ") != std::string::npos) {
            Matrix4 m;
            if (!parseSymmetryOperator(inside.c_str(), m) || !invertible(m))
                return fail(error, QStringLiteral("its change of basis '%1' cannot be read")
                                       .arg(QString::fromStdString(inside)));
            basis = m;
            // With the parenthesis cut off, the origin branch below finds nothing to read, so a
            // basis and a shift are not combined.
            symbol.resize(open);
        }
    }
    if (const size_t open = symbol.find('('); open != std::string::npos) {
        const size_t close = symbol.find(')', open);
        const std::string inside = symbol.substr(open + 1, close - open - 1);
        size_t at = 0;
        for (int k = 0; k < 3; ++k) {
            while (at < inside.size() && (inside[at] == ' ' || inside[at] == ','))
                ++at;
            size_t used = 0;
            // stoi throws both when no number starts here and when it does not fit an int. "1.5 0
            // 0" fails on its second number, which would start at the point, and "0 0" fails on
            // its third, where the text is used up.
            try {
                shift[size_t(k)] = std::stoi(inside.substr(at), &used);
            } catch (...) {
                return fail(error, QStringLiteral("its change of origin is not three numbers of twelfths"));
            }
            at += used;
        }
        while (at < inside.size() && (inside[at] == ' ' || inside[at] == ','))
            ++at;
        // Anything left after the third number, such as a fourth one, is refused.
        if (at != inside.size())
            return fail(error, QStringLiteral("its change of origin is not three numbers of twelfths"));
        symbol.resize(open);
    }
    std::vector<std::string> parts;
    for (size_t at = 0; at < symbol.size();) {
        // The cast matters because isspace is undefined for negative values, which a plain char
        // can hold for bytes outside ASCII.
        if (std::isspace(static_cast<unsigned char>(symbol[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < symbol.size() && !std::isspace(static_cast<unsigned char>(symbol[end])))
            ++end;
        parts.push_back(symbol.substr(at, end - at));
        at = end;
    }
    if (parts.empty())
        return fail(error, QStringLiteral("it is empty"));

    std::vector<Operator> generators;
    // The lattice: "-" for a centre of inversion, then its letter.
    std::string lattice = parts[0];
    const bool centric = !lattice.empty() && lattice[0] == '-';
    if (centric)
        lattice.erase(0, 1);
    // A lone "-" leaves an empty string here and is refused too, so lattice[0] exists further
    // down.
    if (lattice.size() != 1)
        return fail(error, QStringLiteral("'%1' is no lattice symbol").arg(QString::fromStdString(parts[0])));
    // Translations in twelfths besides the zero one: {8, 4, 4} is (2/3, 1/3, 1/3). P has none and
    // adds no generator.
    static const struct {
        char letter;
        std::vector<std::array<int, 3>> centrings;
    } lattices[] = {
        {'P', {}},
        {'A', {{0, 6, 6}}},
        {'B', {{6, 0, 6}}},
        {'C', {{6, 6, 0}}},
        {'I', {{6, 6, 6}}},
        {'R', {{8, 4, 4}, {4, 8, 8}}},
        {'S', {{4, 4, 8}, {8, 8, 4}}},
        {'T', {{4, 8, 4}, {8, 4, 8}}},
        {'F', {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}}},
    };
    const char letter = char(std::toupper(static_cast<unsigned char>(lattice[0])));
    bool known = false;
    for (const auto& l : lattices) {
        if (l.letter != letter)
            continue;
        known = true;
        for (const std::array<int, 3>& t : l.centrings) {
            Operator centring = identity();
            centring.t = t;
            generators.push_back(centring);
        }
    }
    if (!known)
        return fail(error, QStringLiteral("'%1' is no lattice symbol").arg(QString::fromStdString(parts[0])));
    if (centric) {
        Operator inversion = rotationOf({-1, 0, 0, 0, -1, 0, 0, 0, -1});
        generators.push_back(inversion);
    }
    // The first part is the lattice, which leaves room for four matrix symbols.
    if (parts.size() > 5)
        return fail(error, QStringLiteral("it has more than four matrix symbols"));

    // What the defaults of a later matrix symbol depend on: the order of the symbol before it, and
    // the last axis among a, b and c that was used. The 0 matches no order.
    int previousOrder = 0;
    int previousAxis = 2;
    for (size_t p = 1; p < parts.size(); ++p) {
        const std::string& part = parts[p];
        const QString named = QString::fromStdString(part);
        size_t at = 0;
        const bool improper = part[at] == '-';
        if (improper)
            ++at;
        // The length is tested first because a part that is only "-" has no digit to look at.
        if (at >= part.size() || !std::strchr("12346", part[at]))
            return fail(error, QStringLiteral("'%1' is no rotation of order 1, 2, 3, 4 or 6").arg(named));
        const int order = part[at++] - '0';
        int axis = -1; // 0 to 2: a, b, c; 3: ', 4: ", 5: *
        int screw = 0;
        std::array<int, 3> translation{};
        for (; at < part.size(); ++at) {
            const char c = char(std::tolower(static_cast<unsigned char>(part[at])));
            const char* axes = "xyz'\"*";
            // The position in the axes string is the axis code. The test of c is needed because
            // strchr also finds the terminating zero.
            if (const char* found = std::strchr(axes, c); found && c) {
                if (axis >= 0)
                    return fail(error, QStringLiteral("'%1' names two axes").arg(named));
                axis = int(found - axes);
            } else if (c >= '1' && c <= '5') {
                // The order digit is already consumed, so a digit here is a screw: "41" is order
                // 4, screw 1. It must be below the order, which refuses "22" and any screw on
                // order 1, and a second digit is refused as well.
                if (screw != 0 || c - '0' >= order)
                    return fail(error, QStringLiteral("'%1' has no such screw translation").arg(named));
                screw = c - '0';
            } else if (c == 'a' || c == 'b' || c == 'c') {
                // Letters add up: "ac" gives (6, 0, 6) and "vw" gives (0, 3, 3). Sums of 12 or
                // more are reduced when the operator is built.
                translation[size_t(c - 'a')] += 6;
            } else if (c == 'u' || c == 'v' || c == 'w') {
                translation[size_t(c - 'u')] += 3;
            } else if (c == 'n') {
                for (int& t : translation)
                    t += 6;
            } else if (c == 'd') {
                for (int& t : translation)
                    t += 3;
            } else {
                return fail(error, QStringLiteral("'%1' holds '%2', which no matrix symbol does")
                                       .arg(named, QString(QChar(part[at]))));
            }
        }
        const int index = int(p) - 1;
        // Hall's defaults for an axis left out.
        if (axis < 0 && order != 1) {
            // In "P 31 2c" the 3 comes first and gets c; the 2 follows a threefold rotation and
            // gets the diagonal a-b. A fourth matrix symbol has no default and must name its axis
            // unless its order is 1.
            if (index == 0)
                axis = 2;
            else if (index == 1 && order == 2 && (previousOrder == 2 || previousOrder == 4))
                axis = 0;
            else if (index == 1 && order == 2 && (previousOrder == 3 || previousOrder == 6))
                axis = 3;
            else if (index == 2 && order == 3)
                axis = 5;
            else
                return fail(error, QStringLiteral("'%1' needs an axis").arg(named));
        }
        // Order 1 keeps the identity, so "-1" becomes an inversion below and "1" with letters a
        // pure translation.
        Operator m = identity();
        if (order != 1) {
            if (axis <= 2) {
                m = principalRotation(order, axis);
            } else if (axis <= 4) {
                // A diagonal lies beside the axis of an earlier matrix, so the first matrix symbol
                // cannot have one.
                if (order != 2 || index == 0)
                    return fail(error, QStringLiteral("'%1' is no twofold rotation about a face diagonal").arg(named));
                m = diagonalRotation(axis == 4, previousAxis);
            } else {
                if (order != 3)
                    return fail(error, QStringLiteral("'%1' is no threefold rotation about the body diagonal")
                                           .arg(named));
                // The cyclic permutation (z, x, y), which leaves a+b+c in place.
                m = rotationOf({0, 0, 1, 1, 0, 0, 0, 1, 0});
            }
        }
        if (screw != 0) {
            if (axis > 2)
                return fail(error, QStringLiteral("'%1' has a screw translation along a diagonal").arg(named));
            // Exact in whole numbers because 2, 3, 4 and 6 divide 12: "41" adds 3 twelfths and
            // "65" adds 10. The axis cannot be -1 here, since a screw needs an order above 1 and
            // such orders have their axis by now.
            translation[size_t(axis)] += 12 * screw / order;
        }
        // Only the rotation changes sign; the translation from letters and screw is set afterwards
        // and keeps its own.
        if (improper)
            for (auto& row : m.r)
                for (int& v : row)
                    v = -v;
        for (int k = 0; k < 3; ++k)
            m.t[size_t(k)] = reduced(translation[size_t(k)]);
        generators.push_back(m);
        previousOrder = order;
        // Diagonal axes leave previousAxis alone, so a later ' or " still refers to the last of a,
        // b or c.
        if (axis >= 0 && axis <= 2)
            previousAxis = axis;
    }

    // The group the generators make, each operator moved to the new origin:
    // (R, t) becomes (R, t + v - R v).
    std::vector<Operator> group{identity()};
    // The group grows while it is walked, so it is indexed and its size read anew at each step.
    // When the walk reaches the end, multiplying any member by a generator on either side gives
    // nothing new. For "P 2c" the twofold operator squared has 12 twelfths along c, which reduces
    // to the identity, and the walk ends at two operators.
    for (size_t k = 0; k < group.size(); ++k) {
        for (const Operator& g : generators) {
            for (const Operator& candidate : {product(group[k], g), product(g, group[k])}) {
                bool seen = false;
                for (const Operator& o : group)
                    seen = seen || o == candidate;
                if (seen)
                    continue;
                group.push_back(candidate);
                // 192 is the size of the largest groups, 48 rotations times the 4 lattice points
                // of an F cell. The limit also ends the loop for generators that never close, such
                // as "P 4 6z", whose rotations make an infinite group.
                if (group.size() > size_t(kMaxSymmetryOperators) || group.size() > 192)
                    return fail(error, QStringLiteral("it generates more operators than a space group holds"));
            }
        }
    }
    out.reserve(group.size());
    if (basis) {
        // Each operator W in the new basis: C W C^-1, C the change of basis.
        // Where the new cell is larger than the symbol's (C shrinks the
        // coordinates: "(1/2*x,y,-1/2*x+z)"), the symbol's lattice
        // translations fall inside it and centre it; where it is smaller,
        // they become whole cells and operators that differ by them one.
        const Matrix4 inverse = inverseOf(*basis);
        // Column by column, the basis matrix gives the old cell edges in new coordinates. Adding
        // them modulo 1 until nothing new turns up gives the centrings. For "(1/2*x,y,-1/2*x+z)"
        // the first column wraps to (1/2, 0, 1/2), twice that is 0 again and the other columns are
        // whole, so there are two centrings and up to twice the operators.
        std::vector<std::array<double, 3>> centrings{{0.0, 0.0, 0.0}};
        for (size_t k = 0; k < centrings.size(); ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                std::array<double, 3> t{};
                for (int i = 0; i < 3; ++i)
                    t[size_t(i)] = wrapped(centrings[k][size_t(i)] + (*basis)[i][axis]);
                if (std::none_of(centrings.begin(), centrings.end(),
                                 [&](const std::array<double, 3>& c) { return sameTranslation(c, t); }))
                    centrings.push_back(t);
                if (centrings.size() > 192)
                    return fail(error, QStringLiteral("its change of basis gives more operators than a space group "
                                                      "holds"));
            }
        }
        for (const Operator& o : group) {
            Matrix4 w;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    w[i][j] = o.r[size_t(i)][size_t(j)];
                w[i][3] = o.t[size_t(i)] / 12.0;
            }
            w[3][3] = 1.0;
            // Read from the right: to the old coordinates, through the operator, and back to the
            // new ones.
            const Matrix4 conjugated = compose(compose(*basis, w), inverse);
            for (const std::array<double, 3>& c : centrings) {
                Matrix4 m = conjugated;
                for (int i = 0; i < 3; ++i) {
                    for (int j = 0; j < 3; ++j) {
                        // Entries are snapped to whole numbers so that the duplicate test below
                        // can compare rotations exactly. A fourfold rotation about c under
                        // "(1/2*x,y,z)" gets an entry of -1/2 and is refused.
                        const double whole = std::nearbyint(m[i][j]);
                        if (std::fabs(m[i][j] - whole) > 1e-6) {
                            out.clear();
                            return fail(error, QStringLiteral("its change of basis turns a rotation into one of no "
                                                              "whole numbers"));
                        }
                        m[i][j] = whole;
                    }
                    m[i][3] = wrapped(m[i][3] + c[size_t(i)]);
                }
                // Operators fall together when the new cell is smaller: "(x-y,x+y,z)" takes the C
                // centring (1/2, 1/2, 0) to (0, 1, 0), a whole cell, leaving the same operator as
                // the identity.
                const bool seen = std::any_of(out.begin(), out.end(), [&](const Matrix4& other) {
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            if (other[i][j] != m[i][j])
                                return false;
                    return sameTranslation({other[0][3], other[1][3], other[2][3]}, {m[0][3], m[1][3], m[2][3]});
                });
                if (seen)
                    continue;
                out.push_back(m);
                if (out.size() > 192) {
                    out.clear();
                    return fail(error, QStringLiteral("its change of basis gives more operators than a space group "
                                                      "holds"));
                }
            }
        }
        return true;
    }
    for (const Operator& o : group) {
        Matrix4 m;
        for (int i = 0; i < 3; ++i) {
            // Row i of t + v - R v, in twelfths. In "P 31 2c (0 0 1)" the twofold rotation has 6
            // along c and turns z to -z, so this becomes 6 + 1 + 1 = 8, a translation of 2/3.
            int t = o.t[size_t(i)] + shift[size_t(i)];
            for (int j = 0; j < 3; ++j) {
                m[i][j] = o.r[size_t(i)][size_t(j)];
                t -= o.r[size_t(i)][size_t(j)] * shift[size_t(j)];
            }
            m[i][3] = reduced(t) / 12.0;
        }
        m[3][3] = 1.0;
        out.push_back(m);
    }
    return true;
}
