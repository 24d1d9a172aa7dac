// SPDX-License-Identifier: MIT
#include "bench/selection.h"

#include "bench/timing.h"

#include <cstdio>

namespace keyblot::bench {

// Matches by number alone when given parses as an integer, and by exact name otherwise, returning
// the first match: "10" chooses the figure numbered 10, never one named "10".
const FigureName *findFigure(std::span<const FigureName> figures, const QString &given)
{
    bool isNumber = false;
    const int number = given.toInt(&isNumber);
    for (const FigureName &f : figures) {
        if (isNumber ? f.number == number : given == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

int chosenFigure(std::span<const FigureName> figures, const QString &given)
{
    if (const FigureName *f = findFigure(figures, given))
        return f->number;
    // An unmatched choice names every figure on standard error before the -1, so the caller can
    // just stop.
    std::fprintf(stderr, "no figure \"%s\" here; the figures are:\n", qPrintable(given));
    for (const FigureName &f : figures)
        std::fprintf(stderr, "  %-2d %s\n", f.number, f.name);
    return -1;
}

void listFigures(std::span<const FigureName> figures)
{
    for (const FigureName &f : figures)
        std::printf("%-2d %-16s %s\n", f.number, f.name, f.about);
}

void startFigure(std::span<const FigureName> figures, int number)
{
    for (const FigureName &f : figures) {
        // Leaves g_figure as it was when no figure has this number.
        if (f.number == number)
            g_figure = QString::fromLatin1(f.name);
    }
}

} // namespace keyblot::bench
